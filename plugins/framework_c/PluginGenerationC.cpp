// The partner recorders' framework generation: its log object (variant C)
// reads "LOG.INI" from beside the host program, never from a redirected
// application folder, and its files keep the names they were opened with;
// the exports a plug-in traces write their names to it.

#include "GenerationC.h"
#include "LogMgr.h"
#include "ModulePath.h"
#include "PluginHooks.h"
#include "UserFolders.h"

std::unique_ptr<CLogMgr> CLogMgr::MakeModuleLog()
{
    char programFolder[MAX_PATH] = {};
    GetModuleFolder(nullptr, programFolder);
    return std::make_unique<CLogMgr>(CUserFolders::ReadablePath(programFolder, "LOG.INI"),
                                     CUserFolders::DataPath("Log/"), LocalClock,
                                     CloseNaming::KeepOpeningName);
}

void TraceExport(const char* exportName)
{
    if (PluginTracesExport(exportName)) CLogMgr::GetInstance()->Write(2, "%s", exportName);
}
