// The device-typed .h264 plug-in's grouping of channel files: start times
// up to 10 s apart, at most 8 files a group; alarm from the names.

#include "NirkTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace nirktest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The start time goes both into the name and into the file's header. The search is expected to
// take the start from the header.
void Write(const fs::path& folder, int channel, int hour, int minute, int second, char alarm = '0')
{
    NirkRecording recording = TickRecording(5);
    recording.hour = hour;
    recording.minute = minute;
    recording.second = second;
    WriteNirkFile(folder / NirkFileName({.channel = channel, .hour = hour, .minute = minute, .second = second,
                                         .alarm = alarm}),
                  recording);
}

std::vector<_tagRecGroup> Search(const fs::path& folder)
{
    PluginHost host(kPlugin);
    std::vector<_tagRecGroup> groups;
    // The folder is passed with a trailing '/'. CollectGroup appends each group it is given to
    // `groups`.
    EXPECT_EQ(host.SearchFile((folder.string() + "/").c_str(), &groups, &CollectGroup), 0);
    return groups;
}

} // namespace

TEST(NirkSearch, StartsUpToTenSecondsApartGroupTogether)
{
    TempDir dir;
    Write(dir.Path(), 0, 10, 0, 0);
    Write(dir.Path(), 1, 10, 0, 9); // 9 s later
    Write(dir.Path(), 0, 11, 0, 0);
    Write(dir.Path(), 1, 11, 0, 11); // 11 s later: a group of its own
    Write(dir.Path(), 0, 12, 0, 5);
    Write(dir.Path(), 2, 11, 59, 55, 'A'); // 10 s earlier, an alarm recording
    Write(dir.Path(), -1, 13, 0, 0);       // channel character '0': no channel
    WriteFile(dir.Path() / "CAM-C1-140000-000000-000y00.txt", "x"); // not the search's pattern

    // Four groups are expected. 10:00:00 joins 10:00:09. 11:00:00 stands alone, since 11:00:11 is
    // 11 s later. 11:59:55 joins 12:00:05 across the hour. 11:00:11 also stands alone. The file
    // without a channel and the .txt file join none.
    const std::vector<_tagRecGroup> groups = Search(dir.Path());
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ((std::vector<int>{groups[0].start.wYear, groups[0].start.wHour, groups[0].start.wSecond}),
              (std::vector<int>{2024, 10, 0}))
        << "the start comes from the file's header";
    EXPECT_EQ(GroupChannels(groups[1]), (std::vector<int>{0}));
    EXPECT_EQ(GroupChannels(groups[2]), (std::vector<int>{0, 2}));
    EXPECT_EQ(GroupNames(groups[2])[1], "CAM-C3-115955-000000-000yA0.h264");
    EXPECT_EQ(int{groups[2].alarm}, 0) << "taken from the group's first file";
    EXPECT_EQ(GroupChannels(groups[3]), (std::vector<int>{1}));
    // Four IO names are reported for a group, as for a single opened file.
    EXPECT_EQ(int{groups[0].ioName.count}, 4);
}

TEST(NirkSearch, TwelveChannelsStartingTogetherMakeGroupsOfEightAndFour)
{
    TempDir dir;
    // Channel 8's name alone carries alarm '1', so the second group's alarm shows it comes from
    // that group's first file.
    for (int channel = 0; channel < 12; ++channel) Write(dir.Path(), channel, 10, 0, 0, channel == 8 ? '1' : '0');
    const std::vector<_tagRecGroup> groups = Search(dir.Path());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(GroupChannels(groups[1]), (std::vector<int>{8, 9, 10, 11}));
    EXPECT_EQ(int{groups[1].alarm}, 1) << "the alarm character of its first file";
}
