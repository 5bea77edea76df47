// Reading .svr recordings: every frame in file order, the GPS readings as
// information frames, seeks and key-frame steps along the index.

#include "MolkTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace molktest;
using testsupport::TempDir;

TEST(MolkRead, EveryFrameInFileOrder)
{
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "H20240301-100000_CH1.svr";
    SvrRecording recording = TickRecording(20);
    // A frame of a kind the reader does not know is passed over.
    recording.frames.insert(recording.frames.begin() + 3, SvrFrame{9, false, Pts(1), {1, 2, 3}});
    WriteSvrFile(path, recording);
    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);

    std::vector<Frame> frames = ReadAll(host, reader.Handle());
    ASSERT_EQ(frames.size(), recording.frames.size());
    EXPECT_EQ(frames[3].data, std::vector<uint8_t>{}) << "the unknown kind delivers nothing";
    frames.erase(frames.begin() + 3);
    recording.frames.erase(recording.frames.begin() + 3);
    EXPECT_EQ(WithoutInfoBytes(frames), ExpectedFrames(recording.frames));
    EXPECT_EQ(host.ReadFrame(reader.Handle(), nullptr, nullptr), 1) << "at the end";

    // From the start again, twice over.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        EXPECT_EQ(Next(reader.Handle(), host.ReadFrame), KeyFrameOf(0));
    }
}

TEST(MolkRead, GpsReadingsBecomeInformationFrames)
{
    struct Case
    {
        const char* name;
        SvrGps gps;
        std::vector<uint8_t> raw; // the reading's bytes instead, when given
        GpsBlock expected;
        size_t payload;
    };
    SvrGps south;
    south.latitude = -33.8688;
    south.longitude = 151.2093;
    south.speedHundredths = 4250;
    south.course = 271;
    south.speedUnitCode = 2;
    SvrGps west = south;
    west.latitude = 40.7128;
    west.longitude = -74.0060;
    west.course = 36000; // hundredths above 360
    SvrGps noFix = south;
    noFix.fix = 'V';
    const Case cases[] = {
        {"south and east", south, {}, {1, 2, 271, 4250, 151.2093, -33.8688}, 48},
        {"north and west, course in hundredths", west, {}, {1, 2, 360, 4250, -74.0060, 40.7128}, 48},
        {"no fix", noFix, {}, {0, 2, 0, 4250, 0, 0}, 48},
        {"shorter than a reading", {}, std::vector<uint8_t>(23, 'A'), {}, 4},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "H20240301-100000_CH1.svr";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvrRecording recording;
        recording.frames.push_back({kSvrVideo, true, Pts(0), {0}});
        recording.frames.push_back({kSvrGps, false, Pts(1), c.raw.empty() ? SvrGpsData(c.gps) : c.raw});
        WriteSvrFile(path, recording);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        ASSERT_TRUE(Next(reader.Handle(), host.ReadFrame));
        const auto info = Next(reader.Handle(), host.ReadFrame);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->type, REC_FRAME_INFO);
        EXPECT_EQ(info->pts, Pts(1));
        ASSERT_EQ(info->data.size(), c.payload);
        EXPECT_EQ(info->data[0] | info->data[1] << 8, c.payload > 4 ? INFO_FLAG_GPS : 0);
        EXPECT_EQ(info->data[2] | info->data[3] << 8, static_cast<int>(c.payload)) << "the head's length";
        if (c.payload == 4) continue;
        const GpsBlock gps = ReadGpsBlock(info->data);
        EXPECT_EQ(gps.valid, c.expected.valid);
        EXPECT_EQ(gps.speedUnit, c.expected.speedUnit);
        EXPECT_EQ(gps.speed, c.expected.speed);
        EXPECT_EQ(gps.course, c.expected.course);
        EXPECT_NEAR(gps.latitude, c.expected.latitude, 2e-7);
        EXPECT_NEAR(gps.longitude, c.expected.longitude, 2e-7);
    }
}

TEST(MolkRead, SeeksAndKeyFrameSteps)
{
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "H20240301-100000_CH1.svr";
    WriteSvrFile(path, TickRecording(20)); // key frames at ticks 0, 5, 10, 15
    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    void* handle = reader.Handle();

    // A seek lands on the latest key frame at or before the time (the first
    // one before it), also in the last ticks.
    struct SeekCase
    {
        int64_t pts;
        int keyTick; // the next read's key frame
    };
    for (const SeekCase& c : {SeekCase{Pts(7), 5}, SeekCase{Pts(10) - 1, 5}, SeekCase{Pts(10), 10},
                              SeekCase{Pts(0) - 5000000, 0}, SeekCase{Pts(19), 15}}) {
        SCOPED_TRACE(c.pts);
        ASSERT_EQ(host.SeekIFrame(handle, c.pts), 0);
        EXPECT_EQ(Next(handle, host.ReadFrame), KeyFrameOf(c.keyTick));
    }
    EXPECT_EQ(host.SeekIFrame(handle, Pts(19) + 1), 1) << "after the last picture";

    // Forward in time from the start, then back again.
    ASSERT_EQ(host.SeekBegin(handle), 0);
    for (int tick : {0, 5, 10, 15}) EXPECT_EQ(Next(handle, host.BackwardIFrame), KeyFrameOf(tick));
    EXPECT_EQ(Next(handle, host.BackwardIFrame), std::nullopt);
    for (int tick : {10, 5, 0}) EXPECT_EQ(Next(handle, host.ForwardIFrame), KeyFrameOf(tick));
    EXPECT_EQ(Next(handle, host.ForwardIFrame), std::nullopt) << "nothing before the first key frame";

    // Reads go on behind the key frame stepped to; a step back goes to the
    // key frame before the last one delivered.
    ASSERT_EQ(host.SeekIFrame(handle, Pts(5)), 0);
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Next(handle, host.ReadFrame)); // ticks 5 to 10
    EXPECT_EQ(Next(handle, host.ForwardIFrame), KeyFrameOf(5));
    EXPECT_EQ(Next(handle, host.ReadFrame), (Frame{Pts(5), REC_FRAME_AUDIO, {5, 'a'}}));

    ASSERT_EQ(host.SeekBegin(handle), 0);
    ASSERT_EQ(Next(handle, host.ReadFrame), KeyFrameOf(0));
    EXPECT_EQ(Next(handle, host.ForwardIFrame), std::nullopt) << "right after the first key frame";
}

TEST(MolkRead, IndexKeepsItsFirst4092Entries)
{
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "H20240301-100000_CH1.svr";
    SvrRecording recording;
    for (int i = 0; i < 5000; ++i) recording.frames.push_back({kSvrVideo, true, Pts(i), {static_cast<uint8_t>(i)}});
    WriteSvrFile(path, recording); // the header counts 5000 entries
    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    host.GetFileInfo(reader.Handle(), &info);
    EXPECT_EQ(int64_t{info.endPts}, Pts(4999)) << "the frames behind the last entry kept end it";
    // Key frames behind the last entry kept are sought by their frames.
    EXPECT_EQ(host.SeekIFrame(reader.Handle(), Pts(4091)), 0);
    EXPECT_EQ(host.SeekIFrame(reader.Handle(), Pts(4500)), 0);
    EXPECT_EQ(ReadAll(host, reader.Handle()).size(), 5000u - 4500u) << "the frames are all there";
}
