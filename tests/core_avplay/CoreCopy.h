/*
 * Builds a temporary program folder around the built library. Every other shared object beside
 * that library is linked in, libtalvore.so itself is copied, and each chosen plug-in is copied to
 * plugin/<subFolder>/<name>. The copy is then loaded with dlopen, and each AVPLAY_ export is
 * looked up by name into a member function pointer of its declared type. Initialize runs last,
 * once every pointer is bound. Tests reach the core only through these pointers; the destructor
 * calls UnInitialize but never unloads the library.
 */
#pragma once

// libtalvore.so as a client meets it: a copy in a temporary program folder
// (its sibling libraries linked in beside it, the chosen plug-ins in
// plugin/avfile_*/), loaded with dlopen and its exports bound by name. One
// per test process.

#include "AVConvert.h"
#include "AVPlay.h"
#include "TestSupport.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace avplaytest {

namespace fs = std::filesystem;

class CoreCopy
{
public:
    // plugins: (sub-folder, file name, library to copy) for each plug-in.
    struct Plugin
    {
        // Folder under plugin/ that receives the plug-in, created with any missing parents.
        std::string subFolder;
        std::string name;
        // Path of the built plug-in library that is copied.
        std::string library;
    };

    explicit CoreCopy(const std::vector<Plugin>& plugins)
    {
        // The folder the built library sits in; its other .so files are the siblings linked into
        // the program folder.
        const fs::path bin = fs::path(TALVORE_LIBRARY).parent_path();
        for (const auto& entry : fs::directory_iterator(bin)) {
            const std::string name = entry.path().filename().string();
            // libtalvore.so is left out here because copy_file below, with default options, fails
            // when its target already exists.
            if (entry.is_regular_file() && name.ends_with(".so") && name != "libtalvore.so")
                fs::create_symlink(entry.path(), m_program.Path() / name);
        }
        fs::copy_file(TALVORE_LIBRARY, m_program.Path() / "libtalvore.so");
        for (const Plugin& plugin : plugins) {
            const fs::path folder = m_program.Path() / "plugin" / plugin.subFolder;
            fs::create_directories(folder);
            // Two plug-ins with the same folder and name would make this copy throw, the target
            // already being there.
            fs::copy_file(plugin.library, folder / plugin.name);
        }
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here with
        // dlerror's text rather than at some later call; RTLD_LOCAL keeps the copy's symbols out
        // of the global scope.
        m_library = dlopen((m_program.Path() / "libtalvore.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // A throw here or in Bind leaves the destructor unrun, so UnInitialize is never called
        // through a null pointer; the already built m_program is still destroyed.
        if (m_library == nullptr) throw std::runtime_error(dlerror());
        Bind(Initialize, "AVPLAY_Initialize");
        Bind(UnInitialize, "AVPLAY_UnInitialize");
        Bind(CheckFileName, "AVPLAY_CheckFileName");
        Bind(CheckFolder, "AVPLAY_CheckFolder");
        Bind(SearchDay, "AVPLAY_SearchDay");
        Bind(SearchFile, "AVPLAY_SearchFile");
        Bind(SearchAlarmFile, "AVPLAY_SearchAlarmFile");
        Bind(SearchEvent, "AVPLAY_SearchEvent");
        Bind(OpenFile, "AVPLAY_OpenFile");
        Bind(OpenFileEx, "AVPLAY_OpenFileEx");
        Bind(CloseFile, "AVPLAY_CloseFile");
        Bind(GetFileInfo, "AVPLAY_GetFileInfo");
        Bind(GetFileInfoEx, "AVPLAY_GetFileInfoEx");
        Bind(GetVideoSize, "AVPLAY_GetVideoSize");
        Bind(Play, "AVPLAY_Play");
        Bind(Stop, "AVPLAY_Stop");
        Bind(Pause, "AVPLAY_Pause");
        Bind(IsPause, "AVPLAY_IsPause");
        Bind(SetPlayRate, "AVPLAY_SetPlayRate");
        Bind(GetPlayTime, "AVPLAY_GetPlayTime");
        Bind(SetPlayTime, "AVPLAY_SetPlayTime");
        Bind(PlayFirstFrame, "AVPLAY_PlayFirstFrame");
        Bind(PlayOneFrame, "AVPLAY_PlayOneFrame");
        Bind(PlaySound, "AVPLAY_PlaySound");
        Bind(ShowOSDText, "AVPLAY_ShowOSDText");
        Bind(SetMirrorMode, "AVPLAY_SetMirrorMode");
        Bind(SetZoom, "AVPLAY_SetZoom");
        Bind(SetBFrameCallBack, "AVPLAY_SetBFrameCallBack");
        Bind(SetEndCallBack, "AVPLAY_SetEndCallBack");
        Bind(SetDisplayCallBack, "AVPLAY_SetDisplayCallBack");
        Bind(SetDecCallBack, "AVPLAY_SetDecCallBack");
        Bind(CaptureBMP, "AVPLAY_CaptureBMP");
        Bind(CaptureJPEG, "AVPLAY_CaptureJPEG");
        Bind(ReadFirstGPSInfo, "AVPLAY_ReadFirstGPSInfo");
        Bind(SetSplitScreenSound, "AVPLAY_SetSplitScreenSound");
        Bind(PlayOneByOne, "AVPLAY_PlayOneByOne");
        Bind(SetMinPlayRate, "AVPLAY_SetMinPlayRate");
        Bind(OpenConvert, "AVPLAY_OpenConvert");
        Bind(SetConvertCallBack, "AVPLAY_SetConvertCallBack");
        Bind(StartConvert, "AVPLAY_StartConvert");
        Bind(GetConvertEnd, "AVPLAY_GetConvertEnd");
        Bind(CloseConvert, "AVPLAY_CloseConvert");
        Bind(OpenGPSDataSeparation, "AVPLAY_OpenGPSDataSeparation");
        Bind(StartSeparation, "AVPLAY_StartSeparation");
        Bind(CloseSeparation, "AVPLAY_CloseSeparation");
        // Runs only after every Bind has succeeded, since a missing export throws before the core
        // is started.
        Initialize();
    }
    // The library stays loaded: what it keeps for the process's life would
    // read as leaked once its memory is unmapped.
    ~CoreCopy() { UnInitialize(); }
    // A copy would call UnInitialize a second time on the same loaded library.
    CoreCopy(const CoreCopy&) = delete;
    CoreCopy& operator=(const CoreCopy&) = delete;

    // Each slot takes its type from the export's declaration in the included headers, so calls are
    // checked against it; whether dlsym found a function of that signature is not checked.
    decltype(&AVPLAY_Initialize) Initialize = nullptr;
    decltype(&AVPLAY_UnInitialize) UnInitialize = nullptr;
    decltype(&AVPLAY_CheckFileName) CheckFileName = nullptr;
    decltype(&AVPLAY_CheckFolder) CheckFolder = nullptr;
    decltype(&AVPLAY_SearchDay) SearchDay = nullptr;
    decltype(&AVPLAY_SearchFile) SearchFile = nullptr;
    decltype(&AVPLAY_SearchAlarmFile) SearchAlarmFile = nullptr;
    decltype(&AVPLAY_SearchEvent) SearchEvent = nullptr;
    decltype(&AVPLAY_OpenFile) OpenFile = nullptr;
    decltype(&AVPLAY_OpenFileEx) OpenFileEx = nullptr;
    decltype(&AVPLAY_CloseFile) CloseFile = nullptr;
    decltype(&AVPLAY_GetFileInfo) GetFileInfo = nullptr;
    decltype(&AVPLAY_GetFileInfoEx) GetFileInfoEx = nullptr;
    decltype(&AVPLAY_GetVideoSize) GetVideoSize = nullptr;
    decltype(&AVPLAY_Play) Play = nullptr;
    decltype(&AVPLAY_Stop) Stop = nullptr;
    decltype(&AVPLAY_Pause) Pause = nullptr;
    decltype(&AVPLAY_IsPause) IsPause = nullptr;
    decltype(&AVPLAY_SetPlayRate) SetPlayRate = nullptr;
    decltype(&AVPLAY_GetPlayTime) GetPlayTime = nullptr;
    decltype(&AVPLAY_SetPlayTime) SetPlayTime = nullptr;
    decltype(&AVPLAY_PlayFirstFrame) PlayFirstFrame = nullptr;
    decltype(&AVPLAY_PlayOneFrame) PlayOneFrame = nullptr;
    decltype(&AVPLAY_PlaySound) PlaySound = nullptr;
    decltype(&AVPLAY_ShowOSDText) ShowOSDText = nullptr;
    decltype(&AVPLAY_SetMirrorMode) SetMirrorMode = nullptr;
    decltype(&AVPLAY_SetZoom) SetZoom = nullptr;
    decltype(&AVPLAY_SetBFrameCallBack) SetBFrameCallBack = nullptr;
    decltype(&AVPLAY_SetEndCallBack) SetEndCallBack = nullptr;
    decltype(&AVPLAY_SetDisplayCallBack) SetDisplayCallBack = nullptr;
    decltype(&AVPLAY_SetDecCallBack) SetDecCallBack = nullptr;
    decltype(&AVPLAY_CaptureBMP) CaptureBMP = nullptr;
    decltype(&AVPLAY_CaptureJPEG) CaptureJPEG = nullptr;
    decltype(&AVPLAY_ReadFirstGPSInfo) ReadFirstGPSInfo = nullptr;
    decltype(&AVPLAY_SetSplitScreenSound) SetSplitScreenSound = nullptr;
    decltype(&AVPLAY_PlayOneByOne) PlayOneByOne = nullptr;
    decltype(&AVPLAY_SetMinPlayRate) SetMinPlayRate = nullptr;
    decltype(&AVPLAY_OpenConvert) OpenConvert = nullptr;
    decltype(&AVPLAY_SetConvertCallBack) SetConvertCallBack = nullptr;
    decltype(&AVPLAY_StartConvert) StartConvert = nullptr;
    decltype(&AVPLAY_GetConvertEnd) GetConvertEnd = nullptr;
    decltype(&AVPLAY_CloseConvert) CloseConvert = nullptr;
    decltype(&AVPLAY_OpenGPSDataSeparation) OpenGPSDataSeparation = nullptr;
    decltype(&AVPLAY_StartSeparation) StartSeparation = nullptr;
    decltype(&AVPLAY_CloseSeparation) CloseSeparation = nullptr;

private:
    // F is deduced from the slot, so one template binds every export; dlsym's void* is cast to the
    // function pointer type as POSIX allows.
    template <typename F>
    void Bind(F& slot, const char* name)
    {
        slot = reinterpret_cast<F>(dlsym(m_library, name));
        // Any export the library lacks stops construction with its name in the message.
        if (slot == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    }

    // The temporary folder holding the copy and the plug-ins; as a member it outlives the
    // destructor body, so it is still there when UnInitialize runs.
    testsupport::TempDir m_program;
    // The dlopen handle; dlclose is never called on it, so the library stays mapped until the
    // process ends.
    void* m_library = nullptr;
};

} // namespace avplaytest
