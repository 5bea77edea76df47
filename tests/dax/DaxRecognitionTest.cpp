// Which names and files the .264/.mdv plug-in takes for its own, and what
// the names tell: channels, alarm, frame rate.

#include "DaxTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace daxfixture;
using namespace daxtest;
using testsupport::TempDir;
using testsupport::WriteFile;

// CheckFileName gives 0 for a name it takes and 1 otherwise. Only the part after the last '/' is
// judged, so the folders in front of it do not matter, whatever characters they hold.
TEST(DaxRecognition, FileNames)
{
    struct Case
    {
        const char* path;
        int result;
    };
    // A name is taken only as R, eight digits, '-', then an ending of exactly '.264'. Each of
    // these is refused: a lower-case r, another letter, '_' for '-', seven digits, another or
    // longer extension, a trailing '/' (an empty name) and the empty path.
    const Case cases[] = {
        {"R20160507-101010N_025_5.264", 0},
        {"/media/card/2016-05-07/R20160507-101010A_025_F.264", 0},
        {"/media/card\\2016-05-07/R20160507-101010N_025_5.264", 0},
        // A backslash is a character of the name, not a separator.
        {"D:\\2016-05-07\\R20160507-101010N_025_5.264", 1},
        {"R20160507-.264", 0}, // the shape holds; the fields are missing
        {"r20160507-101010N_025_5.264", 1},
        {"X20160507-101010N_025_5.264", 1},
        {"R20160507_101010N_025_5.264", 1},
        {"R2016057-101010N_025_5.264", 1},
        {"R20160507-101010N_025_5.mdv", 1}, // opened when named, never listed
        {"R20160507-101010N_025_5.h264", 1},
        {"R20160507-101010N_025_5.2640", 1},
        {"R20160507-101010N_025_5.264/", 1},
        {"/R20160507-101010N_025_5.264/x.264", 1},
        {"", 1},
    };
    // One host serves every case, so all checks run against the same loaded plug-in.
    PluginHost host(kPlugin);
    for (const Case& c : cases)
        EXPECT_EQ(host.CheckFileName(c.path), c.result) << c.path;
}

// Each case writes the same one-channel recording with a single kind of damage, then opens it. An
// openResult of 0 must come with a handle, and 1 without one.
TEST(DaxRecognition, FileHeaders)
{
    struct Case
    {
        const char* name;
        DaxDamage damage;
        int result;
    };
    DaxDamage badMagic, longerMagic, badTag, cutInHeader, cutInIndex, countBeyondArea, countFillingArea,
        countNegative, cutAtMagic, hugeTime;
    // The magic is matched on its leading bytes: one changed byte fails, while extra bytes behind
    // it still open.
    badMagic.magic = "h264/g712";
    longerMagic.magic = "h264/g711-extra";
    badTag.headerTag = "f..g";
    cutInHeader.cutAt = 100;
    cutInIndex.indexCount = 200;
    cutInIndex.cutAt = 4096 + 100 * 32;
    // 131072 entries fill the index area and still open. One more, like a negative count, opens as
    // well.
    countBeyondArea.indexCount = 131073;
    countFillingArea.indexCount = 131072;
    countNegative.indexCount = -5;
    cutAtMagic.cutAt = 15;
    const Case cases[] = {
        {"whole", {}, 0},
        {"bad magic", badMagic, 1},
        {"bytes behind the magic", longerMagic, 0},
        {"bad header tag", badTag, 1},
        {"cut in the header", cutInHeader, 1},
        {"cut in the index", cutInIndex, 1},
        {"count beyond the index area", countBeyondArea, 0}, // read without the index, and reported
        {"count filling the index area", countFillingArea, 0},
        {"negative count", countNegative, 0},
        {"shorter than the magic", cutAtMagic, 1},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recording is built afresh on each pass so that only this case's damage is applied,
        // and it is written to the same path every time.
        DaxRecording recording = KeyFrames(RecorderSeconds(2016, 5, 7, 10, 10, 10), 1);
        recording.damage = c.damage;
        const std::string path = dir.Folder() + "R20160507-101010N_025_1.264";
        WriteDaxFile(path, recording);
        Reader reader(host, path, 0);
        EXPECT_EQ(reader.openResult, c.result);
        EXPECT_EQ(reader.Handle() != nullptr, c.result == 0);
    }

    // Header times no clock holds open with the frames' span (DaxDamageTest);
    // a folder, a missing file do not open.
    fs::create_directory(dir.Path() / "R20160507-101011N_025_1.264");
    EXPECT_EQ(Reader(host, dir.Folder() + "R20160507-101011N_025_1.264", 0).openResult, 1);
    EXPECT_EQ(Reader(host, dir.Folder() + "missing.264", 0).openResult, 1);
    // This file holds only a prefix of the magic and is refused. It is opened by path even though
    // its name is no recording name.
    WriteFile(dir.Path() / "text.264", "h264/g71");
    EXPECT_EQ(Reader(host, dir.Folder() + "text.264", 0).openResult, 1);
}

TEST(DaxRecognition, NamesGiveChannelsAlarmAndFrameRate)
{
    struct Case
    {
        const char* name;
        uint16_t channelsInFile;
        std::vector<int> channels;
        int alarm;
        int frameRate;
    };
    // The frame rate is not the name's field copied: 045 reads as 30, and 000 or 0x5 give 0. In
    // '1g' only the leading 1 counts, giving channel 0, and '.mdv.264' is listed because it ends
    // in .264.
    const Case cases[] = {
        {"R20160507-101010N_025_5.264", 5, {0, 2}, 0, 25},
        {"R20160507-101010A_045_F.264", 0xF, {0, 1, 2, 3}, 1, 30},
        {"R20160507-101010I_000_10.264", 0x10, {4}, 1, 0},
        {"R20160507-101010N_012_8000.mdv.264", 0x8000, {15}, 0, 12},
        {"R20160507-101010N_0x5_1g.264", 1, {0}, 0, 0},
    };
    PluginHost host(kPlugin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so the search finds just this file and forms one group.
        TempDir dir;
        const std::string path = dir.Folder() + c.name;
        // The content carries the same mask as the name, so every listed channel has frames.
        WriteDaxFile(path, KeyFrames(RecorderSeconds(2016, 5, 7, 10, 10, 10), c.channelsInFile));
        std::vector<_tagRecGroup> groups;
        EXPECT_EQ(host.SearchFile(dir.Folder().c_str(), &groups, CollectGroup), 0);
        ASSERT_EQ(groups.size(), 1u);
        const _tagRecGroup& group = groups[0];
        ASSERT_EQ(group.count, static_cast<int>(c.channels.size()));
        for (int i = 0; i < group.count; ++i) {
            EXPECT_EQ(group.channel[i], c.channels[static_cast<size_t>(i)]);
            EXPECT_EQ(std::string(group.path[i]), path); // one file serves every channel
        }
        EXPECT_EQ(group.alarm, c.alarm);
        EXPECT_EQ(group.durationMs, 60000);

        // The frame rate is read from the file information of a reader opened on the group's first
        // channel.
        Reader reader(host, path, c.channels[0]);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(info.frameRate, c.frameRate);
    }
}
