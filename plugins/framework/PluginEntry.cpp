// The plug-in's load and unload, and the glue's helpers.

#include "LogMgr.h"
#include "ModulePath.h"
#include "PluginHooks.h"
#include "ReadProblemReport.h"
#include "UserFolders.h"

#include <string>

namespace {

constexpr char kConfigName[] = "config.ini";

// Problems with the recordings (damage passed over, files that cannot be
// read) are written above the default level and the trace levels, so the
// log keeps them unless the user silences it on purpose.
constexpr int kProblemLevel = 4;

void WriteProblemLine(const std::string& line)
{
    CLogMgr::GetInstance()->Write(kProblemLevel, "%s", line.c_str());
}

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

// At load the log object takes the plug-in's file name ("libmerrow_dax"),
// becomes the writer of the plug-in's problem lines, and the plug-in reads
// its "config.ini"; at unload the log object is released.
struct PluginLibraryEntry
{
    PluginLibraryEntry()
    {
        CLogMgr::GetInstance()->SetLogName(GetModuleName(nullptr, 1));
        SetProblemLogWriter(WriteProblemLine);
        char folder[MAX_PATH] = {};
        GetModuleFolder(GetCurrentModule(), folder);
        if (folder[0] != '\0') PluginReadConfig(ConfigPath(folder).c_str());
    }
    ~PluginLibraryEntry()
    {
        SetProblemLogWriter(nullptr);
        CLogMgr::Release();
    }
};

const PluginLibraryEntry g_entry;

} // namespace

std::string FolderText(const char* folder)
{
    std::string text = folder;
    if (!text.empty() && text.back() != '/') text += '/';
    return text;
}
