// The exported contract of a format plug-in, as thin glue over the plug-in's
// search object and its readers. Every export first writes its trace line
// (as the framework generation says), catches everything, answers 1 for a
// null handle and maps negative internal results to 1. A plug-in's linker
// version script decides which of these it exports.

#include "AVFileContract.h"
#include "PluginHooks.h"
#include "ReadProblemReport.h"
#include "RecFile.h"
#include "RecSearch.h"
#include "WinFile.h"

#include <algorithm>
#include <utility>
#include <vector>

// C linkage keeps the export names unmangled, and default visibility lets the version script
// export them.
#define AVFILE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Zero and positive results pass through unchanged, while a negative result or any exception
// becomes 1. For example, -3 becomes 1 and 2 stays 2.
template <typename Body>
int Guard(Body&& body)
{
    try {
        const int result = std::forward<Body>(body)();
        return result < 0 ? 1 : result;
    } catch (...) {
        return 1;
    }
}

// Runs `body` on the reader behind a handle; 1 for a null handle.
template <typename Body>
int WithReader(void* handle, Body&& body)
{
    // The null test comes before Guard, so a null handle is answered with 1 without calling the
    // reader.
    if (handle == nullptr) return 1;
    // The handle must be a CRecFile that AVFILE_FEOpenFile handed out.
    return Guard([&] { return body(*static_cast<CRecFile*>(handle)); });
}

} // namespace

AVFILE_EXPORT int __stdcall AVFILE_Initialize()
{
    TraceExport("AVFILE_Initialize");
    return Guard([] { return PluginInitialize(); });
}

AVFILE_EXPORT int __stdcall AVFILE_UnInitialize()
{
    TraceExport("AVFILE_UnInitialize");
    return Guard([] { return PluginUnInitialize(); });
}

AVFILE_EXPORT int __stdcall AVFILE_CheckFileName(const char* path)
{
    TraceExport("AVFILE_CheckFileName");
    if (path == nullptr) return 1;
    // The answer is 0 when the search recognises the name, and 1 otherwise.
    return Guard([&] { return GetFileSearch()->CheckFileName(path) != nullptr ? 0 : 1; });
}

AVFILE_EXPORT int __stdcall AVFILE_CheckFolder(const char* folder, const char* password, int reserved,
                                              int checkPassword, _tagTerminalInfo* terminal, _tagIOName* ioName)
{
    TraceExport("AVFILE_CheckFolder");
    if (folder == nullptr) return 1;
    return Guard([&] {
        // FolderText adds the separator, so "/rec" is passed on as "/rec/".
        return GetFileSearch()->CheckFolder(FolderText(folder).c_str(), password, reserved, checkPassword, terminal,
                                            ioName, 1);
    });
}

AVFILE_EXPORT int __stdcall AVFILE_SearchDay(const char* folder, void* user, SearchDayCallBack cb)
{
    TraceExport("AVFILE_SearchDay");
    if (folder == nullptr || cb == nullptr) return 1;
    return Guard([&] { return GetFileSearch()->SearchDay(FolderText(folder).c_str(), user, cb); });
}

AVFILE_EXPORT int __stdcall AVFILE_SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    TraceExport("AVFILE_SearchFile");
    if (folder == nullptr || cb == nullptr) return 1;
    return Guard([&] { return GetFileSearch()->SearchFile(FolderText(folder).c_str(), user, cb); });
}

AVFILE_EXPORT int __stdcall AVFILE_SearchAlarmFile(int alarmMask, const char* folder, void* user,
                                                  SearchFileCallBack cb)
{
    TraceExport("AVFILE_SearchAlarmFile");
    if (folder == nullptr || cb == nullptr) return 1;
    return Guard([&] { return GetFileSearch()->SearchAlarmFile(alarmMask, FolderText(folder).c_str(), user, cb); });
}

AVFILE_EXPORT int __stdcall AVFILE_SearchEvent(const char* folder, void* user, SearchEventCallBack cb)
{
    TraceExport("AVFILE_SearchEvent");
    // Only the folder is checked here; the callback goes to SearchEvent exactly as the caller gave
    // it.
    if (folder == nullptr) return 1;
    return Guard([&] { return GetFileSearch()->SearchEvent(FolderText(folder).c_str(), user, cb); });
}

AVFILE_EXPORT int __stdcall AVFILE_FEOpenFile(const char* path, int channel, const char* password, int reserved,
                                             int checkPassword, void** handle)
{
    TraceExport("AVFILE_FEOpenFile");
    if (path == nullptr || handle == nullptr) return 1;
    return Guard([&] {
        // result starts at 1, so a failure that sets no code still answers 1.
        int result = 1;
        // Problems reported on this thread while the reader is being created are collected here,
        // so the code below can tell whether the file was already reported.
        CThreadProblems heard;
        CRecFile* reader = GetFileSearch()->CreatePlayFile(path, channel, password, reserved, checkPassword, &result);
        if (reader == nullptr) {
            // Opened directly, a file of the format that will not open says
            // why, as the search would: the reason its reader told, unless
            // the reader reported the file already.
            const ReadReason told = TakeRefusal(path);
            const std::vector<ReadProblem> reported = heard.Take();
            const bool named = std::any_of(reported.begin(), reported.end(),
                                           [&](const ReadProblem& problem) { return problem.path == path; });
            // A file is reported only once: here only when it has a reason and no problem
            // collected above names it.
            if (!told.Empty() && !named) ReportLeftOut(path, told);
            // A missing reader with a result of 0 still counts as a failure.
            return result == 0 ? 1 : result;
        }
        *handle = reader;
        return 0;
    });
}

AVFILE_EXPORT int __stdcall AVFILE_FECloseFile(void* handle)
{
    TraceExport("AVFILE_FECloseFile");
    return WithReader(handle, [](CRecFile& reader) {
        // The file is closed before the reader is deleted, and the handle must not be used
        // afterwards.
        reader.CloseFile();
        delete &reader;
        return 0;
    });
}

AVFILE_EXPORT int __stdcall AVFILE_FEGetWaveFormat(void* handle, WAVEFORMATEX* format, int* frameBytes,
                                                  int* audioCodec, int* codecParam)
{
    TraceExport("AVFILE_FEGetWaveFormat");
    return WithReader(handle, [&](CRecFile& reader) {
        return reader.CopyWaveFormat(format, frameBytes, audioCodec, codecParam);
    });
}

AVFILE_EXPORT int __stdcall AVFILE_FEGetFileInfo(void* handle, _tagRecFileInfo* info)
{
    TraceExport("AVFILE_FEGetFileInfo");
    return WithReader(handle, [&](CRecFile& reader) { return reader.CopyFileInfo(info); });
}

AVFILE_EXPORT int __stdcall AVFILE_FEGetIOName(void* handle, _tagIOName* names)
{
    TraceExport("AVFILE_FEGetIOName");
    return WithReader(handle, [&](CRecFile& reader) { return reader.CopyIOName(names); });
}

AVFILE_EXPORT int __stdcall AVFILE_FEGetTerminalInfo(void* handle, _tagTerminalInfo* info)
{
    TraceExport("AVFILE_FEGetTerminalInfo");
    return WithReader(handle, [&](CRecFile& reader) { return reader.CopyTerminalInfo(info); });
}

AVFILE_EXPORT int __stdcall AVFILE_FEGetVideoDecode(void* handle, int* videoCodec)
{
    TraceExport("AVFILE_FEGetVideoDecode");
    return WithReader(handle, [&](CRecFile& reader) { return reader.GetVideoDecode(videoCodec); });
}

AVFILE_EXPORT int __stdcall AVFILE_FESeekBegin(void* handle)
{
    TraceExport("AVFILE_FESeekBegin");
    return WithReader(handle, [](CRecFile& reader) { return reader.SeekBegin(); });
}

AVFILE_EXPORT int __stdcall AVFILE_FEReadFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    TraceExport("AVFILE_FEReadFrame");
    // Both frame pointers are checked before the reader is reached; the getters above pass their
    // pointers on unchecked.
    if (frame == nullptr || infoFrame == nullptr) return 1;
    return WithReader(handle, [&](CRecFile& reader) { return reader.ReadFrame(frame, infoFrame); });
}

AVFILE_EXPORT int __stdcall AVFILE_FESeekIFrame(void* handle, int64_t pts)
{
    TraceExport("AVFILE_FESeekIFrame");
    // The second argument to SeekIFrame is always 0 here.
    return WithReader(handle, [&](CRecFile& reader) { return reader.SeekIFrame(pts, 0); });
}

AVFILE_EXPORT int __stdcall AVFILE_FEBackwardIFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    TraceExport("AVFILE_FEBackwardIFrame");
    if (frame == nullptr || infoFrame == nullptr) return 1;
    return WithReader(handle, [&](CRecFile& reader) { return reader.BackwardIFrame(frame, infoFrame); });
}

AVFILE_EXPORT int __stdcall AVFILE_FEForwardIFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    TraceExport("AVFILE_FEForwardIFrame");
    if (frame == nullptr || infoFrame == nullptr) return 1;
    return WithReader(handle, [&](CRecFile& reader) { return reader.ForwardIFrame(frame, infoFrame); });
}

AVFILE_EXPORT int __stdcall AVFILE_CheckWaterMark(const uint8_t* data, int length)
{
    TraceExport("AVFILE_CheckWaterMark");
    // No reader is involved: the bytes and their length go straight to the search object.
    return Guard([&] { return GetFileSearch()->CheckWaterMark(data, length); });
}

AVFILE_EXPORT int __stdcall AVFILE_FECopyFile(const char* source, const char* target, int failIfExists)
{
    TraceExport("AVFILE_FECopyFile");
    if (source == nullptr || target == nullptr) return 1;
    // The flag counts as a byte, as callers have always passed it.
    return Guard([&] { return CopyFileA(source, target, (failIfExists & 0xFF) != 0 ? TRUE : FALSE) ? 0 : 1; });
}
