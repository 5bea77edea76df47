// What the home framework does where the partner recorders' generation
// differs: its log object reads "LOG.INI" from the application folder and
// renames a closed file to carry its closing time; exports write no trace.

#include "LogMgr.h"
#include "ModulePath.h"
#include "PluginHooks.h"
#include "UserFolders.h"

std::unique_ptr<CLogMgr> CLogMgr::MakeModuleLog()
{
    return std::make_unique<CLogMgr>(CUserFolders::ReadablePath(GetAppPath(), "LOG.INI"),
                                     CUserFolders::DataPath("Log/"), LocalClock);
}

void TraceExport(const char*)
{
}
