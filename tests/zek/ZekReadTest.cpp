// Opening and reading .hdt recordings through the plug-in's exports: the
// file information from the name and the header, a read-through with the
// text records converted beside their video frames, a recording that
// passes midnight, seeks by second and key-frame steps.

#include "OutFile.h"
#include "TestSupport.h"
#include "ZekTestSupport.h"

#include <gtest/gtest.h>

using namespace zekfixture;
using namespace zektest;
using testsupport::TempDir;

namespace {

// Each test gets one plug-in host and a temporary folder; Write places a recording there and
// returns the full path that Reader opens.
class ZekRead : public ::testing::Test
{
protected:
    // The name defaults to FileName(), so a test that needs two files open at once passes a second
    // name, as the no-index part of the seek test does with FileName(10, 30, 1).
    std::string Write(const ZekRecording& recording, const std::string& name = FileName())
    {
        const std::string path = m_dir.Folder() + name;
        WriteZekFile(path, recording);
        return path;
    }

    PluginHost m_host{kPlugin};
    TempDir m_dir;
};

// The information frame each video frame brought, as read through.
std::vector<Frame> InfoFrames(PluginHost& host, void* handle)
{
    // Reads until NextDelivery yields nothing; sound must bring empty info bytes and is left out,
    // so the result holds one entry per video frame, each typed REC_FRAME_INFO and stamped with
    // its video frame's pts.
    std::vector<Frame> infos;
    while (auto delivery = NextDelivery(handle, host.ReadFrame)) {
        if (delivery->frame.type == REC_FRAME_AUDIO) {
            EXPECT_TRUE(delivery->info.data.empty()) << "sound brings no information frame";
            continue;
        }
        EXPECT_EQ(delivery->info.type, REC_FRAME_INFO);
        EXPECT_EQ(delivery->info.pts, delivery->frame.pts);
        infos.push_back(delivery->info);
    }
    return infos;
}

} // namespace

TEST_F(ZekRead, FileInformationComesFromTheNameAndTheHeader)
{
    // The name's leading letter alone decides the alarm flag: 'A' gives 1, 'P' gives 0, from the
    // same recording.
    for (const char kind : {'P', 'A'}) {
        SCOPED_TRACE(kind);
        Reader reader(m_host, Write(FourSeconds(), FileName(10, 30, 0, kind)), 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        EXPECT_EQ(m_host.GetFileInfo(reader.Handle(), &info), 0);
        EXPECT_EQ(int64_t{info.beginPts}, TickPts(0));
        // To the last picture, behind the last second the index names.
        EXPECT_EQ(int64_t{info.endPts}, TickPts(99));
        // 99 ticks of 40 ms from the first picture to the last: 99 × 40 = 3960.
        EXPECT_EQ(info.durationMs, 3960);
        EXPECT_EQ(info.alarm, kind == 'A' ? 1 : 0);
        EXPECT_EQ(info.frameRate, 25);
        const SYSTEMTIME start = info.start;
        EXPECT_EQ(start.wYear, 2024);
        EXPECT_EQ(start.wDay, 6);
        EXPECT_EQ(start.wHour, 10);
        EXPECT_EQ(start.wMinute, 30);
        WAVEFORMATEX format{};
        int frameBytes = 0, codec = 0;
        EXPECT_EQ(m_host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &codec, nullptr), 0);
        EXPECT_EQ(codec, AUDIO_CODEC_G711_ALAW);
        EXPECT_EQ(frameBytes, 3200);
        EXPECT_EQ(format.nSamplesPerSec, 8000u);
        _tagTerminalInfo terminal{};
        _tagIOName names{};
        // Both calls are held to a result of 1 here, unlike the 0 of the other exports.
        EXPECT_EQ(m_host.GetTerminalInfo(reader.Handle(), &terminal), 1);
        EXPECT_EQ(m_host.GetIOName(reader.Handle(), &names), 1);
    }
}

TEST_F(ZekRead, ReadThroughDeliversEveryFrameWithItsRecords)
{
    const ZekRecording recording = FourSeconds();
    Reader reader(m_host, Write(recording), 0);
    ASSERT_EQ(reader.openResult, 0);
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    EXPECT_EQ(ReadAll(m_host, reader.Handle()), ExpectedFrames(recording.frames));
    // The second read-through starts again from the beginning, since the first left the reader at
    // the end.
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    const std::vector<Frame> infos = InfoFrames(m_host, reader.Handle());
    // One info frame per video frame; only every 25th, the key frames of seconds 0 to 3, carries
    // 48 bytes, and its GPS speed is the second times 1000, e.g. i = 50 gives 2000.
    ASSERT_EQ(infos.size(), 100u);
    for (size_t i = 0; i < infos.size(); ++i) {
        if (i % 25 != 0) {
            EXPECT_TRUE(infos[i].data.empty()) << i;
            continue;
        }
        ASSERT_EQ(infos[i].data.size(), 48u) << i;
        EXPECT_EQ(infos[i].data[0], INFO_FLAG_GPS);
        EXPECT_EQ(infos[i].data[2], 0) << "the head's length stays 0";
        EXPECT_EQ(ReadGpsBlock(infos[i].data).speed, static_cast<int>(i / 25 * 1000));
    }
    // At the end it stays at the end.
    EXPECT_FALSE(Next(reader.Handle(), m_host.ReadFrame));
}

TEST_F(ZekRead, TextRecordsOfEachKind)
{
    const std::string unterminated(72, '7');
    struct Case
    {
        const char* name;
        std::vector<std::string> records;
        size_t length; // of the payload
        int valid;     // -1: no GPS block
        double longitude;
        double latitude;
        int speed;
        int course;
        int sensorX; // -32768: no G-sensor block
        int sensorZ;
    };
    // Payload sizes: 4 bytes with neither block, 48 with GPS, 28 with the G-sensor alone, 72 with
    // both. Speed is kept in hundredths (36.6 gives 3660, 999.9 is held at 32767); G-sensor values
    // in units of 1024 (0.5 gives 512, 0.01 gives 10, -1 gives -1024).
    const Case cases[] = {
        {"fix east north", {"A E:114.05 N:22.54 36.6 90"}, 48, 1, 114.05, 22.54, 3660, 90, -32768, 0},
        {"fix west south", {"A W:58.38 S:34.6 120.25 271"}, 48, 1, -58.38, -34.6, 12025, 271, -32768, 0},
        {"no fix", {"V E:114.05 N:22.54 36.6 90"}, 48, 0, 0, 0, 3660, 0, -32768, 0},
        {"sensor", {"GSENSOR 0.5 -0.25 1.0"}, 28, -1, 0, 0, 0, 0, 512, 1024},
        {"both, empty records passed over",
         {"", "A E:1.5 N:2.5 10 5", "GSENSOR 0.01 0 -1"},
         72,
         1,
         1.5,
         2.5,
         1000,
         5,
         10,
         -1024},
        {"the last of a kind counts",
         {"A E:1 N:1 1 1", "GSENSOR 1 1 1", "A E:2 N:2 2 2", "GSENSOR 0 0 2"},
         72,
         1,
         2,
         2,
         200,
         2,
         0,
         2048},
        {"blanks and signs as a scan takes them",
         {"A  E: +3.5  N:-4 +7 -8"},
         48,
         1,
         3.5,
         -4,
         700,
         -8,
         -32768,
         0},
        {"speed beyond what the block holds", {"A E:1 N:1 999.9 1"}, 48, 1, 1, 1, 32767, 1, -32768, 0},
        {"fields missing", {"A E:114.05 N:22.54 36.6"}, 4, -1, 0, 0, 0, 0, -32768, 0},
        {"not a number", {"A E:east N:22.54 36.6 90", "GSENSOR nan 1 1"}, 4, -1, 0, 0, 0, 0, -32768, 0},
        {"no terminating zero", {unterminated}, 4, -1, 0, 0, 0, 0, -32768, 0},
        {"sensor text after other text", {"x GSENSOR 1 1 1"}, 4, -1, 0, 0, 0, 0, -32768, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZekRecording recording;
        recording.startTimeOfDayMs = kStartMs;
        recording.frames = {{true, true, TickMs(0), {1, 2, 3}, c.records}};
        // Only the unterminated case has a first record of 72 characters. A placeholder is written
        // instead, and its bytes are then overwritten, which relies on the record filling the
        // file's last 72 bytes.
        if (c.records.front().size() == 72) {
            // The writer keeps a record's zero; the reader must not need it.
            recording.frames[0].records = {"placeholder"};
        }
        Bytes file = ZekFileBytes(recording);
        if (c.records.front().size() == 72)
            std::copy(c.records.front().begin(), c.records.front().end(), file.end() - 72);
        // Written from the patched bytes rather than through Write, so the copy above reaches the
        // file.
        testkit::WriteFileBytes(m_dir.Folder() + FileName(), file);
        Reader reader(m_host, m_dir.Folder() + FileName(), 0);
        ASSERT_EQ(reader.openResult, 0);
        const auto delivery = NextDelivery(reader.Handle(), m_host.ReadFrame);
        ASSERT_TRUE(delivery);
        EXPECT_EQ(delivery->frame.data, (Bytes{1, 2, 3})) << "the records are not part of the video";
        const Bytes& payload = delivery->info.data;
        ASSERT_EQ(payload.size(), c.length);
        const bool hasGps = (payload[0] & INFO_FLAG_GPS) != 0;
        EXPECT_EQ(hasGps, c.valid >= 0);
        if (hasGps) {
            const GpsBlock gps = ReadGpsBlock(payload);
            EXPECT_EQ(gps.valid, c.valid);
            EXPECT_EQ(gps.speedUnit, GPS_SPEED_KMH);
            EXPECT_DOUBLE_EQ(gps.longitude, c.longitude);
            EXPECT_DOUBLE_EQ(gps.latitude, c.latitude);
            EXPECT_EQ(gps.speed, c.speed);
            EXPECT_EQ(gps.course, c.course);
        }
        EXPECT_EQ((payload[0] & INFO_FLAG_GSENSOR) != 0, c.sensorX != -32768);
        if (c.sensorX != -32768) {
            // The G-sensor block follows the GPS block when there is one (offset 48), else it
            // follows the 4-byte head.
            const _tagGSensorInfo sensor = ReadSensorBlock(payload, hasGps ? 48 : 4);
            EXPECT_EQ(sensor.x, c.sensorX);
            EXPECT_EQ(sensor.z, c.sensorZ);
            EXPECT_EQ(sensor.unit, 1024);
        }
    }
}

TEST_F(ZekRead, RecordCountsTheFrameCannotHoldMeanNoRecords)
{
    // Counts of 17, 1000 and -3 cannot fit, and even 1 is too many for 72 bytes of video; every
    // case must deliver all 72 bytes as video and no info bytes.
    for (const int32_t claimed : {17, 1000, -3, 1}) {
        SCOPED_TRACE(claimed);
        ZekRecording recording;
        recording.startTimeOfDayMs = kStartMs;
        // 72 bytes of video: one record would leave nothing of it.
        recording.frames = {{true, true, TickMs(0), Bytes(72, 'v'), {}}};
        recording.damage.recordCount = claimed;
        Reader reader(m_host, Write(recording), 0);
        ASSERT_EQ(reader.openResult, 0);
        const auto delivery = NextDelivery(reader.Handle(), m_host.ReadFrame);
        ASSERT_TRUE(delivery);
        EXPECT_EQ(delivery->frame.data.size(), 72u);
        EXPECT_TRUE(delivery->info.data.empty());
    }
}

TEST_F(ZekRead, ARecordingThatPassesMidnightRunsOn)
{
    // From 23:59:58 for four seconds: the recorder's time of day starts again at 0.
    ZekRecording recording;
    recording.startTimeOfDayMs = 86398000;
    for (int tick = 0; tick < 100; ++tick) {
        // The time of day wraps at 86400000 ms: tick 50 gives 86398000 + 2000 = 86400000, which
        // becomes 0.
        const int32_t ms = (86398000 + tick * 40) % 86400000;
        recording.frames.push_back({true, tick % 25 == 0, ms, {static_cast<uint8_t>(tick)}, {}});
    }
    Reader reader(m_host, Write(recording, FileName(23, 59, 58)), 0);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    m_host.GetFileInfo(reader.Handle(), &info);
    EXPECT_EQ(info.durationMs, 3960);
    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    ASSERT_EQ(frames.size(), 100u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].pts, (86398000 + static_cast<int64_t>(i) * 40) * 1000) << i;
    // A seek behind midnight finds the latest key frame at or before it.
    ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), info.beginPts + 3500000), 0);
    EXPECT_EQ(Next(reader.Handle(), m_host.ReadFrame)->pts, (86398000 + 3000) * int64_t{1000});
}

TEST_F(ZekRead, SeeksGoToTheLatestKeyFrameAtOrBefore)
{
    const ZekRecording recording = FourSeconds();
    Reader reader(m_host, Write(recording), 0);
    ASSERT_EQ(reader.openResult, 0);
    void* handle = reader.Handle();
    struct Case
    {
        int64_t pts;
        int keyTick;
    };
    // Key frames at seconds 0 to 3: the latest at or before the time, the
    // first one before it, the last one behind the frames.
    for (const Case& c :
         {Case{TickPts(0) - 5000000, 0}, Case{TickPts(0), 0}, Case{TickPts(30), 25},
          Case{TickPts(50) - 1, 25}, Case{TickPts(50), 50}, Case{TickPts(60), 50}, Case{TickPts(75), 75},
          Case{TickPts(99), 75}, Case{TickPts(0) + 60000000, 75}, Case{INT64_MAX, 75}, Case{INT64_MIN, 0}}) {
        SCOPED_TRACE(c.pts);
        ASSERT_EQ(m_host.SeekIFrame(handle, c.pts), 0);
        // Each key frame's bytes are its tick and 'v', so the frame found is compared whole.
        EXPECT_EQ(Next(handle, m_host.ReadFrame),
                  (Frame{TickPts(c.keyTick), REC_FRAME_KEY_VIDEO, {static_cast<uint8_t>(c.keyTick), 'v'}}));
    }

    // Steps go forward through the key frames, with their records; back is not offered.
    ASSERT_EQ(m_host.SeekBegin(handle), 0);
    for (int second = 0; second < 4; ++second) {
        // BackwardIFrame delivers the next key frame with its records, second by second;
        // ForwardIFrame yields nothing between steps, and after the fourth key frame
        // BackwardIFrame yields nothing too.
        const auto step = NextDelivery(handle, m_host.BackwardIFrame);
        ASSERT_TRUE(step) << second;
        EXPECT_EQ(step->frame.pts, TickPts(second * 25));
        EXPECT_EQ(ReadGpsBlock(step->info.data).speed, second * 1000);
        EXPECT_FALSE(Next(handle, m_host.ForwardIFrame));
    }
    EXPECT_FALSE(Next(handle, m_host.BackwardIFrame));

    // Without an index a seek walks the frames from where they begin, which
    // is also the start.
    ZekRecording noIndex = recording;
    // With no index, seeking to tick 60 must still land on tick 50; counting video and sound
    // frames from there, 50 ticks × 2 give 100.
    noIndex.index = false;
    Reader plain(m_host, Write(noIndex, FileName(10, 30, 1)), 0);
    ASSERT_EQ(plain.openResult, 0);
    EXPECT_EQ(m_host.SeekIFrame(plain.Handle(), TickPts(60)), 0);
    EXPECT_EQ(ReadAll(m_host, plain.Handle()).size(), 100u) << "from tick 50 on";
    ASSERT_EQ(m_host.SeekBegin(plain.Handle()), 0);
    // After the seek, SeekBegin still returns to the first frame and the whole recording reads
    // through.
    EXPECT_EQ(ReadAll(m_host, plain.Handle()), ExpectedFrames(noIndex.frames));
}
