/*
 * Tests the named single-instance lock: one holder per name within a process and across processes,
 * where and with what rights the lock file is made, refusal of a planted link, release when the
 * holder is killed, no passing of the lock to programs the holder starts, and separation between
 * users. SetUp clears XDG_RUNTIME_DIR before every test, so locks go to the data folder's lock/
 * subfolder unless a test sets the variable again. LockPath builds the file a lock is expected in.
 * TryInChild asks the probe program, in a separate process, whether it can take a name; the probe
 * answers "taken" or "refused".
 */
#include "SingleInstance.h"

#include "HttpText.h"
#include "ProbeSupport.h"
#include "ProcessUtil.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using probe::UniqueName;
using probe::WaitForFile;

// Without a runtime folder the locks live in the data folder; the started
// probes inherit the same environment.
class SingleInstance : public ::testing::Test
{
protected:
    // Runs before every test, so the runtime folder that TheLockIsAPrivateFileInTheUsersFolder
    // sets, and never restores, cannot carry into the next test.
    void SetUp() override { unsetenv("XDG_RUNTIME_DIR"); }

    // The folder must end in a slash, since nothing is put between it and the encoded name.
    static std::string LockPath(const std::string& folder, const std::string& name)
    {
        return folder + UrlEncode(name) + ".lock";
    }

    // A separate process is needed to see how other processes fare, since a create in this process
    // reflects this process's own holds; the probe's standard output is returned as the answer.
    static std::string TryInChild(const std::string& name)
    {
        return testsupport::RunChild({PROBE_PROGRAM, "try", name}).output;
    }
};

// Within one process a second create of a held name returns null, a different name is independent,
// and closing frees the name for the next create. Close accepts null, and a null, empty or
// 300-character name is refused with null rather than shortened.
TEST_F(SingleInstance, OneHolderPerNameAlsoWithinAProcess)
{
    const std::string name = UniqueName("zv-once");
    const HANDLE first = CreateSingleInstanceMutex(name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CreateSingleInstanceMutex(name.c_str()), nullptr);
    const HANDLE other = CreateSingleInstanceMutex((name + "-other").c_str());
    EXPECT_NE(other, nullptr);
    CloseSingleInstanceMutex(first);
    const HANDLE again = CreateSingleInstanceMutex(name.c_str());
    EXPECT_NE(again, nullptr);
    CloseSingleInstanceMutex(again);
    CloseSingleInstanceMutex(other);
    CloseSingleInstanceMutex(nullptr);

    EXPECT_EQ(CreateSingleInstanceMutex(nullptr), nullptr);
    EXPECT_EQ(CreateSingleInstanceMutex(""), nullptr);
    EXPECT_EQ(CreateSingleInstanceMutex(std::string(300, 'n').c_str()), nullptr);
}

// The lock is a regular file, owned by the effective user with mode 0600, in a lock/ folder that
// group and others cannot write. The ../ in the name must not make an up folder beside lock/.
TEST_F(SingleInstance, TheLockIsAPrivateFileInTheUsersFolder)
{
    const std::string dataLocks = CUserFolders::DataFolder() + "lock/";
    const std::string name = UniqueName("../up/Global\\zv");
    const HANDLE lock = CreateSingleInstanceMutex(name.c_str());
    ASSERT_NE(lock, nullptr);
    struct stat file
    {
    };
    struct stat folder
    {
    };
    // lstat rather than stat, so a symbolic link at the path shows as a link and fails S_ISREG.
    ASSERT_EQ(lstat(LockPath(dataLocks, name).c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(file.st_uid, geteuid());
    ASSERT_EQ(stat(dataLocks.c_str(), &folder), 0);
    // 022 masks the group and other write bits; both must be clear.
    EXPECT_EQ(folder.st_mode & 022, 0u);
    EXPECT_FALSE(std::filesystem::exists(CUserFolders::DataFolder() + "up"));
    CloseSingleInstanceMutex(lock);

    // The user's runtime folder comes first.
    testsupport::TempDir runtime;
    // The third argument 1 overwrites any value; from here the lock is looked for in the program's
    // folder under the runtime folder, not in the data folder.
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const HANDLE inRuntime = CreateSingleInstanceMutex(name.c_str());
    EXPECT_NE(inRuntime, nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(LockPath(runtime.Folder() + "ZorvanePlayer/", name)));
    CloseSingleInstanceMutex(inRuntime);
}

// A symbolic link at the lock path, pointing at a file that does not exist, makes the create fail,
// and nothing is created through the link.
TEST_F(SingleInstance, APlantedLinkIsNotFollowed)
{
    testsupport::TempDir dir;
    const std::string name = UniqueName("zv-link");
    const std::string target = dir.Folder() + "target";
    std::filesystem::create_directories(CUserFolders::DataFolder() + "lock/");
    const std::string path = LockPath(CUserFolders::DataFolder() + "lock/", name);
    // create_symlink throws if the path exists, so a lock file left from an earlier run is removed
    // first.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    EXPECT_EQ(CreateSingleInstanceMutex(name.c_str()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(target));
    std::filesystem::remove(path);
}

// A holder started through RunProgram with the probe's hold command blocks both this process and a
// third one. Killing it frees the name with no close.
TEST_F(SingleInstance, ASecondProcessIsRefusedUntilTheFirstEnds)
{
    testsupport::TempDir dir;
    const std::string name = UniqueName("zv-two");
    const std::string ready = dir.Folder() + "ready";
    ASSERT_TRUE(RunProgram(PROBE_PROGRAM, ("probe hold " + name + " " + ready).c_str()));
    const std::string state = WaitForFile(ready);
    // The ready file's text starts with "taken " and carries what probe::ReadyPid reads as the
    // holder's process id.
    ASSERT_EQ(state.substr(0, 6), "taken ");

    EXPECT_EQ(CreateSingleInstanceMutex(name.c_str()), nullptr);
    EXPECT_EQ(TryInChild(name), "refused\n");

    // Ended without a chance to clean up: the lock goes with the process.
    EXPECT_TRUE(KillProcess(probe::ReadyPid(state)));
    HANDLE mine = nullptr;
    // WaitUntil retries the create until it succeeds, so the test does not depend on how soon the
    // killed holder is gone; the lambda keeps the handle so it can be closed.
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return (mine = CreateSingleInstanceMutex(name.c_str())) != nullptr; }));
    // Now this process holds the name, so the child is refused until the close.
    EXPECT_EQ(TryInChild(name), "refused\n");
    CloseSingleInstanceMutex(mine);
    EXPECT_EQ(TryInChild(name), "taken\n");
}

// A program started while the lock is held must not inherit it. After the holder closes, the child
// probe is still running, yet a third process can take the name.
TEST_F(SingleInstance, ProgramsStartedByTheHolderDoNotKeepTheLock)
{
    testsupport::TempDir dir;
    const std::string name = UniqueName("zv-inherit");
    const std::string ready = dir.Folder() + "ready";
    const HANDLE mine = CreateSingleInstanceMutex(name.c_str());
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(RunProgram(PROBE_PROGRAM, ("probe sleep " + ready).c_str()));
    // Waiting for the ready file makes sure the sleeping probe is running before the close.
    const DWORD child = probe::ReadyPid(WaitForFile(ready));
    CloseSingleInstanceMutex(mine);
    EXPECT_EQ(TryInChild(name), "taken\n");
    EXPECT_TRUE(KillProcess(child));
}

// Only root can run this, since the probe's as-user command acts as uid kOther. The other user
// holding the name in its own data folder leaves this user's name free. When it is pointed at this
// user's folders with the "-" argument, it is refused, and the name is still free for this user
// afterwards.
TEST_F(SingleInstance, AnotherUserCanNeitherTakeNorBlockTheName)
{
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    constexpr uid_t kOther = 65534;
    testsupport::TempDir dir;
    const std::string shared = dir.Folder() + "shared/";
    const std::string otherData = dir.Folder() + "other-data";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(otherData);
    // The temporary folder is opened to others with 0755 and shared is made writable by all with
    // 0777, so the other user can reach shared and write its ready file there. otherData is handed
    // to the other user to hold its locks.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(chown(otherData.c_str(), kOther, kOther), 0);
    const std::string name = UniqueName("zv-users");
    const std::string uid = std::to_string(kOther);

    // The other user holds the name in its own folders: ours stays free.
    const std::string ready = shared + "ready";
    ASSERT_TRUE(RunProgram(
        PROBE_PROGRAM, ("probe as-user " + uid + " " + otherData + " hold " + name + " " + ready).c_str()));
    const std::string state = WaitForFile(ready);
    EXPECT_EQ(state.substr(0, 6), "taken ");
    const HANDLE mine = CreateSingleInstanceMutex(name.c_str());
    EXPECT_NE(mine, nullptr);
    CloseSingleInstanceMutex(mine);
    EXPECT_TRUE(KillProcess(probe::ReadyPid(state)));

    // Pointed at our folders, the other user cannot take our name.
    EXPECT_EQ(testsupport::RunChild({PROBE_PROGRAM, "as-user", uid, "-", "try", name}).output, "refused\n");
    const HANDLE after = CreateSingleInstanceMutex(name.c_str());
    EXPECT_NE(after, nullptr);
    CloseSingleInstanceMutex(after);
}

} // namespace
