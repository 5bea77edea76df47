#pragma once

// One loaded format plug-in with its nineteen contract functions bound by
// name; a function the plug-in lacks stays null. Loaded, used and freed on
// the client's thread at start-up and exit; the bound pointers are read by
// the export jobs' threads in between.

#include "AVFileContract.h"
#include "PluginEntity.h"

struct AVFileFunctions
{
    PFN_AVFILE_Initialize Initialize = nullptr;
    PFN_AVFILE_UnInitialize UnInitialize = nullptr;
    PFN_AVFILE_CheckFileName CheckFileName = nullptr;
    PFN_AVFILE_CheckFolder CheckFolder = nullptr;
    PFN_AVFILE_SearchDay SearchDay = nullptr;
    PFN_AVFILE_SearchFile SearchFile = nullptr;
    PFN_AVFILE_SearchEvent SearchEvent = nullptr;
    PFN_AVFILE_FEOpenFile FEOpenFile = nullptr;
    PFN_AVFILE_FECloseFile FECloseFile = nullptr;
    PFN_AVFILE_FEGetWaveFormat FEGetWaveFormat = nullptr;
    PFN_AVFILE_FEGetFileInfo FEGetFileInfo = nullptr;
    PFN_AVFILE_FEGetIOName FEGetIOName = nullptr;
    PFN_AVFILE_FEGetTerminalInfo FEGetTerminalInfo = nullptr;
    PFN_AVFILE_FESeekBegin FESeekBegin = nullptr;
    PFN_AVFILE_FEReadFrame FEReadFrame = nullptr;
    PFN_AVFILE_FESeekIFrame FESeekIFrame = nullptr;
    PFN_AVFILE_FEBackwardIFrame FEBackwardIFrame = nullptr;
    PFN_AVFILE_FEForwardIFrame FEForwardIFrame = nullptr;
    PFN_AVFILE_CheckWaterMark CheckWaterMark = nullptr;
};

class CAVFileEntity : public CPluginEntity
{
public:
    CAVFileEntity() = default;
    // Frees the library (without uninitialising the plug-in).
    ~CAVFileEntity() override;

    // Valid while the library is loaded.
    const AVFileFunctions& Functions() const { return m_functions; }

protected:
    int DoLoadDll() override;
    int DoFreeDll() override;

private:
    AVFileFunctions m_functions; // set by LoadDll, cleared by FreeDll
};
