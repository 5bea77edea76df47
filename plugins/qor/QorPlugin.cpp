// The .grec plug-in's hooks into the framework: its search object, and its
// log object in the form with a settings file of its own.

#include "FileSearchQOR.h"
#include "LogMgr.h"
#include "PluginHooks.h"

namespace {

// Switches the log object at load, before any line is written.
const bool g_logForm = (CLogMgr::UseOwnModuleSettings(), true);

} // namespace

CRecSearch* GetFileSearch()
{
    static CFileSearchQOR search;
    return &search;
}

int PluginInitialize()
{
    CLogMgr::GetInstance()->Write(0, "AVFILE_Initialize");
    return 0;
}

int PluginUnInitialize()
{
    return 0;
}

void PluginReadConfig(const char*) {}
