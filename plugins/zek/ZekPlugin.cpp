// The .hdt plug-in's hooks into the framework: its search object; it has
// nothing to start and no settings of its own.

#include "FileSearchZEK.h"
#include "PluginHooks.h"

CRecSearch* GetFileSearch()
{
    static CFileSearchZEK search;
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

void PluginReadConfig(const char*) {}
