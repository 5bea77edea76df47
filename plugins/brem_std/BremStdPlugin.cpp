// The recorder-disk plug-in: its hooks into the framework (generation C).

#include "DiskFileLayer.h"
#include "FileSearchJq.h"
#include "GenerationC.h"
#include "PluginHooks.h"

#include <cstring>

CRecSearch* GetFileSearch()
{
    return GetFileSearchJq();
}

int PluginInitialize()
{
    // A wrong password is refused once again, so the program can ask for it.
    return BREM_QOR_Init();
}

int PluginUnInitialize()
{
    return 0;
}

void PluginReadConfig(const char*)
{
}

bool PluginTracesExport(const char* exportName)
{
    for (const char* traced : {"AVFILE_Initialize", "AVFILE_CheckFolder", "AVFILE_CheckFileName", "AVFILE_SearchDay",
                               "AVFILE_SearchFile", "AVFILE_SearchEvent", "AVFILE_FEOpenFile", "AVFILE_FECloseFile",
                               "AVFILE_FESeekBegin", "AVFILE_FESeekIFrame"}) {
        if (std::strcmp(exportName, traced) == 0) return true;
    }
    return false;
}
