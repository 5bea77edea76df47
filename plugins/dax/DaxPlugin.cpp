// The .264/.mdv plug-in's hooks into the framework: its search object and
// its "config.ini" switch.

#include "FileMdv.h"
#include "FileSearch.h"
#include "PluginHooks.h"
#include "PrivateProfile.h"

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

void PluginReadConfig(const char* configPath)
{
    CFileMdv::SetChannelFourSound(GetPrivateProfileIntA("CONFIG", "VALUE", 0, configPath) != 0);
}
