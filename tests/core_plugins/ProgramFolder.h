#pragma once

// A temporary program folder holding copies of test plug-ins in its
// plugin/avfile_*/ sub-folders, and what the core's log says.

#include "AVFileMgr.h"
#include "ModulePath.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <filesystem>
#include <string>

namespace coretest {

namespace fs = std::filesystem;

inline const std::string kFakePlugin = FAKE_PLUGIN;
inline const std::string kFakeMinPlugin = FAKEMIN_PLUGIN;
inline const std::string kBarePlugin = BARE_PLUGIN;

class ProgramFolder
{
public:
    // Copies `library` to plugin/<subFolder>/<name>, with the config.ini text
    // beside it when one is given.
    void AddPlugin(const std::string& subFolder, const std::string& name, const std::string& library = kFakePlugin,
                   const std::string& config = "")
    {
        const fs::path folder = m_dir.Path() / "plugin" / subFolder;
        fs::create_directories(folder);
        fs::copy_file(library, folder / name, fs::copy_options::overwrite_existing);
        if (!config.empty()) testsupport::WriteFile(folder / "config.ini", config);
    }

    void SetExtensionMap(const std::string& value)
    {
        testsupport::WriteFile(IniPath(), "[CONFIG]\nAVFILE=" + value + "\n");
    }

    std::string Folder() const { return m_dir.Folder(); }
    std::string IniPath() const { return m_dir.Folder() + "libtalvore.ini"; }
    const fs::path& Path() const { return m_dir.Path(); }

private:
    testsupport::TempDir m_dir;
};

// A manager over the folder's plug-ins, loaded.
inline std::unique_ptr<CAVFileMgr> LoadedManager(const ProgramFolder& program)
{
    auto manager = std::make_unique<CAVFileMgr>(program.Folder(), program.IniPath());
    manager->LoadPlugins();
    return manager;
}

// The core's log as far as written. Test programs run in parallel append to
// it, so tests look for lines that name their own temporary folders.
inline std::string CoreLogText()
{
    const std::string stem = CUserFolders::DataFolder() + "Log/" + GetExeName();
    return testsupport::ReadFile(stem + ".old.log") + testsupport::ReadFile(stem + ".log");
}

} // namespace coretest
