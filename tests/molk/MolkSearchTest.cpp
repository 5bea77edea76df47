// The .svr plug-in's folder check, day search and grouping of channel files.

#include "MolkTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace molktest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

SvrRecording OneKeyFrame(int64_t pts, int32_t alarm = 0)
{
    SvrRecording r;
    r.frames.push_back({kSvrVideo, true, pts, {1}});
    r.frames.push_back({kSvrVideo, false, pts + 2000000, {2}});
    r.beginPts = pts;
    r.endPts = pts + 2000000;
    r.alarm = alarm;
    return r;
}

int64_t Seconds(int hour, int minute, int second)
{
    return testkit::UtcSeconds(2024, 3, 1, hour, minute, second) * 1000000;
}

void Write(const fs::path& folder, int channel, int hour, int minute, int second, int32_t alarm = 0)
{
    const SvrName name{.year = 2024, .month = 3, .day = 1, .hour = hour, .minute = minute, .second = second,
                       .channel = channel};
    WriteSvrFile(folder / SvrFileName(name), OneKeyFrame(Seconds(hour, minute, second), alarm));
}

} // namespace

TEST(MolkSearch, GroupsChannelFilesByStartTime)
{
    TempDir dir;
    const fs::path day = dir.Path() / "2024-03-01";
    fs::create_directories(day);
    Write(day, 0, 10, 10, 10);
    Write(day, 1, 10, 10, 10, 5); // an alarm recording
    Write(day, 0, 10, 20, 0);
    Write(day, 2, 10, 20, 5); // 5 s later: the tolerant pass takes it
    Write(day, 0, 11, 0, 0);
    Write(day, 1, 11, 0, 9); // 9 s later: a group of its own
    Write(day, 15, 12, 0, 0); // '@', the sixteenth channel
    // Channel character '0' and names of other formats are not listed.
    WriteSvrFile(day / "H20240301-130000_CH0.svr", OneKeyFrame(Seconds(13, 0, 0)));
    WriteFile(day / "R20240301-130000N_025_1.264", "x");

    PluginHost host(kPlugin);
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(host.SearchFile((day.string() + "/").c_str(), &groups, &CollectGroup), 0);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(GroupNames(groups[0]),
              (std::vector<std::string>{"H20240301-101010_CH1.svr", "H20240301-101010_CH2.svr"}));
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ(GroupChannels(groups[1]), (std::vector<int>{0, 2}));
    EXPECT_EQ(GroupChannels(groups[2]), (std::vector<int>{0}));
    EXPECT_EQ(GroupChannels(groups[3]), (std::vector<int>{1}));
    EXPECT_EQ(GroupChannels(groups[4]), (std::vector<int>{15}));
    EXPECT_EQ(GroupNames(groups[4]), (std::vector<std::string>{"H20240301-120000_CH@.svr"}));

    // Start and duration come from the recording; the alarm from the header
    // of the file the group takes them from (its first with a duration).
    EXPECT_EQ((std::vector<int>{groups[1].start.wHour, groups[1].start.wMinute, groups[1].start.wSecond}),
              (std::vector<int>{10, 20, 0}));
    EXPECT_EQ(int{groups[0].durationMs}, 2000);
    EXPECT_EQ(int{groups[0].alarm}, 0);
    std::vector<_tagRecGroup> alarmOnly;
    fs::remove(day / "H20240301-101010_CH1.svr");
    ASSERT_EQ(host.SearchFile((day.string() + "/").c_str(), &alarmOnly, &CollectGroup), 0);
    EXPECT_EQ(int{alarmOnly[0].alarm}, 1);
}

TEST(MolkSearch, DaysAndFolderCheck)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "2024-03-01");
    fs::create_directories(dir.Path() / "2024-03-02");
    fs::create_directories(dir.Path() / "notes");
    PluginHost host(kPlugin);
    _tagTerminalInfo terminal{};
    _tagIOName names{};
    // Day folders without recordings of the format.
    EXPECT_EQ(host.CheckFolder(dir.Folder().c_str(), nullptr, 0, 0, &terminal, &names), 1);

    // A file the format does not open comes first in the listing; the walk goes on.
    WriteFile(dir.Path() / "2024-03-02" / "H20240302-080000_CH1.svr", "not a recording");
    Write(dir.Path() / "2024-03-02", 1, 9, 0, 0);
    EXPECT_EQ(host.CheckFolder(dir.Folder().c_str(), nullptr, 0, 0, &terminal, &names), 0);

    std::vector<std::string> days;
    ASSERT_EQ(host.SearchDay(dir.Folder().c_str(), &days, [](const _tagRecDay* day, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(day->folder);
    }),
              0);
    EXPECT_EQ(days, (std::vector<std::string>{dir.Folder() + "2024-03-01/", dir.Folder() + "2024-03-02/"}));
}
