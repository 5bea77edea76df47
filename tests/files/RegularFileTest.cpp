// Creating, continuing and replacing output files: never through a link and
// never over another file; reading opens that never block.

#include "RegularFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Fails the test if WriteAllBytes cannot write all of text to fd.
void Write(int fd, const std::string& text)
{
    ASSERT_TRUE(WriteAllBytes(fd, text.data(), text.size()));
}

// Sorted names in a folder, used to show that no temporary file is left next to the target.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(OutputFile, NewFilesNeverTakeAnotherFileNorFollowALink)
{
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& path, const fs::path& victim)> prepare;
        bool created;
    };
    // Each case sets up what is at the path before the open. Only an absent name, or a file
    // CreateOutputFile made itself, may be opened. A user's file, a link that is dangling or not,
    // or a folder must give EEXIST and stay.
    const Case cases[] = {
        {"nothing there", [](const fs::path&, const fs::path&) {}, true},
        {"a name this process reserved for it",
         [](const fs::path& path, const fs::path&) { CreateOutputFile(path.c_str(), O_WRONLY); }, true},
        // Taken, a failed write would remove the user's file.
        {"an empty file of the user's", [](const fs::path& path, const fs::path&) { WriteFile(path, ""); }, false},
        {"a file with data", [](const fs::path& path, const fs::path&) { WriteFile(path, "earlier"); }, false},
        {"a link to a file", [](const fs::path& path, const fs::path& victim) { fs::create_symlink(victim, path); },
         false},
        {"a link to nothing yet",
         [](const fs::path& path, const fs::path& victim) { fs::create_symlink(victim.string() + ".new", path); },
         false},
        {"a folder", [](const fs::path& path, const fs::path&) { fs::create_directory(path); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir.Path() / "capture.jpg";
        const fs::path victim = dir.Path() / "victim";
        WriteFile(victim, "keep");
        // No link may be followed: the victim must still read "keep", and no victim.new may appear
        // through the dangling link.
        c.prepare(path, victim);
        CFileDescriptor file = CreateOutputFile(path.c_str(), O_WRONLY);
        EXPECT_EQ(file.IsOpen(), c.created);
        if (file.IsOpen()) {
            Write(file.Get(), "picture");
            file.Close();
            EXPECT_EQ(ReadFile(path), "picture");
        } else {
            EXPECT_EQ(errno, EEXIST);
            // symlink_status is used so that a dangling link still counts as present.
            EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
        }
        EXPECT_EQ(ReadFile(victim), "keep");
        EXPECT_FALSE(fs::exists(victim.string() + ".new"));
    }
}

TEST(OutputFile, AppendingContinuesOwnFilesOnlyAndNeverBlocks)
{
    TempDir dir;
    const fs::path log = dir.Path() / "player.log";
    // Opening twice shows that the second open continues at the end instead of truncating.
    for (const char* line : {"one\n", "two\n"}) {
        CFileDescriptor file = OpenAppendFile(log.c_str());
        ASSERT_TRUE(file.IsOpen());
        Write(file.Get(), line);
    }
    EXPECT_EQ(ReadFile(log), "one\ntwo\n");
    // A newly created log gets owner read and write only.
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const fs::path victim = dir.Path() / "victim";
    WriteFile(victim, "keep");
    fs::create_symlink(victim, dir.Path() / "linked.log");
    // A link is refused with ELOOP, and its target is left untouched.
    EXPECT_FALSE(OpenAppendFile((dir.Path() / "linked.log").c_str()).IsOpen());
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(ReadFile(victim), "keep");

    const fs::path pipe = dir.Path() / "pipe.log";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened on another thread under a time limit, so an open that waited on the pipe fails the
    // test instead of hanging; the pipe must be refused.
    auto opened = std::async(std::launch::async, [&] { return OpenAppendFile(pipe.c_str()).IsOpen(); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(opened.get());
}

TEST(OutputFile, ReplacementIsWholeOrNothing)
{
    TempDir dir;
    const fs::path path = dir.Path() / "Player.ini";
    WriteFile(path, "old");
    // Group read is added so the test can check that Commit keeps the old file's permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        CReplacementFile file;
        // Writes go to a temporary file, and the target changes only on Commit.
        ASSERT_TRUE(file.Open(path.string()));
        Write(file.Get(), "half");
        // Dropped without Commit: the old file stays, no temporary remains.
    }
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"Player.ini"});
    {
        CReplacementFile file;
        ASSERT_TRUE(file.Open(path.string()));
        Write(file.Get(), "new");
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"Player.ini"});

    // A link is replaced itself; its target is not written.
    const fs::path victim = dir.Path() / "victim";
    WriteFile(victim, "keep");
    const fs::path linked = dir.Path() / "linked.ini";
    fs::create_symlink(victim, linked);
    {
        CReplacementFile file;
        ASSERT_TRUE(file.Open(linked.string()));
        Write(file.Get(), "mine");
        ASSERT_TRUE(file.Commit());
    }
    // After Commit the link itself is gone, replaced by a regular file that holds the new data.
    EXPECT_FALSE(fs::is_symlink(linked));
    EXPECT_EQ(ReadFile(linked), "mine");
    EXPECT_EQ(ReadFile(victim), "keep");

    // What is not a file is never replaced.
    const fs::path pipe = dir.Path() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CReplacementFile onPipe;
    // Open refuses a FIFO and leaves it in place.
    EXPECT_FALSE(onPipe.Open(pipe.string()));
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST(OutputFile, RenamingNeverReplaces)
{
    TempDir dir;
    WriteFile(dir.Path() / "a", "a");
    WriteFile(dir.Path() / "b", "b");
    // An existing destination makes the rename fail with EEXIST and keeps both files; a free name
    // succeeds, and the source name disappears.
    EXPECT_FALSE(RenameNoReplace((dir.Path() / "a").c_str(), (dir.Path() / "b").c_str()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(dir.Path() / "b"), "b");
    EXPECT_TRUE(RenameNoReplace((dir.Path() / "a").c_str(), (dir.Path() / "c").c_str()));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"b", "c"}));
}
