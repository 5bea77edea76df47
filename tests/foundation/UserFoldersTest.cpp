#include "ModulePath.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(UserFolders, FollowTheXdgVariables)
{
    testsupport::TempDir dir;
    ScopedEnv home("HOME", dir.Path().string());
    {
        ScopedEnv config("XDG_CONFIG_HOME", dir.Folder() + "cfg/");
        ScopedEnv data("XDG_DATA_HOME", dir.Folder() + "data");
        EXPECT_EQ(CUserFolders::ConfigFolder(), dir.Folder() + "cfg/ZorvanePlayer/");
        EXPECT_EQ(CUserFolders::DataFolder(), dir.Folder() + "data/ZorvanePlayer/");
        char appData[MAX_PATH];
        ASSERT_TRUE(GetAppDataFolder(appData));
        EXPECT_EQ(std::string(appData), dir.Folder() + "cfg");
    }
    // Relative values are not XDG folders.
    ScopedEnv config("XDG_CONFIG_HOME", "relative");
    ScopedEnv data("XDG_DATA_HOME", "");
    EXPECT_EQ(CUserFolders::ConfigFolder(), dir.Folder() + ".config/ZorvanePlayer/");
    EXPECT_EQ(CUserFolders::DataFolder(), dir.Folder() + ".local/share/ZorvanePlayer/");
}

TEST(UserFolders, WritePathsHaveTheirFoldersAndReadsPreferTheUserCopy)
{
    testsupport::TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Folder() + "cfg");
    ScopedEnv data("XDG_DATA_HOME", dir.Folder() + "data");

    const std::string log = CUserFolders::DataPath("Log/player.log");
    EXPECT_EQ(log, dir.Folder() + "data/ZorvanePlayer/Log/player.log");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "data/ZorvanePlayer/Log"));

    const std::string program = dir.Folder() + "program/";
    EXPECT_EQ(CUserFolders::ReadablePath(program, "Player.ini"), program + "Player.ini");
    testsupport::WriteFile(CUserFolders::ConfigPath("Player.ini"), "[CONFIG]\n");
    EXPECT_EQ(CUserFolders::ReadablePath(program, "Player.ini"), dir.Folder() + "cfg/ZorvanePlayer/Player.ini");

    // A file where a folder should be cannot be made into one.
    testsupport::WriteFile(dir.Path() / "data/ZorvanePlayer/Blocked", "x");
    EXPECT_EQ(CUserFolders::DataPath("Blocked/file"), "");
}
