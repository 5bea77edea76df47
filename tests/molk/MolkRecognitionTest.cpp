// Which names and files the .svr plug-in takes for its own, and what an
// opened file tells: times, channel, frame rate, alarm, sound.

#include "MolkTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace molktest;
using testsupport::TempDir;
using testsupport::WriteFile;

// A result of 0 means the plug-in takes the name and 1 means it refuses it; the cases show that
// only the part after the last '/' is judged.
TEST(MolkRecognition, FileNames)
{
    struct Case
    {
        const char* path;
        int result;
    };
    // A name needs an upper-case 'H', at least 21 characters and a final ".svr" in either case.
    // The 21-character name without "_CH" passes while the 20-character one fails, and a matching
    // folder above a non-matching name does not help.
    const Case cases[] = {
        {"H20160507-101010_CH1.svr", 0},
        {"/media/card/2016-05-07/H20160507-101010_CH2.SVR", 0},
        {"D:\\rec\\H20160507-101010_CH1.svr", 1}, // a backslash is no separator
        {"H20160507-101010X.svr", 0}, // 21 characters
        {"H20160507-101010.svr", 1},  // 20 characters
        {"h20160507-101010_CH1.svr", 1},
        {"X20160507-101010_CH1.svr", 1},
        {"H20160507-101010_CH1.svr.bak", 1},
        {"H20160507-101010_CH1.264", 1},
        {"/H20160507-101010_CH1.svr/x.svr", 1},
        {"", 1},
    };
    PluginHost host(kPlugin);
    for (const Case& c : cases)
        EXPECT_EQ(host.CheckFileName(c.path), c.result) << c.path;
}

// Each case rewrites the same path and opens it. Success must give result 0 and a handle; refusal
// must give result 1 and no handle.
TEST(MolkRecognition, HeadersAndMarkers)
{
    struct Case
    {
        const char* name;
        uint32_t marker;
        bool withIndex;
        SvrDamage damage;
        int result;
    };
    SvrDamage badMagic, cutInHeader, cutInIndex;
    badMagic.magic = 0x68686869;
    // Byte 40 lies inside the header, which ends where the index starts at byte 56.
    cutInHeader.cutAt = 40;
    // Index entries are 16 bytes from byte 56, so byte 64 cuts the first entry in half.
    cutInIndex.cutAt = 56 + 8;
    // 0x55AA55AA is always refused. The two indexed markers are refused only when the index count
    // is 0, while any other marker opens without an index.
    const Case cases[] = {
        {"whole", 0, true, {}, 0},
        {"bad magic", 0, true, badMagic, 1},
        {"marked not to be opened", 0x55AA55AA, true, {}, 1},
        {"first indexed marker with an index", 0xAA55AA55, true, {}, 0},
        {"first indexed marker without an index", 0xAA55AA55, false, {}, 1},
        {"second indexed marker without an index", 0xAAAA5555, false, {}, 1},
        {"other marker without an index", 0x12345678, false, {}, 0},
        {"cut in the header", 0, true, cutInHeader, 1},
        {"cut in the index", 0, true, cutInIndex, 1},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "H20240301-100000_CH1.svr";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvrRecording recording = TickRecording(10);
        recording.marker = c.marker;
        // The file is written with an index count of 0, which is what the indexed markers reject.
        if (!c.withIndex) recording.indexCount = 0;
        recording.damage = c.damage;
        WriteSvrFile(path, recording);
        Reader reader(host, path, 0);
        EXPECT_EQ(reader.openResult, c.result);
        // A handle exists exactly when the open returns 0.
        EXPECT_EQ(reader.Handle() != nullptr, c.result == 0);
    }

    // A folder, a missing file, a FIFO named like a recording (refused, not waited on).
    fs::create_directory(dir.Path() / "H20240301-100001_CH1.svr");
    // A directory named like a recording is refused, as is the next name, which no file holds.
    EXPECT_EQ(Reader(host, dir.Folder() + "H20240301-100001_CH1.svr", 0).openResult, 1);
    EXPECT_EQ(Reader(host, dir.Folder() + "H20240301-100002_CH1.svr", 0).openResult, 1);
    const std::string fifo = dir.Folder() + "H20240301-100003_CH1.svr";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Reader(host, fifo, 0).openResult, 1);
    // Four bytes are too few for a header, so the open fails on content even though no name check
    // would pass this name.
    WriteFile(dir.Path() / "short.svr", "hhhh");
    EXPECT_EQ(Reader(host, dir.Folder() + "short.svr", 0).openResult, 1);
}

TEST(MolkRecognition, FileInformation)
{
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "H20240301-100000_CH3.svr";

    SvrRecording recording = TickRecording(20);
    // The file name says CH3 but the header says 2. Only the header's value reaches info.channel.
    recording.channel = 2;
    recording.frameRate = 12;
    // An alarm code of 7 is reported as 1, so any non-zero header alarm reads as a flag.
    recording.alarm = 7;
    WriteSvrFile(path, recording);
    {
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        ASSERT_EQ(host.GetFileInfo(reader.Handle(), &info), 0);
        EXPECT_EQ(int64_t{info.beginPts}, Pts(0));
        EXPECT_EQ(int64_t{info.endPts}, Pts(19));
        // The duration is the span from the first to the last picture: 19 ticks of 40 ms gives 760
        // ms.
        EXPECT_EQ(int{info.durationMs}, 760);
        EXPECT_EQ((std::vector<int>{info.start.wYear, info.start.wMonth, info.start.wDay, info.start.wHour,
                                    info.start.wMinute, info.start.wSecond, info.start.wDayOfWeek}),
                  (std::vector<int>{2024, 3, 1, 10, 0, 0, 0}));
        EXPECT_EQ(int{info.channel}, 2);
        EXPECT_EQ(int{info.frameRate}, 12);
        EXPECT_EQ(int{info.alarm}, 1);
        EXPECT_EQ(int{info.videoCodec}, 0);

        WAVEFORMATEX format{};
        int frameBytes = 0, audioCodec = -9, codecParam = 0;
        ASSERT_EQ(host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &audioCodec, &codecParam), 0);
        EXPECT_EQ(audioCodec, AUDIO_CODEC_G726);
        EXPECT_EQ(codecParam, 1);
        EXPECT_EQ(frameBytes, 1280);
        EXPECT_EQ(format.nSamplesPerSec, 8000u);
        // The format carries neither terminal texts nor IO names.
        _tagTerminalInfo terminal{};
        _tagIOName names{};
        // A result of 1 here means the data is absent, not that the call failed; the name count
        // stays 0.
        EXPECT_EQ(host.GetTerminalInfo(reader.Handle(), &terminal), 1);
        EXPECT_EQ(host.GetIOName(reader.Handle(), &names), 1);
        EXPECT_EQ(int{names.count}, 0);
    }

    // Header times that cannot be right: the index's first key frame serves.
    // The recording ends with its last picture, whatever the header says.
    struct Case
    {
        const char* name;
        int64_t begin;
        int64_t end;
        int64_t expectedBegin;
        int64_t expectedEnd;
    };
    // A begin of 0 or an end not after the begin is replaced by tick 0's key frame. The end is
    // always the last picture, so a header end of Pts(30) still reads as Pts(19).
    const Case cases[] = {
        {"no begin", 0, Pts(19), Pts(0), Pts(19)},
        {"end before begin", Pts(19), Pts(0), Pts(0), Pts(19)},
        {"end at begin", Pts(3), Pts(3), Pts(0), Pts(19)},
        {"header times", Pts(1), Pts(30), Pts(1), Pts(19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recording from above is reused, so its channel, frame rate and alarm stay set while
        // only the header times change.
        recording.beginPts = c.begin;
        recording.endPts = c.end;
        WriteSvrFile(path, recording);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(int64_t{info.beginPts}, c.expectedBegin);
        EXPECT_EQ(int64_t{info.endPts}, c.expectedEnd);
    }
}
