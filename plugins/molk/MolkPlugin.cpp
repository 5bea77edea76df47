// The .svr plug-in's hooks into the framework: its search object. It has no
// settings and nothing to start.

#include "FileSearchMOLK.h"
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
