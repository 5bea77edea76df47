// The Wuv plug-in's hooks into the framework: its search object, and its log
// object in the form with a settings file per module; it has nothing to
// start and no "config.ini" settings.

#include "FileSearchQZV.h"
#include "LogMgr.h"
#include "PluginHooks.h"

namespace {

// Switches the log object at load, before any line is written.
const bool g_logForm = (CLogMgr::UseOwnModuleSettings(), true);

} // namespace

CRecSearch* GetFileSearch()
{
    static CFileSearchQZV search;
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
