/*
 * Finds the core module's folder and ini path. An ini path that lies under that folder is resolved
 * through CUserFolders::ReadablePath, using its folder-relative rest.
 */
#include "CoreModule.h"

#include "ModulePath.h"
#include "UserFolders.h"

std::string GetCoreFolder()
{
    char folder[MAX_PATH] = {};
    GetModuleFolder(GetCurrentModule(), folder);
    return folder;
}

std::string GetCoreIniPath()
{
    char path[MAX_PATH] = {};
    GetModuleIniPath(GetCurrentModule(), path);
    const std::string folder = GetCoreFolder();
    const std::string iniPath = path;
    // An empty folder, or an ini path outside the folder, returns the ini path unchanged.
    if (folder.empty() || iniPath.compare(0, folder.size(), folder) != 0) return iniPath;
    return CUserFolders::ReadablePath(folder, iniPath.substr(folder.size()));
}
