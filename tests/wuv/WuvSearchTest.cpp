// Recognising and searching Wuv recordings: the name rules, the channels a
// file offers, the groups and their alarms, the folder check, and that a
// file the plug-in cannot read is left out.

#include "TestSupport.h"
#include "WuvTestSupport.h"

#include <gtest/gtest.h>

using namespace wuvtest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A second's recording with one key frame on each channel of the mask.
WuvRecording KeyFrames(uint32_t channels, int second = 0)
{
    // Builds one key frame per set bit of channels, all at the same recorder time; a mask of
    // 0b1011 gives packets for channels 0, 1 and 3.
    WuvRecording r;
    // Only bits 0 to 15 are looked at, so any higher bit of the mask adds no packet.
    for (int channel = 0; channel < 16; ++channel) {
        if (channels & (1u << channel))
            r.packets.push_back(
                {WuvType::Key, static_cast<uint8_t>(channel), 0, RecorderMicros(10, 0, second), {1}});
    }
    return r;
}

// Gathers every group the plug-in hands to CollectGroup; a nonzero search result fails the test,
// but the groups found so far are still returned.
std::vector<_tagRecGroup> Search(PluginHost& host, const std::string& folder)
{
    std::vector<_tagRecGroup> groups;
    EXPECT_EQ(host.SearchFile(folder.c_str(), &groups, &CollectGroup), 0);
    return groups;
}

} // namespace

TEST(WuvSearch, FileNamesFollowTheRecordersRule)
{
    PluginHost host(kPlugin);
    const struct
    {
        const char* path;
        int result;
    } cases[] = {
        {"/cards/2019-06-03/R20190603-110718-0000-0.264", 0},
        {"R20190603-110718-0000-0.264", 0},
        {"C:\\cards\\R20190603-110718.264", 1}, // a backslash is a character of the name, not a separator
        {"/cards\\2019/R20190603-110718.264", 0},
        {"/cards/R1234567.264", 0},             // 11 characters
        {"/cards/R123.264", 1},
        {"/cards/X20190603-110718.264", 1},
        {"/cards/R20190603-110718.H264", 1},
        {"/cards/R20190603-110718.264x", 1},
        {"/cards/r20190603-110718-0000-0.264", 1},
        {"/cards\\R20190603-110718.264/x.264", 1},
    };
    // Each expectation carries its path, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(host.CheckFileName(c.path), c.result) << c.path;
}

TEST(WuvSearch, AFileIsOneGroupOfItsChannelsWithKeyFrames)
{
    PluginHost host(kPlugin);
    TempDir dir;
    // The mask 0b1011 puts key frames on channels 0, 1 and 3, the channels the first group must
    // list.
    WriteWuvFile(dir.Path() / "R20240305-100000-0000-0.264", KeyFrames(0b1011));
    WriteWuvFile(dir.Path() / "R20240305-100010-0000-0.264", KeyFrames(0b0100, 10));
    // Channels beyond 7 are offered too, and a packed channel byte counts
    // for its channel.
    WuvRecording packed = KeyFrames(1u << 9, 20);
    // Packed(12, 1) is a packed channel byte for channel 12, so this file's group is expected to
    // list channels 9 and 12.
    packed.packets.push_back({WuvType::Key, Packed(12, 1), 0, RecorderMicros(10, 0, 20), {1}});
    WriteWuvFile(dir.Path() / "R20240305-100020-0000-0.264", packed);
    // Not this format's files, and a Wuv file that cannot be read.
    WriteFile(dir.Path() / "R20240305-100030-0000-0.264", "h264/g711 of another family");
    WriteFile(dir.Path() / "notes.txt", "");

    const std::vector<_tagRecGroup> groups = Search(host, dir.Folder());
    // Only the three readable recordings form groups, expected in the order of their start times.
    ASSERT_EQ(groups.size(), 3u);
    const std::string first = dir.Folder() + "R20240305-100000-0000-0.264";
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1, 3}));
    // Every channel slot of the first group points at the same file, one path per channel.
    EXPECT_EQ(std::vector<std::string>(groups[0].path, groups[0].path + 3),
              (std::vector<std::string>{first, first, first}));
    EXPECT_EQ(GroupChannels(groups[1]), (std::vector<int>{2}));
    EXPECT_EQ(GroupNames(groups[1]), (std::vector<std::string>{"R20240305-100010-0000-0.264"}));
    EXPECT_EQ(GroupChannels(groups[2]), (std::vector<int>{9, 12}));

    // The start comes from the recorder time RecorderMicros(10, 0, 10) written into the packets,
    // read as 2024-03-05 10:00:10.
    const SYSTEMTIME start = groups[1].start;
    EXPECT_EQ(
        (std::vector<int>{start.wYear, start.wMonth, start.wDay, start.wHour, start.wMinute, start.wSecond}),
        (std::vector<int>{2024, 3, 5, 10, 0, 10}));
    // Each key frame of this file has the same time, so the group is expected to span 0 ms.
    EXPECT_EQ(groups[0].durationMs, 0);
}

TEST(WuvSearch, GroupsCarryTheAlarmFlagsOfTheirAlarmPackets)
{
    PluginHost host(kPlugin);
    TempDir dir;
    struct Case
    {
        std::vector<uint8_t> alarms;
        int flags;
    };
    // Each alarm number is expected to set its own flag bit; numbers outside the known rows set
    // none, so the last case expects 0.
    const Case cases[] = {
        {{}, 0},
        {{1}, 0x2},
        {{41, 45}, 0x4 | 0x8},
        {{44, 33, 48}, 0x10 | 0x20 | 0x40},
        {{75, 95, 54, 61, 88}, 0x80 | 0x100 | 0x200 | 0x400 | 0x800},
        {{43, 2, 100}, 0}, // numbers in no row
    };
    // Each case gets the next second in its file name, so every recording is its own group and
    // group i lines up with case i.
    int second = 0;
    for (const Case& c : cases) {
        WuvRecording r = KeyFrames(1, second);
        for (uint8_t number : c.alarms)
            r.packets.push_back({WuvType::Alarm, number, 0, r.packets[0].pts, {1}});
        WriteWuvFile(dir.Path() / WuvFileName(2024, 3, 5, 10, 0, second++), r);
    }
    const std::vector<_tagRecGroup> groups = Search(host, dir.Folder());
    ASSERT_EQ(groups.size(), std::size(cases));
    for (size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(groups[i].alarm, cases[i].flags) << i;
}

TEST(WuvSearch, FolderCheckProbesTheFirstRecordingAndSearchesNeverWrite)
{
    PluginHost host(kPlugin);
    TempDir dir;
    _tagTerminalInfo terminal{};
    _tagIOName names{};
    // An empty folder holds no recording to probe, so the check is expected to return 1.
    EXPECT_EQ(host.CheckFolder(dir.Folder().c_str(), nullptr, 0, 0, &terminal, &names), 1);

    // An unclosed recording in a day folder: found, probed and listed, and
    // the file is read only.
    WuvRecording r = TwoChannels();
    r.closed = false;
    const std::string path = dir.Folder() + "2024-03-05/" + kName;
    std::filesystem::create_directories(dir.Path() / "2024-03-05");
    WriteWuvFile(path, r);
    const std::string before = ReadFile(path);
    // The check must find the recording one level down in the day folder and fill the terminal
    // text from it.
    EXPECT_EQ(host.CheckFolder(dir.Folder().c_str(), nullptr, 0, 0, &terminal, &names), 0);
    EXPECT_STREQ(terminal.text[0], "DEV-0042");
    std::vector<_tagRecDay> days;
    EXPECT_EQ(host.SearchDay(dir.Folder().c_str(), &days,
                             [](const _tagRecDay* day, void* user) {
                                 static_cast<std::vector<_tagRecDay>*>(user)->push_back(*day);
                             }),
              0);
    ASSERT_EQ(days.size(), 1u);
    // The day folder reported by SearchDay is the one searched for groups.
    const std::vector<_tagRecGroup> groups = Search(host, days[0].folder);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1}));
    // An unclosed file has no end time, so the 760 ms span can only come from the repair done in
    // memory.
    EXPECT_EQ(groups[0].durationMs, 760) << "from the repair in memory";
    // Probing, listing and searching must leave the recording's bytes unchanged.
    EXPECT_EQ(ReadFile(path), before);
    // With no callback and no user data the event search is still expected to return 0.
    EXPECT_EQ(host.SearchEvent(dir.Folder().c_str(), nullptr, nullptr), 0);
}
