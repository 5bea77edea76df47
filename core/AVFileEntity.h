#pragma once

// One loaded format plug-in: its AVFILE_* exports bound by name, and one
// call per export named after it without the prefix. A call passes its
// arguments unchanged and answers the plug-in's result; where the plug-in
// lacks the export it answers as the contract says: Initialize and
// UnInitialize 0 (nothing called), SearchAlarmFile the plug-in's SearchFile,
// FECopyFile the core's own copy, FESeparationFile 0, every other call 1.
// A plug-in stays in use whatever it lacks; a missing export that every
// plug-in must have is logged with the plug-in's path.
//
// Owned by CAVFileMgr. Bound on the loading thread; afterwards the pointers
// are only read, so calls may come from any thread (each plug-in handle is
// used by one thread at a time).

#include "AVFileContract.h"
#include "AVFileFunctions.h"
#include "PluginEntity.h"

#include <array>

// Plug-in files are "libmerrow_<family>" plus this suffix.
inline constexpr const char* kPluginSuffix = ".so";

// The twelve values of AVFILE_FESeparationFile, passed through unchanged.
using SeparationArgs = std::array<int, 12>;

class CAVFileEntity : public CPluginEntity
{
public:
    CAVFileEntity();
    // AVFILE_UnInitialize when Initialize succeeded, then frees the library.
    ~CAVFileEntity() override;

    // AVFILE_Initialize; its success is remembered for the destructor.
    int Initialize();
    int UnInitialize();
    int CheckFileName(const char* path);
    // 1 without asking the plug-in when it refuses volume roots and the
    // folder is one.
    int CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                    _tagTerminalInfo* terminal, _tagIOName* ioName);
    int SearchDay(const char* folder, void* user, SearchDayCallBack cb);
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb);
    int SearchAlarmFile(int alarmMask, const char* folder, void* user, SearchFileCallBack cb);
    int SearchEvent(const char* folder, void* user, SearchEventCallBack cb);
    int FEOpenFile(const char* path, int channel, const char* password, int reserved, int checkPassword,
                   void** handle);
    int FECloseFile(void* handle);
    int FEGetWaveFormat(void* handle, WAVEFORMATEX* format, int* frameBytes, int* audioCodec, int* codecParam);
    int FEGetFileInfo(void* handle, _tagRecFileInfo* info);
    int FEGetIOName(void* handle, _tagIOName* names);
    int FEGetTerminalInfo(void* handle, _tagTerminalInfo* info);
    int FEGetVideoDecode(void* handle, int* videoCodec);
    int FESeekBegin(void* handle);
    int FEReadFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);
    int FESeekIFrame(void* handle, int64_t pts);
    int FEBackwardIFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);
    int FEForwardIFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);
    int CheckWaterMark(const uint8_t* data, int length);
    // 1 without a copy when a path is a recorder disk's virtual "Z://" path;
    // else the plug-in's copy, or the core's own where the plug-in has none:
    // 1 when the source is no existing file or the copy fails, else 0.
    int FECopyFile(const char* source, const char* target, int failIfExists);
    int FESeparationFile(const SeparationArgs& values);

    // Set for the recorder-disk plug-in "libmerrow_lurbin", which must not be
    // asked about a whole volume.
    bool IsDriveRootRefused() const { return m_driveRootRefused != 0; }

protected:
    // Binds every export and logs the missing mandatory ones; always 0.
    int DoLoadDll() override;
    // Forgets every bound export.
    int DoFreeDll() override;

private:
    AVFileFunctions m_bind;      // written by DoLoadDll/DoFreeDll only
    int m_driveRootRefused = 0;  // set by DoLoadDll
    bool m_initialised = false;  // set by Initialize
};
