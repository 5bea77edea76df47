// The plug-in's load and unload, and the glue's helpers.

#include "LogMgr.h"
#include "ModulePath.h"
#include "PluginHooks.h"
#include "UserFolders.h"

#include <string>

namespace {

constexpr char kConfigName[] = "config.ini";

// The plug-in's settings file, read-only: the user's copy under the plug-in's
// place in the program folder ("plugin/avfile_dax/config.ini") when there is
// one, else the file beside the plug-in. `folder` ends with '/'.
std::string ConfigPath(const std::string& folder)
{
    const size_t own = folder.size() >= 2 ? folder.find_last_of('/', folder.size() - 2) : std::string::npos;
    const size_t parent = own == std::string::npos || own == 0 ? std::string::npos : folder.find_last_of('/', own - 1);
    if (parent == std::string::npos) return folder + kConfigName;
    return CUserFolders::ReadablePath(folder.substr(0, parent + 1), folder.substr(parent + 1) + kConfigName);
}

// At load the log object takes the plug-in's file name ("libmerrow_dax") and
// the plug-in reads its "config.ini"; at unload the log object is released.
struct PluginLibraryEntry
{
    PluginLibraryEntry()
    {
        CLogMgr::GetInstance()->SetLogName(GetModuleName(nullptr, 1));
        char folder[MAX_PATH] = {};
        GetModuleFolder(GetCurrentModule(), folder);
        if (folder[0] != '\0') PluginReadConfig(ConfigPath(folder).c_str());
    }
    ~PluginLibraryEntry() { CLogMgr::Release(); }
};

const PluginLibraryEntry g_entry;

} // namespace

std::string FolderText(const char* folder)
{
    std::string text = folder;
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
    return text;
}
