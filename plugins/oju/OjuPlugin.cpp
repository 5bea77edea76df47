// The frame library's plug-in: its hooks into the framework (generation C
// for the reader base's audio format). It starts nothing, reads no
// "config.ini" and writes no log lines.

#include "FileSearch.h"
#include "GenerationC.h"
#include "PluginHooks.h"

CRecSearch* GetFileSearch()
{
    static CFileSearch search;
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
