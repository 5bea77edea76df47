// Opening and reading .264 recordings through the plug-in's exports: the
// file information, a read-through of every frame, seeks and key-frame
// steps, the information frames, the sound codec and the channel-4 switch.

#include "DaxTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using namespace daxfixture;
using namespace daxtest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The recording's start in seconds, and the same instant in frame-time units: frame times are
// whole seconds times 1000000 plus the offset within the recording, so kBegin is the expected time
// of tick 0.
const int64_t kStart = TwoChannelStart();
const int64_t kBegin = kStart * 1000000;

int64_t TickPts(int tick)
{
    return TwoChannelPts(tick);
}

DaxRecording TwoChannels()
{
    return TwoChannelRecording();
}

// Each test gets its own plug-in host and its own temporary folder, so files and open readers
// never carry over from one test to the next.
class DaxRead : public ::testing::Test
{
protected:
    // Writing the same name twice replaces the file in place; the changed-file test depends on
    // that to rewrite a file while a reader still holds it. Tests that write channels other than 0
    // and 1 pass their own name, whose last field differs (5, 11 or FFFF).
    std::string Write(const DaxRecording& recording, const std::string& name = "R20240301-100000N_025_3.264")
    {
        const std::string path = m_dir.Folder() + name;
        WriteDaxFile(path, recording);
        return path;
    }

    PluginHost m_host{kPlugin};
    TempDir m_dir;
};

} // namespace

TEST_F(DaxRead, FileInformationComesFromThePicturesAndTheName)
{
    // The reader is opened for channel 1, yet the fields checked below describe the whole
    // recording.
    const std::string path = Write(TwoChannels());
    Reader reader(m_host, path, 1);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    EXPECT_EQ(m_host.GetFileInfo(reader.Handle(), &info), 0);
    const int64_t beginPts = info.beginPts;
    const int64_t endPts = info.endPts;
    EXPECT_EQ(beginPts, kBegin);
    // beginPts is tick 0's time and endPts that of tick 19, so the reported span covers pictures
    // only.
    EXPECT_EQ(endPts, TickPts(19)) << "the last picture";
    // The span from tick 0 to tick 19: 19 ticks of 40 ms at 25 frames a second gives 760 ms.
    EXPECT_EQ(info.durationMs, 760);
    EXPECT_EQ(info.frameRate, 25);
    // Expected 0 although the reader was opened for channel 1.
    EXPECT_EQ(info.channel, 0);
    EXPECT_EQ(info.alarm, 0);
    EXPECT_EQ(info.videoCodec, 0);
    const SYSTEMTIME start = info.start;
    EXPECT_EQ(start.wYear, 2024);
    EXPECT_EQ(start.wMonth, 3);
    EXPECT_EQ(start.wDay, 1);
    EXPECT_EQ(start.wDayOfWeek, 5); // a Friday
    EXPECT_EQ(start.wHour, 10);
    EXPECT_EQ(start.wMinute, 0);

    // The format carries neither terminal texts nor IO names.
    _tagTerminalInfo terminal{};
    _tagIOName names{};
    // A return of 1 means the information is not available; the name count is checked to confirm
    // that nothing was filled in.
    EXPECT_EQ(m_host.GetTerminalInfo(reader.Handle(), &terminal), 1);
    EXPECT_EQ(m_host.GetIOName(reader.Handle(), &names), 1);
    EXPECT_EQ(names.count, 0);
}

TEST_F(DaxRead, ReadThroughDeliversTheChannelsFramesAndAllInformationInOrder)
{
    const DaxRecording recording = TwoChannels();
    const std::string path = Write(recording);
    // Both channels of the same file are read through, each through its own reader.
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        Reader reader(m_host, path, channel);
        ASSERT_EQ(reader.openResult, 0);
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        // ExpectedFrames picks the channel's share of the written frames, in file order, as the
        // reader should deliver them.
        EXPECT_EQ(WithoutInfoBytes(frames), ExpectedFrames(recording.frames, channel));
        // After the end it starts again from the beginning.
        EXPECT_FALSE(Next(reader.Handle(), m_host.ReadFrame));
        // A second read-through after SeekBegin must deliver as many frames as the first, so
        // reaching the end leaves nothing behind that blocks a restart.
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        EXPECT_EQ(ReadAll(m_host, reader.Handle()).size(), frames.size());
    }
}

TEST_F(DaxRead, EachChannelReadsFromItsOwnFirstKeyFrame)
{
    // The channels' first key frames share their time stamp and channel 0's
    // lies first in the file; the lead is channel 1 (the last of equals).
    // Channel 0 still starts with its own key frame.
    DaxRecording r;
    r.startSeconds = kStart;
    r.endSeconds = kStart + 1;
    r.mediaChannels = 3;
    for (int tick = 0; tick < 10; ++tick) {
        for (int channel = 0; channel < 2; ++channel) {
            const DaxFrameType type = tick % 5 == 0 ? DaxFrameType::Key : DaxFrameType::Video;
            // The payload carries channel and tick, so a frame from the wrong channel or the wrong
            // place compares unequal.
            r.frames.push_back({type, channel, TickPts(tick), {static_cast<uint8_t>(channel), static_cast<uint8_t>(tick)}});
        }
    }
    const std::string path = Write(r);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        Reader reader(m_host, path, channel);
        ASSERT_EQ(reader.openResult, 0);
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        EXPECT_EQ(ReadAll(m_host, reader.Handle()), ExpectedFrames(r.frames, channel));
    }
    // Seeks by time still go by the lead channel's key frames.
    Reader reader(m_host, path, 0);
    // Key frames fall on ticks 0 and 5. Channel 1 leads and its tick-5 key frame lies after
    // channel 0's in the file, so the seek lands there and channel 0's next frame is the tick-6
    // picture, not its own tick-5 key frame.
    EXPECT_EQ(m_host.SeekIFrame(reader.Handle(), TickPts(5)), 0);
    EXPECT_EQ(Next(reader.Handle(), m_host.ReadFrame), (Frame{TickPts(6), REC_FRAME_VIDEO, {0, 6}}));
}

TEST_F(DaxRead, SeeksAndKeyFrameStepsFollowTheLeadChannelsKeyFrames)
{
    const std::string path = Write(TwoChannels());
    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    void* handle = reader.Handle();
    // In the two-channel fixture, channel 0's picture of a tick carries {0, tick, 'v'} and its
    // sound {0, tick, 'a'}; key frames fall on ticks 0, 5, 10 and 15.
    const Frame keyFive{TickPts(5), REC_FRAME_KEY_VIDEO, {0, 5, 'v'}};

    // A time between key frames goes back to the last key frame at or before it: just past tick 7
    // gives tick 5.
    EXPECT_EQ(m_host.SeekIFrame(handle, TickPts(7) + 1), 0);
    EXPECT_EQ(Next(handle, m_host.ReadFrame), keyFive);
    EXPECT_EQ(m_host.SeekIFrame(handle, TickPts(5)), 0);
    EXPECT_EQ(Next(handle, m_host.ReadFrame), keyFive);
    // Before the first key frame nothing qualifies: the position stays.
    EXPECT_EQ(m_host.SeekIFrame(handle, kBegin - 1), 0);
    EXPECT_EQ(Next(handle, m_host.ReadFrame), (Frame{TickPts(5), REC_FRAME_AUDIO, {0, 5, 'a'}}));
    // Far behind the end: the last key frame.
    EXPECT_EQ(m_host.SeekIFrame(handle, TickPts(1000)), 0);
    EXPECT_EQ(Next(handle, m_host.ReadFrame), (Frame{TickPts(15), REC_FRAME_KEY_VIDEO, {0, 15, 'v'}}));

    // Steps go forward through the channel's key frames; back is not offered.
    ASSERT_EQ(m_host.SeekBegin(handle), 0);
    // Each BackwardIFrame call moves on to the next key frame of the channel, while ForwardIFrame
    // returns nothing at every position.
    for (int tick : {0, 5, 10, 15}) {
        const auto key = Next(handle, m_host.BackwardIFrame);
        ASSERT_TRUE(key) << tick;
        EXPECT_EQ(*key, (Frame{TickPts(tick), REC_FRAME_KEY_VIDEO, {0, static_cast<uint8_t>(tick), 'v'}}));
        EXPECT_FALSE(Next(handle, m_host.ForwardIFrame));
    }
    // After tick 15 no key frame is left, so the step fails instead of wrapping around.
    EXPECT_FALSE(Next(handle, m_host.BackwardIFrame));
    // A step right after a seek delivers the key frame the seek landed on, not the one after it.
    EXPECT_EQ(m_host.SeekIFrame(handle, TickPts(10)), 0);
    EXPECT_EQ(Next(handle, m_host.BackwardIFrame)->pts, TickPts(10));
}

// The channels of a group open one file each: its index is shared while
// they hold it, and a file written anew meanwhile is read for itself.
TEST_F(DaxRead, ReadersOfAFileChangedWhileAnotherHoldsItReadTheNewFile)
{
    const DaxRecording before = TwoChannels();
    const std::string path = Write(before);
    // The holder stays open through the whole test, so the index it caused to be read is still
    // held when the file is rewritten.
    Reader holder(m_host, path, 0);
    ASSERT_EQ(holder.openResult, 0);
    {
        Reader other(m_host, path, 1);
        ASSERT_EQ(other.openResult, 0);
        ASSERT_EQ(m_host.SeekBegin(other.Handle()), 0);
        EXPECT_EQ(WithoutInfoBytes(ReadAll(m_host, other.Handle())), ExpectedFrames(before.frames, 1));
    }
    // The same name, its first five ticks gone: every frame lies elsewhere.
    DaxRecording after = before;
    // Dropping ticks 0 to 4 moves every remaining frame to a smaller offset, so reading with the
    // held index would land on the wrong bytes.
    std::erase_if(after.frames, [](const DaxFrame& frame) { return frame.pts < TickPts(5); });
    Write(after);
    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    EXPECT_EQ(WithoutInfoBytes(ReadAll(m_host, reader.Handle())), ExpectedFrames(after.frames, 0));
    // Tick 5 is now the first key frame, and the seek to tick 10 must find that tick's key frame
    // at its new offset.
    EXPECT_EQ(m_host.SeekIFrame(reader.Handle(), TickPts(10)), 0);
    EXPECT_EQ(Next(reader.Handle(), m_host.ReadFrame), (Frame{TickPts(10), REC_FRAME_KEY_VIDEO, {0, 10, 'v'}}));
}

TEST_F(DaxRead, TheLeadChannelIsTheOneWhoseFirstKeyFrameComesFirst)
{
    // Channel 2's key frame comes before channel 0's: reading starts there.
    DaxRecording r;
    r.startSeconds = kStart + 1;
    r.endSeconds = kStart + 2;
    // Channel 2's key frame at +100 is the earliest key frame, so it leads; channel 0's own key
    // frame only comes at +200.
    r.frames = {{DaxFrameType::Audio, 0, kBegin + 50, {1}},  {DaxFrameType::Key, 2, kBegin + 100, {2}},
                {DaxFrameType::Video, 0, kBegin + 150, {3}}, {DaxFrameType::Key, 0, kBegin + 200, {4}},
                {DaxFrameType::Video, 2, kBegin + 240, {5}}, {DaxFrameType::Video, 0, kBegin + 250, {6}}};
    const std::string path = Write(r, "R20240301-100001N_025_5.264");
    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    m_host.GetFileInfo(reader.Handle(), &info);
    const int64_t beginPts = info.beginPts;
    // The file begins at the lead's key frame, not at the first frame (the sound at +50).
    EXPECT_EQ(beginPts, kBegin + 100);
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    // Channel 0 is read from the lead's key frame on: the sound at +50 lies before it and is left
    // out, while the picture at +150 comes before channel 0's own key frame.
    EXPECT_EQ(ReadAll(m_host, reader.Handle()), (std::vector<Frame>{{kBegin + 150, REC_FRAME_VIDEO, {3}},
                                                                    {kBegin + 200, REC_FRAME_KEY_VIDEO, {4}},
                                                                    {kBegin + 250, REC_FRAME_VIDEO, {6}}}));
    // Seeks look for the lead channel's key frames only.
    EXPECT_EQ(m_host.SeekIFrame(reader.Handle(), kBegin + 300), 0);
    EXPECT_EQ(Next(reader.Handle(), m_host.ReadFrame)->pts, kBegin + 150);
}

TEST_F(DaxRead, InformationFramesBecomeTheContractsGpsAndSensorBlocks)
{
    DaxGps north;
    north.speedHundredths = 5034;
    north.latitude = 48.8566123;
    north.longitude = 2.3522456;
    north.courseHundredths = 27550;
    // The copies differ from north only in the fields changed, so each block below checks the sign
    // of the coordinates and the unit code mapping.
    DaxGps south = north;
    south.latitude = -33.8688;
    south.longitude = -151.2093;
    south.speedUnitCode = 2;
    DaxGps noFix = north;
    noFix.fix = 'V';
    noFix.speedUnitCode = 1;
    DaxGSensor sensor{12, -34, 56};

    DaxRecording r;
    r.startSeconds = kStart;
    r.endSeconds = kStart + 1;
    r.frames.push_back({DaxFrameType::Key, 0, TickPts(0), {1}});
    for (const Bytes& data : {GpsData(north), GpsData(south, 12), GpsData(noFix), GSensorData(sensor)}) {
        r.frames.push_back({DaxFrameType::Info, 0, TickPts(1), data});
    }
    Reader reader(m_host, Write(r), 0);
    ASSERT_EQ(reader.openResult, 0);
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    // One key frame followed by the four information frames.
    ASSERT_EQ(frames.size(), 5u);
    frames.erase(frames.begin());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(frames[i].type, REC_FRAME_INFO);
        ASSERT_EQ(frames[i].data.size(), 48u);
        EXPECT_EQ(frames[i].data[0], INFO_FLAG_GPS);
        EXPECT_EQ(frames[i].data[2] | frames[i].data[3], 0); // the head's length stays 0
    }

    // The expected values show the mapping: unit code 0 gives km/h, 2 knots, 1 mph; speed keeps
    // its hundredths (5034); course goes from hundredths to whole degrees with the fraction
    // dropped (27550 gives 275).
    const GpsBlock n = ReadGpsBlock(frames[0].data);
    EXPECT_EQ(n.valid, 1);
    EXPECT_EQ(n.speedUnit, GPS_SPEED_KMH);
    EXPECT_EQ(n.speed, 5034);
    EXPECT_EQ(n.course, 275);
    EXPECT_NEAR(n.latitude, 48.8566123, 2e-7);
    EXPECT_NEAR(n.longitude, 2.3522456, 2e-7);

    const GpsBlock s = ReadGpsBlock(frames[1].data);
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.speedUnit, GPS_SPEED_KNOTS);
    EXPECT_NEAR(s.latitude, -33.8688, 2e-7);
    EXPECT_NEAR(s.longitude, -151.2093, 2e-7);

    // Without a fix only speed and unit are told.
    const GpsBlock v = ReadGpsBlock(frames[2].data);
    EXPECT_EQ(v.valid, 0);
    EXPECT_EQ(v.speedUnit, GPS_SPEED_MPH);
    EXPECT_EQ(v.speed, 5034);
    EXPECT_EQ(v.course, 0);
    EXPECT_EQ(v.latitude, 0);

    // The sensor block is 28 bytes against 48 for GPS.
    ASSERT_EQ(frames[3].data.size(), 28u);
    EXPECT_EQ(frames[3].data[0], INFO_FLAG_GSENSOR);
    const _tagGSensorInfo g = ReadSensorBlock(frames[3].data);
    EXPECT_EQ(g.x, 12);
    EXPECT_EQ(g.y, -34);
    // x and y come through as written while z is reported with its sign turned, with unit 100.
    EXPECT_EQ(g.z, -56);
    EXPECT_EQ(g.unit, 100);
}

TEST_F(DaxRead, AskedForInformationFramesTheReaderReadsOnlyThemWhereTheIndexLeadsToThem)
{
    // Two channels of big pictures with a GPS reading every ten ticks.
    DaxRecording r;
    r.startSeconds = kStart;
    r.endSeconds = kStart + 2;
    r.mediaChannels = 3;
    // Frame indexes noted while building, for the damage cases: the first frame of tick 20, and
    // the GPS frame of tick 13.
    size_t firstOfTick20 = 0;
    size_t infoOfTick13 = 0;
    for (int tick = 0; tick < 50; ++tick) {
        if (tick == 20) firstOfTick20 = r.frames.size();
        for (int c = 1; c >= 0; --c) {
            const DaxFrameType type = tick % 25 == 0 ? DaxFrameType::Key : DaxFrameType::Video;
            // 20000-byte pictures on two channels over 50 ticks make about two megabytes, against
            // which the bytes an information-only read takes are measured.
            r.frames.push_back({type, c, TickPts(tick), Bytes(20000, static_cast<uint8_t>(tick))});
        }
        r.frames.push_back({DaxFrameType::Audio, 0, TickPts(tick), {0, static_cast<uint8_t>(tick), 'a'}});
        // GPS readings fall on ticks 3, 13, 23, 33 and 43: five in all.
        if (tick % 10 == 3) {
            if (tick == 13) infoOfTick13 = r.frames.size();
            r.frames.push_back({DaxFrameType::Info, 0, TickPts(tick),
                                GpsData({.speedHundredths = static_cast<uint16_t>(tick)})});
        }
    }
    const auto onlyInfo = [](const std::vector<Frame>& frames) {
        std::vector<Frame> info;
        for (const Frame& frame : frames)
            if (frame.type == REC_FRAME_INFO) info.push_back(frame);
        return info;
    };
    // The request type is set again before every call so each read asks for an information frame;
    // the 1000 cap ends the loop if the reader never reports the end.
    const auto readInfo = [this](void* handle) {
        std::vector<Frame> frames;
        _tagFrameInfo frame{};
        _tagFrameInfo request{};
        request.type = static_cast<int32_t>(REQ_READ_INFO_FRAME);
        while (frames.size() < 1000 && m_host.ReadFrame(handle, &frame, &request) == 0) {
            frames.push_back(CopyFrame(frame));
            request.type = static_cast<int32_t>(REQ_READ_INFO_FRAME);
        }
        return frames;
    };

    struct Case
    {
        const char* name;
        DaxDamage damage;
        // When false only the information frames are compared: the reader may still deliver other
        // frames where damage keeps the index from leading it.
        bool onlyInfo = true; // every read delivers an information frame
    };
    DaxDamage shortIndex;
    // The index holds only the entries up to the end of tick 19, so the readings of ticks 23, 33
    // and 43 are reachable only by reading on through the frames.
    shortIndex.indexCount = static_cast<int32_t>(firstOfTick20);
    DaxDamage entryElsewhere;
    // 4198400 is where the first frame begins, so this entry leads to a picture instead of the
    // reading.
    entryElsewhere.indexOffset = {{infoOfTick13, 4198400}};
    DaxDamage tagDamaged;
    tagDamaged.frameTag = {{infoOfTick13, "x..x"}};
    // Inside a picture of tick 20, behind the reading of tick 13.
    DaxDamage cut;
    cut.cutAt = 4198400;
    // Every frame up to tick 20 is counted whole, each with its 24-byte head, and the first
    // picture of tick 20 only by half its data: the cut falls 24 + 10000 bytes into that frame.
    for (size_t i = 0; i <= firstOfTick20; ++i)
        *cut.cutAt += 24 + r.frames[i].data.size() / (i == firstOfTick20 ? 2 : 1);
    const std::vector<Case> cases{{"intact", {}},
                                  {"frames past the index's last entry", shortIndex, false},
                                  {"an information frame's entry points elsewhere", entryElsewhere, false},
                                  {"an information frame's tag damaged", tagDamaged, false},
                                  {"the file cut short", cut, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaxRecording damaged = r;
        damaged.damage = c.damage;
        Reader reader(m_host, Write(damaged), 0);
        ASSERT_EQ(reader.openResult, 0);
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        const int64_t beforeFull = testsupport::ProcessBytesRead();
        const std::vector<Frame> full = ReadAll(m_host, reader.Handle());
        const int64_t fullBytes = testsupport::ProcessBytesRead() - beforeFull;
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        const int64_t beforeInfo = testsupport::ProcessBytesRead();
        const std::vector<Frame> info = readInfo(reader.Handle());
        const int64_t infoBytes = testsupport::ProcessBytesRead() - beforeInfo;

        // Whatever the damage, the information frames must match those of a full read-through, in
        // order.
        EXPECT_EQ(onlyInfo(info), onlyInfo(full));
        if (!c.onlyInfo) continue;
        EXPECT_EQ(info, onlyInfo(full));
        EXPECT_EQ(info.size(), 5u);
        // The pictures between are not read: a few hundred bytes of the
        // readings against the two megabytes a read-through takes.
        EXPECT_GT(fullBytes, 2000000);
        // The information-only read must take under 1% of the bytes of the read-through.
        EXPECT_LT(infoBytes * 100, fullBytes);
        // Reading from the start again delivers everything.
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        // An information-only read does not change how the next read-through behaves.
        EXPECT_EQ(ReadAll(m_host, reader.Handle()), full);
    }
}

TEST_F(DaxRead, TheChannelReadersOfOneFileReadItsIndexOnce)
{
    // Sixteen channels whose index runs far past the open's first read.
    constexpr int kChannels = 16;
    constexpr int kTicks = 250;
    // 16 channels times 250 ticks times 32 bytes each: 128000 bytes of index.
    constexpr int64_t kIndexBytes = int64_t{kChannels} * kTicks * 32;
    DaxRecording r;
    r.startSeconds = kStart;
    r.endSeconds = kStart + 10;
    r.mediaChannels = 0xFFFF;
    for (int tick = 0; tick < kTicks; ++tick)
        for (int c = 0; c < kChannels; ++c)
            r.frames.push_back({tick % 25 == 0 ? DaxFrameType::Key : DaxFrameType::Video, c, TickPts(tick),
                                {static_cast<uint8_t>(c), static_cast<uint8_t>(tick)}});
    const std::string path = Write(r, "R20240301-100000N_025_FFFF.264");

    // Readers are kept in the vector so every channel stays open while the next one opens.
    std::vector<std::unique_ptr<Reader>> readers;
    int64_t before = testsupport::ProcessBytesRead();
    readers.push_back(std::make_unique<Reader>(m_host, path, 0));
    ASSERT_EQ(readers.back()->openResult, 0);
    // The first open reads at least the whole index.
    EXPECT_GE(testsupport::ProcessBytesRead() - before, kIndexBytes);
    // The group's other channels open while the first stays open, as a
    // group's do: they share its read of the index and read only a few
    // frame heads each.
    before = testsupport::ProcessBytesRead();
    for (int c = 1; c < kChannels; ++c) {
        readers.push_back(std::make_unique<Reader>(m_host, path, c));
        ASSERT_EQ(readers.back()->openResult, 0);
    }
    // The other fifteen opens together read under a quarter of the index, under 32000 bytes.
    EXPECT_LT((testsupport::ProcessBytesRead() - before) * 4, kIndexBytes);
    for (int c = 0; c < kChannels; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(m_host.SeekBegin(readers[static_cast<size_t>(c)]->Handle()), 0);
        EXPECT_EQ(ReadAll(m_host, readers[static_cast<size_t>(c)]->Handle()), ExpectedFrames(r.frames, c));
    }
}

TEST_F(DaxRead, SoundCodecComesFromTheChannelsMediaInformation)
{
    struct Case
    {
        int32_t audioType;
        uint16_t mediaChannels;
        int channel;
        int codec;
    };
    // Only sound type 0 on a channel with media information gives A-law; anything else falls back
    // to the recorder's own codec. Channel 1 under media channels 1 and channel 16 under 0xFFFF
    // (channels 0 to 15) have no such information.
    const Case cases[] = {
        {0, 1, 0, AUDIO_CODEC_G711_ALAW},
        {1, 1, 0, AUDIO_CODEC_DAX_VOICE},
        {7, 1, 0, AUDIO_CODEC_DAX_VOICE},
        {0, 1, 1, AUDIO_CODEC_DAX_VOICE}, // no media information for the channel
        {0, 0xFFFF, 16, AUDIO_CODEC_DAX_VOICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.audioType << " " << c.mediaChannels << " " << c.channel);
        DaxRecording r = TwoChannels();
        r.audioType = c.audioType;
        r.mediaChannels = c.mediaChannels;
        Reader reader(m_host, Write(r), c.channel);
        ASSERT_EQ(reader.openResult, 0);
        WAVEFORMATEX format{};
        int frameBytes = 0, codec = 0, param = 0;
        EXPECT_EQ(m_host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &codec, &param), 0);
        EXPECT_EQ(codec, c.codec);
        // The frame size and the 8 kHz 16-bit format are the same in every case; only the codec
        // changes.
        EXPECT_EQ(frameBytes, 1280);
        EXPECT_EQ(format.nSamplesPerSec, 8000u);
        EXPECT_EQ(format.wBitsPerSample, 16);
    }
}

TEST_F(DaxRead, ConfigValueGivesChannelZerosSoundToChannelFour)
{
    DaxRecording r;
    r.startSeconds = kStart;
    r.endSeconds = kStart + 1;
    // Channel 4 has a picture and its own sound at tick 1; channel 0 has only sound, at tick 0.
    // Each payload's first byte tells which sound came through.
    r.frames = {{DaxFrameType::Key, 4, TickPts(0), {1}},
                {DaxFrameType::Audio, 0, TickPts(0), {2}},
                {DaxFrameType::Audio, 4, TickPts(1), {3}}};
    const std::string path = Write(r, "R20240301-100000N_025_11.264");
    auto sounds = [&](PluginHost& host, int channel) {
        Reader reader(host, path, channel);
        host.SeekBegin(reader.Handle());
        std::vector<uint8_t> firstBytes;
        for (const Frame& frame : ReadAll(host, reader.Handle())) {
            if (frame.type == REC_FRAME_AUDIO) firstBytes.push_back(frame.data[0]);
        }
        return firstBytes;
    };
    // With no config file the switch is off: channel 4 gets only its own sound.
    EXPECT_EQ(sounds(m_host, 4), std::vector<uint8_t>{3});

    // A copy of the plug-in beside a config.ini that turns the rule on.
    const fs::path folder = m_dir.Path() / "plugin" / "avfile_dax";
    fs::create_directories(folder);
    // The copy makes the config.ini written beside it the one found next to the loaded plug-in.
    fs::copy_file(kPlugin, folder / "libmerrow_dax.so");
    WriteFile(folder / "config.ini", "[CONFIG]\nVALUE=1\n");
    PluginHost switched((folder / "libmerrow_dax.so").string());
    // Switched on, channel 4 also gets channel 0's sound, in time order, while channel 0 still
    // gets only its own.
    EXPECT_EQ(sounds(switched, 4), (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(sounds(switched, 0), std::vector<uint8_t>{2});

    // The user's copy under the plug-in's place in the program folder holds
    // over the file beside the plug-in.
    const fs::path other = m_dir.Path() / "program" / "plugin" / "avfile_dax";
    fs::create_directories(other);
    fs::copy_file(kPlugin, other / "libmerrow_dax.so");
    WriteFile(other / "config.ini", "[CONFIG]\nVALUE=0\n");
    const fs::path config = m_dir.Path() / "config";
    fs::create_directories(config / "ZorvanePlayer" / "plugin" / "avfile_dax");
    WriteFile(config / "ZorvanePlayer" / "plugin" / "avfile_dax" / "config.ini", "[CONFIG]\nVALUE=1\n");
    // The variable is removed again right after the host is made, so the result below shows the
    // setting was taken while the plug-in loaded.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    PluginHost user((other / "libmerrow_dax.so").string());
    unsetenv("XDG_CONFIG_HOME");
    // The user's file (VALUE=1) overrides the VALUE=0 beside this copy of the plug-in.
    EXPECT_EQ(sounds(user, 4), (std::vector<uint8_t>{2, 3}));
}
