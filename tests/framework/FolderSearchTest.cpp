// The folder search of the framework, through the fake format's exports.

#include "FakeRecording.h"
#include "PluginHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using namespace fakeformat;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// One group as a search reports it, copied out of the callback so a test can compare groups after
// the search has returned; names holds file names only, so expectations do not depend on the
// temporary folder.
struct Group
{
    std::vector<std::string> names; // file names in path order
    std::vector<int> channels;
    SYSTEMTIME start;
    int durationMs;
    int alarm;
    std::string firstIOName;
};

// Callback handed to SearchFile: `user` must point at a std::vector<Group>, and each reported
// group is appended in the order the search reports it.
void __stdcall CollectGroup(const _tagRecGroup* group, void* user)
{
    // The string is built from the first I/O name's characters up to their terminating zero; the
    // names and channels are filled in by the loop below.
    Group g{{}, {}, group->start, group->durationMs, group->alarm, group->ioName.name[0]};
    for (int i = 0; i < group->count; ++i) {
        g.names.push_back(fs::path(group->path[i]).filename().string());
        g.channels.push_back(group->channel[i]);
    }
    static_cast<std::vector<Group>*>(user)->push_back(g);
}

// Callback for SearchDay: `user` must point at a std::vector<std::string>, and it collects each
// day folder's text in report order.
void __stdcall CollectDay(const _tagRecDay* day, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(day->folder);
}

// Each test gets its own host loaded from the fake plug-in and a fresh temporary folder, so
// recordings written by one test are never seen by another.
class FolderSearch : public ::testing::Test
{
protected:
    PluginHost m_host{std::string(FAKE_PLUGIN_DIR) + "/libmerrow_fake.so"};
    TempDir m_dir;

    // `relative` may name a subfolder, as the day-folder tests do with "2024-03-01/".
    void Write(const std::string& relative, const FakeRecording& recording)
    {
        WriteFile(m_dir.Path() / relative, EncodeFakeRecording(recording));
    }

    // A recording with one key picture at time 0 and the given length; a length of 0 stands for a
    // file that has no duration.
    static FakeRecording Recording(int durationMs)
    {
        FakeRecording r;
        r.durationMs = durationMs;
        r.frames.push_back({REC_FRAME_KEY_VIDEO, 0, {1, 2, 3}});
        return r;
    }

    // Every search must report success; the groups come back in the order the plug-in listed them.
    std::vector<Group> Search(const std::string& folder)
    {
        std::vector<Group> groups;
        EXPECT_EQ(m_host.SearchFile(folder.c_str(), &groups, CollectGroup), 0);
        return groups;
    }
};

} // namespace

// Only folders whose names begin with a valid date in range are listed, so "2016-05-09_x" passes,
// while unpadded, out-of-range and non-date names, and a file named like a date, do not.
TEST_F(FolderSearch, DayFoldersAreDateNamedFoldersOnly)
{
    for (const char* name : {"2016-05-07", "2016-05-09_x", "2051-01-01", "1969-12-31", "2016-5-07", "2016-13-01",
                             "2016-05-32", "ab-cd-ef", "2016-05"}) {
        fs::create_directory(m_dir.Path() / name);
    }
    WriteFile(m_dir.Path() / "2016-05-08", "a file, not a folder");
    std::vector<std::string> days;
    EXPECT_EQ(m_host.SearchDay(m_dir.Folder().c_str(), &days, CollectDay), 0);
    EXPECT_EQ(days, (std::vector<std::string>{m_dir.Folder() + "2016-05-07/", m_dir.Folder() + "2016-05-09_x/"}));

    days.clear();
    // A folder that does not exist is not an error: the search succeeds and lists no day.
    EXPECT_EQ(m_host.SearchDay((m_dir.Folder() + "missing/").c_str(), &days, CollectDay), 0);
    EXPECT_TRUE(days.empty());
}

TEST_F(FolderSearch, GroupsByTimeWithinTheTolerance)
{
    Write(FakeFileName(0, 2024, 3, 1, 10, 0, 0), Recording(60000));
    Write(FakeFileName(1, 2024, 3, 1, 10, 0, 3), Recording(60000));
    Write(FakeFileName(2, 2024, 3, 1, 10, 0, 9), Recording(60000));
    // Same channel and second twice: two groups.
    Write(FakeFileName(0, 2024, 3, 1, 11, 0, 0), Recording(1000));
    Write(FakeFileName(0, 2024, 3, 1, 11, 0, 0, true), Recording(1000));
    // Same time of day on another day: not one recording.
    Write(FakeFileName(1, 2024, 3, 2, 10, 0, 0), Recording(1000));
    // Not the format.
    WriteFile(m_dir.Path() / "FAKE_0_20240301_100000.fkr", "x");
    WriteFile(m_dir.Path() / "notes.txt", "x");

    const auto groups = Search(m_dir.Folder());
    // Five groups: the 10:00:00 and 10:00:03 files together, each 11:00:00 file alone, the other
    // day's file, and channel 2 at 9 s alone, since it is too far from 10:00:00.
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0].names, (std::vector<std::string>{FakeFileName(0, 2024, 3, 1, 10, 0, 0),
                                                         FakeFileName(1, 2024, 3, 1, 10, 0, 3)}));
    EXPECT_EQ(groups[0].channels, (std::vector<int>{0, 1}));
    EXPECT_EQ(groups[0].durationMs, 60000);
    EXPECT_EQ(groups[1].names, (std::vector<std::string>{FakeFileName(0, 2024, 3, 1, 11, 0, 0)}));
    EXPECT_EQ(groups[2].names, (std::vector<std::string>{FakeFileName(0, 2024, 3, 1, 11, 0, 0, true)}));
    EXPECT_EQ(groups[2].alarm, 1); // from the name
    EXPECT_EQ(groups[3].names, (std::vector<std::string>{FakeFileName(1, 2024, 3, 2, 10, 0, 0)}));
    EXPECT_EQ(groups[4].channels, (std::vector<int>{2}));
}

TEST_F(FolderSearch, EachChannelJoinsWithItsFirstListedFileInTheTolerance)
{
    // Channel 1 has two files within 6 s of the reference: the one listed
    // first joins, whether or not it is the nearer, and the other leads the
    // next group. 7 s apart is too far (channel 2 at 12 s).
    Write(FakeFileName(0, 2024, 3, 1, 10, 0, 5), Recording(1000));
    Write(FakeFileName(1, 2024, 3, 1, 10, 0, 0), Recording(1000));
    Write(FakeFileName(1, 2024, 3, 1, 10, 0, 6), Recording(1000));
    Write(FakeFileName(2, 2024, 3, 1, 10, 0, 11), Recording(1000));
    Write(FakeFileName(2, 2024, 3, 1, 10, 0, 12), Recording(1000));

    // The reference is channel 0 at 5 s. Channel 1's file at 0 s, 5 s away, is listed first and
    // joins; channel 2 at 11 s, 6 s away, joins; 12 s would be 7 s away. The files at 6 s and 12 s
    // form the second group.
    const auto groups = Search(m_dir.Folder());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].names, (std::vector<std::string>{FakeFileName(0, 2024, 3, 1, 10, 0, 5),
                                                         FakeFileName(1, 2024, 3, 1, 10, 0, 0),
                                                         FakeFileName(2, 2024, 3, 1, 10, 0, 11)}));
    EXPECT_EQ(groups[1].names, (std::vector<std::string>{FakeFileName(1, 2024, 3, 1, 10, 0, 6),
                                                         FakeFileName(2, 2024, 3, 1, 10, 0, 12)}));
}

TEST_F(FolderSearch, GroupTakesItsTimesFromTheFirstFileWithADuration)
{
    FakeRecording empty = Recording(0);
    FakeRecording full = Recording(5000);
    full.alarm = 1;
    // Fields in SYSTEMTIME order: year, month, weekday, day, hour, minute, second, milliseconds.
    // The group should start at 09:59:58, taken from this recording rather than from the 10:00:00
    // in the file names.
    full.start = SYSTEMTIME{2024, 3, 0, 1, 9, 59, 58, 0};
    full.flags = kFlagIONames;
    std::strcpy(full.ioName.name[0], "Door");
    full.ioName.count = 1;
    // The file without a duration comes first in channel order, so the group must look past it to
    // channel 1 for its length, alarm, start and I/O name.
    Write(FakeFileName(0, 2024, 3, 1, 10, 0, 0), empty);
    Write(FakeFileName(1, 2024, 3, 1, 10, 0, 0), full);

    const auto groups = Search(m_dir.Folder());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].durationMs, 5000);
    EXPECT_EQ(groups[0].alarm, 1);
    EXPECT_EQ(groups[0].firstIOName, "Door");
    EXPECT_EQ(groups[0].start.wSecond, 58);
    EXPECT_EQ(groups[0].start.wMinute, 59);
}

// A group runs from its earliest picture to its latest, as the player
// opens it, whichever of its files begins first or ends last.
TEST_F(FolderSearch, GroupRunsFromItsEarliestPictureToItsLatest)
{
    constexpr int64_t kT = int64_t{1709308800} * 1000000; // 2024-03-01 16:00:00 on the recorder's clock
    struct File
    {
        int second;     // of the name and the start, after 16:00:00
        int64_t beginMs; // after 16:00:00
        int durationMs;
    };
    struct Case
    {
        const char* name;
        File files[2];
        int startSecond;
        int durationMs;
    };
    // Worked example, "the second file begins first": channel 1 runs from 0 to 1000 ms and channel
    // 0 from 2000 to 3000 ms, so the group starts at second 0 and lasts 3000 ms.
    const Case cases[] = {
        {"the first file one picture before the second's", {{0, 0, 0}, {1, 1000, 2960}}, 0, 3960},
        {"the second file begins first", {{2, 2000, 1000}, {0, 0, 1000}}, 0, 3000},
        {"the first file ends first", {{0, 0, 2000}, {0, 500, 4000}}, 0, 4500},
        {"begin within the second", {{0, 300, 1000}, {0, 700, 1000}}, 0, 1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        for (int channel = 0; channel < 2; ++channel) {
            const File& file = c.files[channel];
            FakeRecording r = Recording(file.durationMs);
            // Picture times are in microseconds, so the millisecond offsets are scaled by 1000.
            r.beginPts = kT + file.beginMs * 1000;
            r.endPts = r.beginPts + int64_t{file.durationMs} * 1000;
            r.start = SYSTEMTIME{2024, 3, 5, 1, 16, 0, static_cast<WORD>(file.second), 0};
            WriteFile(folder.Path() / FakeFileName(channel, 2024, 3, 1, 16, 0, file.second), EncodeFakeRecording(r));
        }
        const auto groups = Search(folder.Folder());
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].start.wSecond, c.startSecond);
        EXPECT_EQ(groups[0].durationMs, c.durationMs);
    }
}

TEST_F(FolderSearch, UnreadableFileLeavesOnlyItsChannelOut)
{
    // Text that is not a recording, so channel 0 cannot be read; channels 1 and 2, one second
    // apart, still form a group, and the lone damaged file at 12:00 lists nothing.
    WriteFile(m_dir.Path() / FakeFileName(0, 2024, 3, 1, 10, 0, 0), "damaged");
    Write(FakeFileName(1, 2024, 3, 1, 10, 0, 0), Recording(1000));
    Write(FakeFileName(2, 2024, 3, 1, 10, 0, 1), Recording(1000));
    WriteFile(m_dir.Path() / FakeFileName(0, 2024, 3, 1, 12, 0, 0), "damaged alone");

    const auto groups = Search(m_dir.Folder());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].channels, (std::vector<int>{1, 2}));
    EXPECT_EQ(groups[0].durationMs, 1000);
}

TEST_F(FolderSearch, ListingOrderDoesNotDependOnCreationOrder)
{
    // Files are written from channel 7 down, and channel n is named at 2n seconds, so an order
    // taken from creation would reverse the listing.
    for (int channel = 7; channel >= 0; --channel) {
        Write(FakeFileName(channel, 2024, 3, 1, 10, 0, channel * 2), Recording(1000));
    }
    const auto groups = Search(m_dir.Folder());
    // Channels 0 to 3 (0 to 6 s) join the first group; channel 4 at 8 s is too far from 0 s and
    // leads the second, with 5 to 7 (10 to 14 s).
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].channels, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(groups[1].channels, (std::vector<int>{4, 5, 6, 7}));
}

TEST_F(FolderSearch, CheckFolderProbesDayFoldersAndReportsLocks)
{
    fs::create_directories(m_dir.Path() / "misc" / "deeper");
    _tagTerminalInfo terminal{};
    _tagIOName names{};
    // Result 1: the walk finds no recording, because the nested folders are not day folders.
    EXPECT_EQ(m_host.CheckFolder(m_dir.Folder().c_str(), "", 0, 0, &terminal, &names), 1);

    FakeRecording locked = Recording(1000);
    locked.flags = kFlagLocked;
    Write("2024-03-01/" + FakeFileName(0, 2024, 3, 1, 10, 0, 0), locked);
    // Result 2: the only recording found is locked.
    EXPECT_EQ(m_host.CheckFolder(m_dir.Folder().c_str(), "", 0, 0, &terminal, &names), 2);

    // The walk goes on past a locked recording and stops at one that opens.
    FakeRecording open = Recording(1000);
    open.flags = kFlagTerminal;
    std::strcpy(open.terminal.text[2], "AB-123");
    Write("2024-03-01/" + FakeFileName(1, 2024, 3, 1, 10, 0, 0), open);
    // Result 0 once a recording opens, and its terminal text is copied out.
    EXPECT_EQ(m_host.CheckFolder(m_dir.Folder().c_str(), "", 0, 0, &terminal, &names), 0);
    EXPECT_STREQ(terminal.text[2], "AB-123");
    // A folder text without its separator is completed.
    EXPECT_EQ(m_host.CheckFolder((m_dir.Folder() + "2024-03-01").c_str(), "", 0, 0, &terminal, &names), 0);
}

TEST_F(FolderSearch, WalksDoNotFollowSymbolicLinks)
{
    TempDir outside;
    WriteFile(outside.Path() / FakeFileName(0, 2024, 3, 1, 10, 0, 0), EncodeFakeRecording(Recording(1000)));
    // The day folder is a symbolic link to a folder that holds a readable recording, so following
    // it would make both checks below find something.
    fs::create_directory_symlink(outside.Path(), m_dir.Path() / "2024-03-01");
    _tagTerminalInfo terminal{};
    _tagIOName names{};
    EXPECT_EQ(m_host.CheckFolder(m_dir.Folder().c_str(), "", 0, 0, &terminal, &names), 1);
    std::vector<std::string> days;
    m_host.SearchDay(m_dir.Folder().c_str(), &days, CollectDay);
    EXPECT_TRUE(days.empty());
}

TEST_F(FolderSearch, PathsThatDoNotFitAreSkipped)
{
    const std::string deep = std::string(230, 'd') + "/";
    Write(deep + FakeFileName(0, 2024, 3, 1, 10, 0, 0), Recording(1000));
    const std::string folder = m_dir.Folder() + deep;
    // Makes sure the path really is longer than MAX_PATH allows, so the empty result cannot come
    // from a short temporary folder.
    ASSERT_GT(folder.size() + FakeFileName(0, 2024, 3, 1, 10, 0, 0).size(), static_cast<size_t>(MAX_PATH) - 1);
    EXPECT_TRUE(Search(folder).empty());
}
