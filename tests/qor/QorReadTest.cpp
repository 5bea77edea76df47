// Opening and reading .grec recordings through the plug-in's exports: the
// file information and sound format from the header, a read-through of
// every chunk with video pieces joined, the information records in each
// form, seeks and key-frame steps with and without the index.

#include "QorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qorfixture;
using namespace qortest;
using testsupport::TempDir;

namespace {

// Each test gets its own plug-in host for kPlugin and its own temporary folder. Write saves a
// recording there under FileName() and returns the path for a Reader.
class QorRead : public ::testing::Test
{
protected:
    std::string Write(const QorRecording& recording)
    {
        const std::string path = m_dir.Folder() + FileName();
        WriteQorFile(path, recording);
        return path;
    }

    PluginHost m_host{kPlugin};
    TempDir m_dir;
};

// Twenty seconds, a key frame every second with a GPS record whose speed
// tells the second, and 24 other frames after each.
QorRecording TwentySeconds(bool index)
{
    QorRecording r;
    r.index = index;
    // 500 ticks with a key frame every 25 ticks, 20 in all. Each frame's two data bytes hold the
    // tick number, low byte first. Each key frame is followed by an information record at pts 0
    // whose speed is tick / 25.
    for (int tick = 0; tick < 500; ++tick) {
        const bool key = tick % 25 == 0;
        r.chunks.push_back({key ? QorChunkKind::Key : QorChunkKind::Video,
                            '0',
                            TickPts(tick),
                            {static_cast<uint8_t>(tick), static_cast<uint8_t>(tick >> 8)}});
        if (key) {
            QorGps gps;
            gps.speed = static_cast<int16_t>(tick / 25);
            r.chunks.push_back({QorChunkKind::Info, '9', 0, BinaryInfo(gps, std::nullopt)});
        }
    }
    return r;
}

int SpeedOf(const Frame& info)
{
    // Frames shorter than 48 bytes hold no whole GPS block, so they give −1. In the binary form
    // the delivered speed is 100 times the written one, so second n reads as n × 100.
    return info.data.size() >= 48 ? ReadGpsBlock(info.data).speed : -1;
}

} // namespace

// The start time, end time, duration, frame rate, codec, start date and terminal texts come from
// the recording; GetIOName returns 1 for it.
TEST_F(QorRead, FileInformationComesFromTheHeaderAndTheName)
{
    QorRecording recording = TwoSeconds();
    recording.header.videoCodec = VIDEO_CODEC_H265;
    recording.header.texts = {"SN-0001", "Driver One", "AB-123", "Driver Two"};
    Reader reader(m_host, Write(recording), 0);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    EXPECT_EQ(m_host.GetFileInfo(reader.Handle(), &info), 0);
    EXPECT_EQ(int64_t{info.beginPts}, TickPts(0));
    // To the last picture, behind the last key frame the index names.
    EXPECT_EQ(int64_t{info.endPts}, TickPts(49));
    // 1960 ms = TickPts(49) − TickPts(0): 49 ticks of 40 ms.
    EXPECT_EQ(info.durationMs, 1960);
    EXPECT_EQ(info.frameRate, 5);
    EXPECT_EQ(info.videoCodec, VIDEO_CODEC_H265);
    const SYSTEMTIME start = info.start;
    EXPECT_EQ(start.wYear, 2024);
    EXPECT_EQ(start.wMonth, 3);
    EXPECT_EQ(start.wDay, 5);
    EXPECT_EQ(start.wHour, 10);
    int codec = -1;
    EXPECT_EQ(m_host.GetVideoDecode(reader.Handle(), &codec), 0);
    EXPECT_EQ(codec, VIDEO_CODEC_H265);

    _tagTerminalInfo terminal{};
    EXPECT_EQ(m_host.GetTerminalInfo(reader.Handle(), &terminal), 0);
    EXPECT_STREQ(terminal.text[0], "SN-0001");
    EXPECT_STREQ(terminal.text[1], "Driver One");
    EXPECT_STREQ(terminal.text[2], "AB-123");
    EXPECT_STREQ(terminal.text[3], "Driver Two");
    // A fifth text, never written, reads as empty.
    EXPECT_STREQ(terminal.text[4], "");
    _tagIOName names{};
    EXPECT_EQ(m_host.GetIOName(reader.Handle(), &names), 1);
}

// Each audio type maps to a codec, a parameter, a sound format and a frame size. Some types keep
// the header's 2 channels at 11025 Hz; others bring their own rate and channel count. For example,
// type 12 gives codec 4 and parameter 3 at 16000 Hz, 2 channels, with 8192-byte frames.
TEST_F(QorRead, AudioTypesGiveCodecParameterAndFormat)
{
    struct Case
    {
        uint32_t audioType;
        int codec;
        int param;
        int channels;
        int rate;
        int frameBytes;
    };
    // The header's own format is 2 channels at 11025 Hz.
    const Case cases[] = {
        {1, 2, 1, 1, 8000, 1280},   {7, 2, 5, 1, 8000, 1280},   {8, 2, 4, 1, 8000, 1280},
        {9, 2, 2, 1, 8000, 1280},   {2, 1, 1, 2, 11025, 1280},  {16, 1, 1, 2, 11025, 1280},
        {3, 3, 1, 2, 11025, 1280},  {4, 3, 5, 2, 11025, 1280},  {5, 3, 4, 2, 11025, 1280},
        {6, 3, 2, 2, 11025, 1280},  {10, 8, 0, 2, 11025, 1280}, {11, 7, 0, 2, 11025, 1280},
        {12, 4, 3, 2, 16000, 8192}, {13, 4, 2, 2, 32000, 8192}, {15, 4, 4, 2, 48000, 8192},
        {17, 6, 0, 1, 8000, 1280},  {18, 5, 0, 1, 8000, 1280},  {0, 0, 0, 2, 11025, 1280},
        {14, 0, 0, 2, 11025, 1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audioType);
        QorRecording recording = TwoSeconds();
        recording.header.audioType = c.audioType;
        recording.header.channels = 2;
        recording.header.sampleRate = 11025;
        Reader reader(m_host, Write(recording), 0);
        ASSERT_EQ(reader.openResult, 0);
        WAVEFORMATEX format{};
        int frameBytes = 0, codec = -1, param = -1;
        EXPECT_EQ(m_host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &codec, &param), 0);
        EXPECT_EQ(codec, c.codec);
        EXPECT_EQ(param, c.param);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(static_cast<int>(format.nSamplesPerSec), c.rate);
        EXPECT_EQ(format.wBitsPerSample, 16);
        // With 16-bit samples, bytes per second = rate × channels × 2; for example, 11025 × 2 × 2
        // = 44100.
        EXPECT_EQ(static_cast<int>(format.nAvgBytesPerSec), c.rate * c.channels * 2);
        EXPECT_EQ(frameBytes, c.frameBytes);
    }

    // A header without rate and bits, or with a format no card plays, gives
    // 8000 Hz mono.
    for (const uint32_t channels : {0u, 1u, 100000u}) {
        QorRecording recording = TwoSeconds();
        recording.header.channels = channels;
        recording.header.sampleRate = channels == 1 ? 0 : 8000;
        recording.header.bits = channels == 1 ? 0 : 16;
        Reader reader(m_host, Write(recording), 0);
        ASSERT_EQ(reader.openResult, 0);
        WAVEFORMATEX format{};
        m_host.GetWaveFormat(reader.Handle(), &format, nullptr, nullptr, nullptr);
        EXPECT_EQ(format.nChannels, 1) << channels;
        EXPECT_EQ(format.nSamplesPerSec, 8000u) << channels;
    }
}

// Pieces are joined into one frame. Three 1452-byte pieces and a 500-byte one give 3 × 1452 + 500
// = 4856 bytes; thirty pieces on stream '1' and a 7-byte one give 43567.
TEST_F(QorRead, ReadThroughDeliversEveryChunkInOrderWithPiecesJoined)
{
    QorRecording recording = TwoSeconds();
    // A frame in three pieces and a last one, another in thirty, sound of
    // the second kind, and a chunk without a frame.
    auto at = recording.chunks.begin() + 10;
    // insert returns an iterator to the new chunk; adding 1 places the next insert after it, which
    // keeps the written order.
    for (int piece = 0; piece < 3; ++piece)
        at = recording.chunks.insert(
                 at, {QorChunkKind::Video, '0', TickPts(3) + 1, Bytes(1452, uint8_t(piece))}) +
             1;
    at = recording.chunks.insert(at, {QorChunkKind::Video, '0', TickPts(3) + 2, Bytes(500, 0xEE)}) + 1;
    for (int piece = 0; piece < 30; ++piece)
        at = recording.chunks.insert(
                 at, {QorChunkKind::Video, '1', TickPts(3) + 3, Bytes(1452, uint8_t(piece))}) +
             1;
    at = recording.chunks.insert(at, {QorChunkKind::Video, '1', TickPts(3) + 4, Bytes(7, 0xDD)}) + 1;
    at = recording.chunks.insert(at, {QorChunkKind::AudioWb, '0', TickPts(3) + 5, {1, 2, 3}}) + 1;
    recording.chunks.insert(at, {QorChunkKind::NoFrame, '0', 0, {9, 9}});

    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "with index" : "without index");
        recording.index = index;
        Reader reader(m_host, Write(recording), 0);
        ASSERT_EQ(reader.openResult, 0);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        EXPECT_EQ(WithoutInfoBytes(frames), ExpectedFrames(recording.chunks, TickPts(0)));
        const auto joined =
            std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.data.size() == 4856; });
        ASSERT_NE(joined, frames.end());
        // Byte 1452 is the first byte of the second piece, filled with 1; byte 4855 is the last
        // byte of the 500-byte piece, 0xEE.
        EXPECT_EQ(joined->data[1452], 1);
        EXPECT_EQ(joined->data[4855], 0xEE);
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                                [](const Frame& f) { return f.data.size() == 30 * 1452 + 7; }));
        // At the end it stays at the end; from the start it reads the same again.
        EXPECT_FALSE(Next(reader.Handle(), m_host.ReadFrame));
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        // The second read-through must equal the first, frame for frame.
        EXPECT_EQ(ReadAll(m_host, reader.Handle()), frames);
    }
}

// Each case writes one information record behind a key frame, read in the form the header's
// formCode chooses, and checks the frame delivered for it. It checks the length in the frame's
// head, the GPS flag and block, and the G-sensor flag and block. A length of 0 means the record
// gives no frame.
TEST_F(QorRead, InformationRecordsOfEachForm)
{
    QorGps gps;
    gps.latitude = -33.8568;
    gps.longitude = 151.2153;
    gps.speed = 61;
    gps.course = 270;
    gps.speedUnitCode = 2;
    QorGps fixedGps = gps;
    fixedGps.course = 27050; // hundredths
    QorGps noFix = gps;
    noFix.fix = 'V';
    const QorGSensor sensor{12, -34, 1000, 1000};
    struct Case
    {
        const char* name;
        uint32_t formCode;
        Bytes record;
        uint32_t length; // of the payload; 0: nothing delivered
        int valid;
        int speedUnit;
        int speed;
        int course;
        bool position;  // the GPS block holds the written position
        int sensorUnit; // 0: no G-sensor block
    };
    Bytes binaryCut = BinaryInfo(gps, std::nullopt);
    binaryCut.resize(20); // the reading ends behind the record
    Bytes flagsCut = FlagsInfo(gps, 7);
    flagsCut.resize(40);
    // In the binary and fixed forms, speed 61 is delivered as 6100 and course 27050 (hundredths)
    // as 270; the offset and flags forms deliver 61. In the position case, the high bits set above
    // 612 and 270 are dropped, which leaves 6120 and 270.
    const Case cases[] = {
        {"binary, fix and G-sensor", 0, BinaryInfo(gps, sensor), 72, 1, 1, 6100, 270, true, 1000},
        {"binary, long head and extra bytes", 21, BinaryInfo(gps, sensor, true, true), 72, 1, 1, 6100, 270,
         true, 1000},
        {"binary, course in hundredths", 0, BinaryInfo(fixedGps, std::nullopt), 48, 1, 1, 6100, 270, true, 0},
        {"binary, no fix", 0, BinaryInfo(noFix, std::nullopt), 48, 0, 0, 0, 0, false, 0},
        {"binary, G-sensor without a unit", 0, BinaryInfo(gps, QorGSensor{1, 2, 3, 0}), 48, 1, 1, 6100, 270,
         true, 0},
        {"binary, reading cut off", 0, binaryCut, 48, 0, 0, 0, 0, false, 0},
        {"fixed GPS", 14, FixedGpsInfo(fixedGps), 48, 1, 2, 6100, 270, true, 0},
        {"fixed GPS without fix", 27, FixedGpsInfo(QorGps{.fix = 'V', .speedUnitCode = 3, .speed = 7}), 48, 0,
         3, 700, 0, false, 0},
        {"fixed G-sensor", 27, FixedGSensorInfo(sensor), 28, 0, 0, 0, 0, false, 100},
        {"fixed by length", 4, FixedGpsInfo(fixedGps), 48, 1, 2, 6100, 270, true, 0},
        {"position", 4, PositionInfo(612 | 0xC000, 270 | 0xFE00, -33.8568, 151.2153), 48, 1, 1, 6120, 270,
         true, 0},
        {"offset", 0, OffsetInfo(gps), 48, 1, 2, 61, 270, true, 0},
        {"flags", 0, FlagsInfo(gps, 7), 48, 1, 2, 61, 270, true, 0},
        {"flags, reading cut off", 0, flagsCut, 0, 0, 0, 0, 0, false, 0},
        {"form 21", 21, OffsetInfo(gps), 0, 0, 0, 0, 0, false, 0},
        {"too short for any form", 0, Bytes{8, 0}, 0, 0, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QorRecording recording;
        recording.header.formCode = c.formCode;
        recording.chunks = {{QorChunkKind::Key, '0', TickPts(0), {1}},
                            {QorChunkKind::Info, '9', 0, c.record},
                            {QorChunkKind::Video, '0', TickPts(1), {2}}};
        Reader reader(m_host, Write(recording), 0);
        ASSERT_EQ(reader.openResult, 0);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        // A record without information is passed over.
        ASSERT_EQ(frames.size(), c.length == 0 ? 2u : 3u);
        if (c.length == 0) continue;
        const Frame& info = frames[1];
        EXPECT_EQ(info.type, REC_FRAME_INFO);
        EXPECT_EQ(info.pts, TickPts(0));
        ASSERT_EQ(info.data.size(), c.length);
        // The head is little-endian: flags are in bytes 0–1 and the length in bytes 2–3.
        const uint16_t flags = static_cast<uint16_t>(info.data[0] | info.data[1] << 8);
        EXPECT_EQ(info.data[2] | info.data[3] << 8, static_cast<int>(c.length))
            << "the head tells the length";
        const bool hasGps = (flags & INFO_FLAG_GPS) != 0;
        // Only the 28-byte G-sensor-only record has no GPS block.
        EXPECT_EQ(hasGps, c.length != 28);
        if (hasGps) {
            const GpsBlock block = ReadGpsBlock(info.data);
            EXPECT_EQ(block.valid, c.valid);
            EXPECT_EQ(block.speedUnit, c.speedUnit);
            EXPECT_EQ(block.speed, c.speed);
            EXPECT_EQ(block.course, c.course);
            EXPECT_NEAR(block.latitude, c.position ? -33.8568 : 0, 1e-6);
            EXPECT_NEAR(block.longitude, c.position ? 151.2153 : 0, 1e-6);
        }
        EXPECT_EQ((flags & INFO_FLAG_GSENSOR) != 0, c.sensorUnit != 0);
        if (c.sensorUnit != 0) {
            // The 24-byte sensor block follows the 48-byte GPS block or the 4-byte head: 48 + 24 =
            // 72 and 4 + 24 = 28.
            const _tagGSensorInfo block = ReadSensorBlock(info.data, hasGps ? 48 : 4);
            EXPECT_EQ(block.x, 12);
            EXPECT_EQ(block.y, -34);
            EXPECT_EQ(block.z, 1000);
            EXPECT_EQ(block.unit, c.sensorUnit);
        }
    }
}

// The key frame read after each seek is the latest one at or before the target. With 40000 per
// tick and a key frame every 25 ticks, TickPts(137) gives tick 137 and then key frame 125.
// TickPts(250) − 1 gives (10000000 − 1) / 40000 = 249, so key frame 225.
TEST_F(QorRead, SeeksLandOnTheLatestKeyFrameAtOrBefore)
{
    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "with index" : "without index");
        Reader reader(m_host, Write(TwentySeconds(index)), 0);
        ASSERT_EQ(reader.openResult, 0);
        void* handle = reader.Handle();
        // Key frames every 25 ticks.
        for (const int64_t target : {TickPts(0), TickPts(12), TickPts(137), TickPts(250) - 1, TickPts(250),
                                     TickPts(262), TickPts(475), TickPts(480), TickPts(499)}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(m_host.SeekIFrame(handle, target), 0);
            const auto key = Next(handle, m_host.ReadFrame);
            ASSERT_TRUE(key);
            EXPECT_EQ(key->type, REC_FRAME_KEY_VIDEO);
            EXPECT_EQ(key->pts, TickPts(static_cast<int>((target - TickPts(0)) / 40000 / 25 * 25)));
        }
        // Outside the recording: the position stays.
        ASSERT_EQ(m_host.SeekIFrame(handle, TickPts(250)), 0);
        EXPECT_EQ(m_host.SeekIFrame(handle, TickPts(0) - 1), 1);
        const auto next = Next(handle, m_host.ReadFrame);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->type, REC_FRAME_KEY_VIDEO);
    }
}

// Through the index, each key-frame step delivers the key frame together with its information
// record.
TEST_F(QorRead, KeyFrameStepsThroughTheIndexCarryTheirRecords)
{
    Reader reader(m_host, Write(TwentySeconds(true)), 0);
    ASSERT_EQ(reader.openResult, 0);
    void* handle = reader.Handle();
    // A run forward starts at the key frame of the last time delivered.
    for (int tick = 0; tick < 30; ++tick)
        ASSERT_TRUE(Next(handle, m_host.ReadFrame));
    for (int second = 1; second < 20; ++second) {
        const auto step = NextDelivery(handle, m_host.BackwardIFrame);
        ASSERT_TRUE(step) << second;
        EXPECT_EQ(step->frame.type, REC_FRAME_KEY_VIDEO);
        EXPECT_EQ(step->frame.pts, TickPts(second * 25));
        EXPECT_EQ(step->info.type, REC_FRAME_INFO);
        EXPECT_EQ(step->info.pts, TickPts(second * 25));
        EXPECT_EQ(SpeedOf(step->info), second * 100);
    }
    EXPECT_FALSE(NextDelivery(handle, m_host.BackwardIFrame)) << "past the last key frame";
    // Back: the run starts at the key frame last delivered.
    for (int second = 19; second >= 0; --second) {
        const auto step = NextDelivery(handle, m_host.ForwardIFrame);
        ASSERT_TRUE(step) << second;
        EXPECT_EQ(step->frame.pts, TickPts(second * 25));
        EXPECT_EQ(SpeedOf(step->info), second * 100);
    }
    EXPECT_FALSE(NextDelivery(handle, m_host.ForwardIFrame)) << "before the first key frame";
    // A plain read goes on behind the key frame stepped to.
    EXPECT_EQ(Next(handle, m_host.ReadFrame)->type, REC_FRAME_INFO);
    EXPECT_EQ(Next(handle, m_host.ReadFrame)->pts, TickPts(1));
}

// Without an index, key-frame steps scan the data: they reach the key frame at each second, bring
// no information record, and the run back ends at tick 0.
TEST_F(QorRead, KeyFrameStepsWithoutAnIndexScanTheData)
{
    Reader reader(m_host, Write(TwentySeconds(false)), 0);
    ASSERT_EQ(reader.openResult, 0);
    void* handle = reader.Handle();
    // This one read sets the position at tick 0's key frame, where the forward run starts.
    ASSERT_EQ(Next(handle, m_host.ReadFrame)->pts, TickPts(0));
    // Forward from the key frame reached, the next ones.
    for (int second = 1; second < 20; ++second) {
        const auto step = NextDelivery(handle, m_host.BackwardIFrame);
        ASSERT_TRUE(step) << second;
        EXPECT_EQ(step->frame.pts, TickPts(second * 25));
        EXPECT_EQ(step->frame.type, REC_FRAME_KEY_VIDEO);
        EXPECT_TRUE(step->info.data.empty()) << "records come only through the index";
    }
    EXPECT_FALSE(NextDelivery(handle, m_host.BackwardIFrame));
    // Back: the run starts at the key frame last reached.
    for (int second = 19; second >= 0; --second) {
        const auto step = NextDelivery(handle, m_host.ForwardIFrame);
        ASSERT_TRUE(step) << second;
        EXPECT_EQ(step->frame.pts, TickPts(second * 25));
    }
    EXPECT_FALSE(NextDelivery(handle, m_host.ForwardIFrame));
    // After the scan, tick 0's record still comes through a plain read.
    EXPECT_EQ(Next(handle, m_host.ReadFrame)->type, REC_FRAME_INFO);
}
