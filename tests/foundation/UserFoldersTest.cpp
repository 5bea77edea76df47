/*
 * Checks that the user-folder helpers take the config and data folders from the XDG variables or
 * from HOME, create the folders of the paths they hand out, read the user's copy of a file before
 * the program's, and refuse folders or links that another user could control. ScopedEnv changes
 * environment variables for one scope, and TempDir gives each test a fresh root. Cases that need
 * root are skipped or guarded by geteuid. The no-home case runs in a forked child so that dropping
 * the user id leaves the test process as it was.
 */
#include "LogFile2.h"
#include "ModulePath.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets a variable for a scope and on destruction restores the earlier value, or removes the
// variable if it had none. Nested instances on one name unwind in reverse order, as destructors
// do.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv, because the pointer getenv returns may not stay
        // valid once the variable changes.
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
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(UserFolders, FollowTheXdgVariables)
{
    testsupport::TempDir dir;
    ScopedEnv home("HOME", dir.Path().string());
    {
        // One value ends in a slash and one does not, and both must give a single slash before the
        // program's folder.
        ScopedEnv config("XDG_CONFIG_HOME", dir.Folder() + "cfg/");
        ScopedEnv data("XDG_DATA_HOME", dir.Folder() + "data");
        EXPECT_EQ(CUserFolders::ConfigFolder(), dir.Folder() + "cfg/ZorvanePlayer/");
        EXPECT_EQ(CUserFolders::DataFolder(), dir.Folder() + "data/ZorvanePlayer/");
        char appData[MAX_PATH];
        ASSERT_TRUE(GetAppDataFolder(appData));
        // The application data folder is the config base with its trailing slash dropped.
        EXPECT_EQ(std::string(appData), dir.Folder() + "cfg");
    }
    // Relative values are not XDG folders.
    ScopedEnv config("XDG_CONFIG_HOME", "relative");
    ScopedEnv data("XDG_DATA_HOME", "");
    // An empty or relative value falls back to HOME/.config and HOME/.local/share, with HOME here
    // the temp folder.
    EXPECT_EQ(CUserFolders::ConfigFolder(), dir.Folder() + ".config/ZorvanePlayer/");
    EXPECT_EQ(CUserFolders::DataFolder(), dir.Folder() + ".local/share/ZorvanePlayer/");
}

TEST(UserFolders, WritePathsHaveTheirFoldersAndReadsPreferTheUserCopy)
{
    testsupport::TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Folder() + "cfg");
    ScopedEnv data("XDG_DATA_HOME", dir.Folder() + "data");

    // DataPath creates the folders above the file, here Log, but not the file itself.
    const std::string log = CUserFolders::DataPath("Log/player.log");
    EXPECT_EQ(log, dir.Folder() + "data/ZorvanePlayer/Log/player.log");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "data/ZorvanePlayer/Log"));

    const std::string program = dir.Folder() + "program/";
    // Until the user's copy exists the program folder's path is returned; once ConfigPath's file
    // is written it wins.
    EXPECT_EQ(CUserFolders::ReadablePath(program, "Player.ini"), program + "Player.ini");
    testsupport::WriteFile(CUserFolders::ConfigPath("Player.ini"), "[CONFIG]\n");
    EXPECT_EQ(CUserFolders::ReadablePath(program, "Player.ini"), dir.Folder() + "cfg/ZorvanePlayer/Player.ini");

    // A file where a folder should be cannot be made into one.
    testsupport::WriteFile(dir.Path() / "data/ZorvanePlayer/Blocked", "x");
    // An empty string is how a path that cannot be made is reported.
    EXPECT_EQ(CUserFolders::DataPath("Blocked/file"), "");
}

namespace {

// What another local user could leave where the program keeps its files.
struct Hostile
{
    const char* name;
    bool needsRoot; // giving a folder to another user takes root
    // Lays out the hostile folders under data; the link cases point into victim.
    std::function<void(const std::filesystem::path& data, const std::filesystem::path& victim)> plant;
};

constexpr uid_t kOtherUser = 65534;

} // namespace

TEST(UserFolders, HostileFoldersAndLinksAreRefusedAndNothingIsWrittenThroughThem)
{
    namespace fs = std::filesystem;
    const Hostile cases[] = {
        {"the program's folder open to everyone", false,
         [](const fs::path& data, const fs::path&) {
             fs::create_directories(data / "ZorvanePlayer");
             chmod((data / "ZorvanePlayer").c_str(), 0777);
         }},
        {"the log folder a link to another folder", false,
         [](const fs::path& data, const fs::path& victim) {
             fs::create_directories(data / "ZorvanePlayer");
             fs::create_directory_symlink(victim, data / "ZorvanePlayer" / "Log");
         }},
        {"the program's folder a link", false,
         [](const fs::path& data, const fs::path& victim) {
             fs::create_directories(data);
             fs::create_directory_symlink(victim, data / "ZorvanePlayer");
         }},
        {"the program's folder another user's", true,
         [](const fs::path& data, const fs::path&) {
             fs::create_directories(data / "ZorvanePlayer");
             ASSERT_EQ(chown((data / "ZorvanePlayer").c_str(), kOtherUser, kOtherUser), 0);
         }},
        {"the data base another user's", true,
         [](const fs::path& data, const fs::path&) {
             fs::create_directories(data);
             ASSERT_EQ(chown(data.c_str(), kOtherUser, kOtherUser), 0);
         }},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that need root are skipped without a message when not running as root.
        if (c.needsRoot && geteuid() != 0) continue;
        testsupport::TempDir dir;
        const fs::path data = dir.Path() / "data";
        const fs::path victim = dir.Path() / "victim";
        fs::create_directories(victim);
        ScopedEnv xdg("XDG_DATA_HOME", data.string());
        c.plant(data, victim);

        std::string problem;
        EXPECT_EQ(CUserFolders::DataPath("Log/player.log", &problem), "");
        // A refusal also fills in the problem text.
        EXPECT_FALSE(problem.empty());
        CLogFile2 log(nullptr);
        log.WriteStrInfoEx(1, "a line");
        // The log writer must not write through the planted layout either, so victim stays empty.
        EXPECT_TRUE(fs::is_empty(victim));
    }
}

// A shared folder with the sticky bit (as /tmp) may hold the user's home,
// but only what the user made there is used.
TEST(UserFolders, SharedStickyFoldersHoldOnlyTheUsersOwn)
{
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const fs::path shared = dir.Path() / "shared";
    fs::create_directory(shared);
    // World-writable with the sticky bit.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ScopedEnv home("HOME", shared.string());
    ScopedEnv xdg("XDG_DATA_HOME", "");

    const std::string log = CUserFolders::DataPath("Log/player.log");
    EXPECT_EQ(log, shared.string() + "/.local/share/ZorvanePlayer/Log/player.log");
    struct stat info{};
    ASSERT_EQ(stat((shared / ".local").c_str(), &info), 0);
    // The folders made under a shared parent are private to the user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    if (geteuid() == 0) {
        // As root, .local is remade and given to another user, which must be refused even under
        // the sticky bit.
        fs::remove_all(shared / ".local");
        fs::create_directory(shared / ".local");
        ASSERT_EQ(chown((shared / ".local").c_str(), kOtherUser, kOtherUser), 0);
        EXPECT_EQ(CUserFolders::DataPath("Log/player.log"), "");
    }
    // Shared without the sticky bit, anyone could swap what lies in it.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    EXPECT_EQ(CUserFolders::DataPath("Log/player.log"), "");
}

// Without HOME and without a passwd entry there is no user folder at all:
// nothing is written, and never into a shared folder instead.
TEST(UserFolders, NoHomeMeansNoFolders)
{
    // Forking keeps setgid and setuid to the child.
    if (geteuid() != 0) GTEST_SKIP() << "taking a user id without a passwd entry needs root";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        // Exit code 10 tells a failed drop of the ids apart from a wrong answer (1).
        if (setgid(54321) != 0 || setuid(54321) != 0) _exit(10);
        std::string problem;
        const bool none = CUserFolders::DataFolder().empty() && CUserFolders::ConfigFolder().empty() &&
                          CUserFolders::DataPath("Log/x", &problem).empty() &&
                          problem.find("no home") != std::string::npos;
        // _exit ends the child without running the exit handlers it shares with the parent.
        _exit(none ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must end by exiting, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
