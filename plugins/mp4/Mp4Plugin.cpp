// The MP4 plug-in's hooks into the framework: its search object; it has
// nothing to start and no "config.ini" settings.

#include "FileSearchmp4.h"
#include "PluginHooks.h"

CRecSearch* GetFileSearch()
{
    static CFileSearchmp4 search;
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
