// The plug-in's load and unload, and the glue's helpers.

#include "LogMgr.h"
#include "ModulePath.h"
#include "PluginHooks.h"

#include <string>

namespace {

// At load the log object takes the plug-in's file name ("libmerrow_dax") and
// the plug-in reads the "config.ini" beside its file; at unload the log
// object is released.
struct PluginLibraryEntry
{
    PluginLibraryEntry()
    {
        CLogMgr::GetInstance()->SetLogName(GetModuleName(nullptr, 1));
        char folder[MAX_PATH] = {};
        GetModuleFolder(GetCurrentModule(), folder);
        if (folder[0] != '\0') PluginReadConfig((std::string(folder) + "config.ini").c_str());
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
