// zorvane-playclient from bin/, beside the core and its plug-in folders,
// on a demo folder: it finds the plug-in, searches, plays and captures, and
// says what it could not read.

#include "DaxDemo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void ExpectLines(const testsupport::ChildResult& run, std::initializer_list<std::string> lines)
{
    for (const std::string& line : lines)
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

} // namespace

TEST(PlayClient, PlaysTheFirstGroupOfADemoFolderAndCapturesEveryChannel)
{
    testsupport::TempDir demo, captures;
    const auto written = daxfixture::WriteDemoFolder(
        demo.Path(), {.days = 1, .recordingsPerDay = 2, .seconds = 1, .channels = 2, .width = 96, .height = 64});
    // It plays on the real clock, which passes over pictures a busy machine
    // decodes too late (every picture is the group play tests' to check).
    const testsupport::ChildResult run = testsupport::RunChild({PLAY_CLIENT, demo.Folder(), "3", captures.Folder()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectLines(run, {"read by libmerrow_dax.so", "days: 1", "groups: 2, events: 0", "open: 2 channel(s)",
                      "(to the end)", "channel 2: 96x64, ", "GPS points received: 0",
                      "damaged ranges skipped: 0"});
    const std::string stem = written[0].path.stem().string().substr(1, 15); // "20240301-090000"
    EXPECT_EQ(Names(captures.Path()), (std::set<std::string>{stem + "-channel1.jpg", stem + "-channel2.jpg"}))
        << run.output;

    // A second run keeps the first run's captures and adds its own.
    const std::string first = testsupport::ReadFile(captures.Path() / (stem + "-channel1.jpg"));
    const testsupport::ChildResult second =
        testsupport::RunChild({PLAY_CLIENT, demo.Folder(), "1", captures.Folder()});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(Names(captures.Path()),
              (std::set<std::string>{stem + "-channel1.jpg", stem + "-channel2.jpg", stem + "-channel1-2.jpg",
                                     stem + "-channel2-2.jpg"}))
        << second.output;
    EXPECT_EQ(testsupport::ReadFile(captures.Path() / (stem + "-channel1.jpg")), first);

    EXPECT_EQ(testsupport::RunChild({PLAY_CLIENT, captures.Folder()}).exitCode, 2) << "nothing to play";
    EXPECT_EQ(testsupport::RunChild({PLAY_CLIENT}).exitCode, 1);
}

// The play time is a whole number of seconds, read strictly.
TEST(PlayClient, RefusesPlayTimesThatAreNotWholeSeconds)
{
    testsupport::TempDir demo;
    for (const char* seconds : {"2xyz", "4294967297", "0", "", "-1", " 5", "86401"}) {
        EXPECT_EQ(testsupport::RunChild({PLAY_CLIENT, demo.Folder(), seconds}).exitCode, 1) << seconds;
    }
}

// A damaged recording plays on past the damage, and the client says what
// it passed over; a file the search left out and a folder it cannot read
// are named with the reason.
TEST(PlayClient, SaysWhatItCouldNotRead)
{
    testsupport::TempDir demo, captures;
    const auto written = daxfixture::WriteDemoFolder(
        demo.Path(), {.days = 1, .recordingsPerDay = 1, .seconds = 2, .channels = 1, .width = 96, .height = 64});
    // Channel 0's twentieth picture gets a head no reader knows.
    std::string bytes = testsupport::ReadFile(written[0].path);
    int pictures = 0;
    size_t entry = 0;
    for (; pictures < 20; ++entry) {
        if (bytes.compare(4096 + 32 * entry, 4, "p..p") == 0) ++pictures;
    }
    const size_t at = 4096 + 32 * (entry - 1) + 16;
    const uint32_t head = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                          static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    bytes.replace(head, 4, "zzzz");
    testsupport::WriteFile(written[0].path, bytes);
    const fs::path pipe = written[0].path.parent_path() / "R20240301-230000N_025_1.264";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    const testsupport::ChildResult run = testsupport::RunChild({PLAY_CLIENT, demo.Folder(), "4", captures.Folder()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectLines(run, {"(to the end)", "channel 1: 96x64, 49 pictures decoded", "damaged ranges skipped: 1",
                      "damaged data in " + written[0].path.string() + " at offset " + std::to_string(head),
                      pipe.string() + ": not listed: it cannot be read: not a regular file"});

    const testsupport::ChildResult missing = testsupport::RunChild({PLAY_CLIENT, demo.Folder() + "missing"});
    EXPECT_EQ(missing.exitCode, 2);
    ExpectLines(missing, {"missing/: cannot be read: No such file or directory"});
}
