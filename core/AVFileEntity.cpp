/*
 * Forwards each call to the plug-in export bound by name, and answers a fixed value where the
 * plug-in lacks that export. DoLoadDll binds every export through the base class's GetExport and
 * marks the recorder-disk plug-in by its file name. DoFreeDll drops the bindings. Initialize
 * records whether it succeeded, so the destructor calls UnInitialize only after a successful start
 * and then always frees the library. Copying and alarm searches have their own fallbacks: the
 * core's copy and the plug-in's SearchFile.
 */
#include "AVFileEntity.h"

#include "CoreLog.h"
#include "FolderUtil.h"
#include "WinFile.h"

#include <string>
#include <strings.h>

namespace {

// The plug-in's answer, or `missing` when it lacks the export.
template <typename Fn, typename... Args>
int Call(Fn fn, int missing, Args... args)
{
    // The arguments are forwarded exactly as given. For example, Call(m_bind.FESeekBegin, 1,
    // handle) answers 1 without calling anything when the plug-in has no FESeekBegin.
    return fn != nullptr ? fn(args...) : missing;
}

int OwnCopyFile(const char* source, const char* target, int failIfExists)
{
    // A null path, or a source that does not exist, answers 1 before CopyFileA is reached.
    if (source == nullptr || target == nullptr || !IsFileExist(source)) return 1;
    // CopyFileA's non-zero success is turned into the contract's 0, and its failure into 1.
    return CopyFileA(source, target, failIfExists != 0 ? TRUE : FALSE) ? 0 : 1;
}

} // namespace

CAVFileEntity::CAVFileEntity() = default;

CAVFileEntity::~CAVFileEntity()
{
    // The success flag keeps UnInitialize from reaching a plug-in whose Initialize failed. A
    // plug-in that UnInitialize already stopped is not stopped twice.
    if (m_initialised) UnInitialize();
    FreeDll();
}

int CAVFileEntity::DoLoadDll()
{
    const std::string ownName = std::string("libmerrow_lurbin") + kPluginSuffix;
    // The names are compared without regard to case, so "LIBMERROW_LURBIN.so" is marked as well.
    m_driveRootRefused = strcasecmp(GetDllFileName(), ownName.c_str()) == 0 ? 1 : 0;
    // Missing exports are only logged, so a plug-in with gaps still loads and this always answers
    // 0.
    const auto missing = BindAVFileFunctions(m_bind, false, [this](const char* name) { return GetExport(name); });
    for (const char* name : missing) {
        GetCoreLog(1)->WriteStrInfoEx(1, "CAVFileEntity::DoLoadDll %s lacks %s", GetDllPath(), name);
    }
    return 0;
}

int CAVFileEntity::DoFreeDll()
{
    m_bind = AVFileFunctions{};
    return 0;
}

int CAVFileEntity::Initialize()
{
    const int result = Call(m_bind.Initialize, 0);
    // Only a 0 answer counts as started. A plug-in without the export also answers 0, so it counts
    // as initialised.
    m_initialised = result == 0;
    return result;
}

int CAVFileEntity::UnInitialize()
{
    // The flag is cleared before the call, so the destructor does not call UnInitialize again even
    // when this call fails.
    m_initialised = false;
    return Call(m_bind.UnInitialize, 0);
}

int CAVFileEntity::CheckFileName(const char* path)
{
    return Call(m_bind.CheckFileName, 1, path);
}

int CAVFileEntity::CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                               _tagTerminalInfo* terminal, _tagIOName* ioName)
{
    // This refusal applies only to the plug-in marked in DoLoadDll. Other plug-ins are still asked
    // about volume roots.
    if (m_driveRootRefused != 0 && IsVolumeRoot(folder)) return 1;
    return Call(m_bind.CheckFolder, 1, folder, password, reserved, checkPassword, terminal, ioName);
}

int CAVFileEntity::SearchDay(const char* folder, void* user, SearchDayCallBack cb)
{
    return Call(m_bind.SearchDay, 1, folder, user, cb);
}

int CAVFileEntity::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    return Call(m_bind.SearchFile, 1, folder, user, cb);
}

int CAVFileEntity::SearchAlarmFile(int alarmMask, const char* folder, void* user, SearchFileCallBack cb)
{
    // In the fallback the alarm mask is dropped, so every recording the plug-in's file search
    // finds is reported.
    if (m_bind.SearchAlarmFile == nullptr) return SearchFile(folder, user, cb);
    return m_bind.SearchAlarmFile(alarmMask, folder, user, cb);
}

int CAVFileEntity::SearchEvent(const char* folder, void* user, SearchEventCallBack cb)
{
    return Call(m_bind.SearchEvent, 1, folder, user, cb);
}

int CAVFileEntity::FEOpenFile(const char* path, int channel, const char* password, int reserved, int checkPassword,
                              void** handle)
{
    return Call(m_bind.FEOpenFile, 1, path, channel, password, reserved, checkPassword, handle);
}

int CAVFileEntity::FECloseFile(void* handle)
{
    return Call(m_bind.FECloseFile, 1, handle);
}

int CAVFileEntity::FEGetWaveFormat(void* handle, WAVEFORMATEX* format, int* frameBytes, int* audioCodec,
                                   int* codecParam)
{
    return Call(m_bind.FEGetWaveFormat, 1, handle, format, frameBytes, audioCodec, codecParam);
}

int CAVFileEntity::FEGetFileInfo(void* handle, _tagRecFileInfo* info)
{
    return Call(m_bind.FEGetFileInfo, 1, handle, info);
}

int CAVFileEntity::FEGetIOName(void* handle, _tagIOName* names)
{
    return Call(m_bind.FEGetIOName, 1, handle, names);
}

int CAVFileEntity::FEGetTerminalInfo(void* handle, _tagTerminalInfo* info)
{
    return Call(m_bind.FEGetTerminalInfo, 1, handle, info);
}

int CAVFileEntity::FEGetVideoDecode(void* handle, int* videoCodec)
{
    return Call(m_bind.FEGetVideoDecode, 1, handle, videoCodec);
}

int CAVFileEntity::FESeekBegin(void* handle)
{
    return Call(m_bind.FESeekBegin, 1, handle);
}

int CAVFileEntity::FEReadFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    return Call(m_bind.FEReadFrame, 1, handle, frame, infoFrame);
}

int CAVFileEntity::FESeekIFrame(void* handle, int64_t pts)
{
    return Call(m_bind.FESeekIFrame, 1, handle, pts);
}

int CAVFileEntity::FEBackwardIFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    return Call(m_bind.FEBackwardIFrame, 1, handle, frame, infoFrame);
}

int CAVFileEntity::FEForwardIFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    return Call(m_bind.FEForwardIFrame, 1, handle, frame, infoFrame);
}

int CAVFileEntity::CheckWaterMark(const uint8_t* data, int length)
{
    return Call(m_bind.CheckWaterMark, 1, data, length);
}

int CAVFileEntity::FECopyFile(const char* source, const char* target, int failIfExists)
{
    // A recorder disk's virtual path is no file to copy, whoever copies.
    if (IsVirtualDiskPath(source) || IsVirtualDiskPath(target)) return 1;
    // The core's own copy runs only after the virtual-disk check above, and answers 1 when the
    // source file is missing.
    if (m_bind.FECopyFile == nullptr) return OwnCopyFile(source, target, failIfExists);
    return m_bind.FECopyFile(source, target, failIfExists);
}

int CAVFileEntity::FESeparationFile(const SeparationArgs& v)
{
    // The twelve values are passed in array order v[0]..v[11]. A missing export answers 0 here,
    // unlike the 1 of the other calls.
    return Call(m_bind.FESeparationFile, 0, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                v[11]);
}
