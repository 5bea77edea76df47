// The .svr plug-in's hooks into the framework: its search object. It has no
// settings, nothing to start and no export it traces.

#include "FileSearchMOLK.h"
#include "GenerationC.h"
#include "PluginHooks.h"

CRecSearch* GetFileSearch()
{
    static CFileSearchMOLK search;
    return &search;
}

int PluginInitialize()
{
    return 0;
}

int PluginUnInitialize()
{
    return 0;
}

void PluginReadConfig(const char*)
{
}

bool PluginTracesExport(const char*)
{
    return false;
}
