/*
 * Loads a format plug-in with dlopen (RTLD_NOW | RTLD_LOCAL) and binds each known export by name
 * into a public function-pointer slot, which stays null when the plug-in lacks that export. The
 * constructor calls AVFILE_Initialize after binding, and the destructor calls AVFILE_UnInitialize
 * before dlclose, so a plug-in is initialized for exactly the object's lifetime. PluginPathOr
 * picks which plug-in file a benchmark loads.
 */
#pragma once

// A format plug-in loaded the way a host loads it: dlopen with RTLD_NOW |
// RTLD_LOCAL and every export bound by name.

#include "AVFileContract.h"

#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>
#include <string>

// The plug-in a benchmark measures: this build's, or another build's named by
// the environment variable (a baseline measured in turn with it).
inline std::string PluginPathOr(const char* variable, const char* built)
{
    const char* other = std::getenv(variable);
    // An empty variable counts as unset.
    return other != nullptr && *other != '\0' ? other : built;
}

class PluginHost
{
public:
    // RTLD_NOW resolves every symbol at load time, so a plug-in with an unresolved dependency
    // fails here and not at its first call.
    explicit PluginHost(const std::string& path) : m_library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        // The exception carries dlerror's text; since the constructor did not finish, the
        // destructor and its dlclose never run.
        if (m_library == nullptr) throw std::runtime_error(dlerror());
        Bind(Initialize, "AVFILE_Initialize");
        Bind(UnInitialize, "AVFILE_UnInitialize");
        Bind(CheckFileName, "AVFILE_CheckFileName");
        Bind(CheckFolder, "AVFILE_CheckFolder");
        Bind(SearchDay, "AVFILE_SearchDay");
        Bind(SearchFile, "AVFILE_SearchFile");
        Bind(SearchEvent, "AVFILE_SearchEvent");
        Bind(OpenFile, "AVFILE_FEOpenFile");
        Bind(CloseFile, "AVFILE_FECloseFile");
        Bind(GetWaveFormat, "AVFILE_FEGetWaveFormat");
        Bind(GetFileInfo, "AVFILE_FEGetFileInfo");
        Bind(GetIOName, "AVFILE_FEGetIOName");
        Bind(GetTerminalInfo, "AVFILE_FEGetTerminalInfo");
        Bind(SeekBegin, "AVFILE_FESeekBegin");
        Bind(ReadFrame, "AVFILE_FEReadFrame");
        Bind(SeekIFrame, "AVFILE_FESeekIFrame");
        Bind(BackwardIFrame, "AVFILE_FEBackwardIFrame");
        Bind(ForwardIFrame, "AVFILE_FEForwardIFrame");
        Bind(CheckWaterMark, "AVFILE_CheckWaterMark");
        Bind(CopyFile, "AVFILE_FECopyFile");
        Bind(GetVideoDecode, "AVFILE_FEGetVideoDecode");
        Bind(SearchAlarmFile, "AVFILE_SearchAlarmFile");
        // Called only once every slot is bound, so a test's first call meets an initialized
        // plug-in.
        if (Initialize != nullptr) Initialize();
    }
    ~PluginHost()
    {
        // Uninitializing comes before dlclose because the function pointer is invalid once the
        // library is unloaded.
        if (UnInitialize != nullptr) UnInitialize();
        dlclose(m_library);
    }
    // A copy would call UnInitialize and dlclose a second time on the same library.
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Looks the name up directly, so it also answers for names that have no slot.
    bool Exports(const char* name) const { return dlsym(m_library, name) != nullptr; }

    PFN_AVFILE_Initialize Initialize = nullptr;
    PFN_AVFILE_UnInitialize UnInitialize = nullptr;
    PFN_AVFILE_CheckFileName CheckFileName = nullptr;
    PFN_AVFILE_CheckFolder CheckFolder = nullptr;
    PFN_AVFILE_SearchDay SearchDay = nullptr;
    PFN_AVFILE_SearchFile SearchFile = nullptr;
    PFN_AVFILE_SearchEvent SearchEvent = nullptr;
    PFN_AVFILE_FEOpenFile OpenFile = nullptr;
    PFN_AVFILE_FECloseFile CloseFile = nullptr;
    PFN_AVFILE_FEGetWaveFormat GetWaveFormat = nullptr;
    PFN_AVFILE_FEGetFileInfo GetFileInfo = nullptr;
    PFN_AVFILE_FEGetIOName GetIOName = nullptr;
    PFN_AVFILE_FEGetTerminalInfo GetTerminalInfo = nullptr;
    PFN_AVFILE_FESeekBegin SeekBegin = nullptr;
    PFN_AVFILE_FEReadFrame ReadFrame = nullptr;
    PFN_AVFILE_FESeekIFrame SeekIFrame = nullptr;
    PFN_AVFILE_FEBackwardIFrame BackwardIFrame = nullptr;
    PFN_AVFILE_FEForwardIFrame ForwardIFrame = nullptr;
    PFN_AVFILE_CheckWaterMark CheckWaterMark = nullptr;
    PFN_AVFILE_FECopyFile CopyFile = nullptr;
    PFN_AVFILE_FEGetVideoDecode GetVideoDecode = nullptr;
    PFN_AVFILE_SearchAlarmFile SearchAlarmFile = nullptr;

private:
    template <typename F>
    void Bind(F& slot, const char* name)
    {
        // dlsym gives a void pointer, cast here to the slot's function type; a missing name leaves
        // the slot null.
        slot = reinterpret_cast<F>(dlsym(m_library, name));
    }

    // The dlopen handle; it is never null once the constructor returns.
    void* m_library;
};
