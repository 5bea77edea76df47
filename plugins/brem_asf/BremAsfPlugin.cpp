// The partner recorders' ASF and AVI-like plug-in: its hooks into the
// framework (generation C), and the start of the ASF reader libvoskel.

#include "FileSearchJq.h"
#include "GenerationC.h"
#include "PluginHooks.h"
#include "Voskel.h"

#include <cstring>

namespace {

// libvoskel has nothing to tell this plug-in.
int __cdecl IgnoreReaderMessage(void*, int, int)
{
    return 0;
}

} // namespace

CRecSearch* GetFileSearch()
{
    return GetFileSearchJq();
}

int PluginInitialize()
{
    ASF_LibInit(1);
    InitCallbackFunc(IgnoreReaderMessage);
    return 0;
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
    // Reads and the watermark check run per frame; they leave no line.
    for (const char* quiet : {"AVFILE_FEGetVideoDecode", "AVFILE_FEReadFrame", "AVFILE_CheckWaterMark"}) {
        if (std::strcmp(exportName, quiet) == 0) return false;
    }
    return true;
}
