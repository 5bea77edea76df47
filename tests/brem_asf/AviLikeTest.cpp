// The AVI-like container through the plug-in's exports: its frames by tag,
// header values, side data, seeks by second, and damage inside and around
// the index.

#include "BremAsfTestSupport.h"
#include "OutFile.h"
#include "LittleEndian.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace bremasftest;
using bremasffixture::AviChunk;
using bremasffixture::AviLikeContent;
using bremasffixture::AviLikeFile;
namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

constexpr int64_t kBase = 30000000000; // the recording's clock at its start, microseconds

class AviLike : public ::testing::Test
{
protected:
    AviLike() : m_host(kPlugin) {}

    std::string Write(const AviLikeFile& file, const char* name = "clip.avi")
    {
        const fs::path path = m_dir.Path() / "2021-06-17" / name;
        fs::create_directories(path.parent_path());
        testkit::OutFile(path).Write(0, file.bytes);
        return path.string();
    }

    TempDir m_dir;
    PluginHost m_host;
};

// Ten seconds of video every 200 ms, a key frame every 3 s, sound beside
// each picture and side data every second.
AviLikeContent TenSeconds()
{
    AviLikeContent content;
    content.videoFrames = 50;
    for (int i = 0; i < 50; ++i) {
        const int64_t time = kBase + i * 200000;
        const uint8_t tick = static_cast<uint8_t>(i);
        content.chunks.push_back({"00db", i % 15 == 0 ? 16u : 0u, {0, 0, 0, 1, 0x65, tick}, time});
        content.chunks.push_back({"01wb", 0, Bytes(160, tick), time});
        if (i % 5 == 0)
            content.chunks.push_back({"00al", 0, bremasffixture::BuildSideData(Reading(i / 5)), time});
    }
    return content;
}

} // namespace

TEST_F(AviLike, ChunksAreDeliveredByTheirTags)
{
    AviLikeContent content;
    content.videoFrames = 4;
    bremasffixture::SideReading gpsOnly;
    gpsOnly.longerHead = true;
    gpsOnly.gps = Reading(0).gps;
    content.chunks = {
        {"01wb", 0, Bytes(8, 0xA1), kBase},
        {"00db", 16, {0, 0, 0, 1, 0x65, 1}, kBase + 40000},
        {"00db", 0, {0, 0, 0, 1, 0x41, 2}, kBase + 80000},
        {"00wb", 0, Bytes(8, 0xA2), kBase + 80000},
        {"00al", 0, bremasffixture::BuildSideData(Reading(3)), kBase + 120000},
        {"00bt", 0, bremasffixture::BuildSideData(gpsOnly), kBase + 120000},
        {"ix01", 0, Bytes(4, 9), kBase + 120000},
    };
    const std::string path = Write(bremasffixture::BuildAviLikeFile(content), "T081500000200.avi");
    Reader reader(m_host, path, 2);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    m_host.GetFileInfo(reader.Handle(), &info);
    EXPECT_EQ(int64_t{info.beginPts}, kBase + 40000) << "the first key frame starts the clock";
    EXPECT_EQ((std::vector<int>{info.start.wYear, info.start.wMonth, info.start.wDay, info.start.wHour,
                                info.start.wMinute}),
              (std::vector<int>{2021, 6, 17, 8, 15}));

    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    std::vector<int> types;
    std::vector<int64_t> times;
    for (const Frame& frame : frames) {
        types.push_back(frame.type);
        times.push_back(frame.pts - kBase);
    }
    // Sound under either tag is sound; a tag the reader does not know is
    // never delivered.
    EXPECT_EQ(types, (std::vector<int>{2, 0, 1, 2, 3, 3}));
    EXPECT_EQ(times, (std::vector<int64_t>{0, 40000, 80000, 80000, 120000, 120000}));
    EXPECT_EQ(frames[1].data, content.chunks[1].payload);
    EXPECT_EQ(frames[3].data, content.chunks[3].payload);

    // G-sensor, status and GPS (flags 0x000D): the status block at 20, the
    // GPS block at 32 of the side data; all three delivered, 100 bytes.
    EXPECT_EQ(Le16(content.chunks[4].payload.data()), 0x000D);
    const Bytes& full = frames[4].data;
    ASSERT_EQ(full.size(), 100u);
    EXPECT_EQ(Le16(full.data()), 7);
    EXPECT_EQ(Le16(full.data() + 2), 100);
    EXPECT_NEAR(ReadGpsBlock(full).latitude, 22.503, 2e-7);
    EXPECT_EQ(ReadSensorBlock(full, 48).x, 13);
    EXPECT_EQ(full[72 + 7], 0x81);
    const Bytes& gps = frames[5].data;
    ASSERT_EQ(gps.size(), 48u);
    EXPECT_EQ(Le16(gps.data()), 1);
    EXPECT_NEAR(ReadGpsBlock(gps).longitude, -113.25, 2e-7);
}

TEST_F(AviLike, HeaderTellsRateDurationAndCodecs)
{
    struct Case
    {
        uint32_t periodUs;
        uint32_t videoFrames;
        const char* videoFourCc;
        const char* audioFourCc;
        int frameRate;
        int durationMs;
        int videoCodec;
        int audioCodec;
    };
    const Case cases[] = {
        {40000, 250, "H264", "711a", 25, 10000, VIDEO_CODEC_H264, AUDIO_CODEC_G711_ALAW},
        {33333, 300, "H265", "711u", 30, 10000, VIDEO_CODEC_H265, AUDIO_CODEC_G711_MULAW},
        {0, 100, "XVID", "0pcm", 25, 4000, VIDEO_CODEC_H264, AUDIO_CODEC_LINEAR_PCM},
        {3000000, 100, "H264", "g726", 25, 4000, VIDEO_CODEC_H264, AUDIO_CODEC_G726},
        {40000, 100, "H264", "abcd", 25, 4000, VIDEO_CODEC_H264, AUDIO_CODEC_G726},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.periodUs);
        AviLikeContent content;
        content.periodUs = c.periodUs;
        content.videoFrames = c.videoFrames;
        content.videoFourCc = c.videoFourCc;
        content.audioFourCc = c.audioFourCc;
        content.chunks = {{"00db", 16, {0, 0, 0, 1, 0x65}, kBase}};
        Reader reader(m_host, Write(bremasffixture::BuildAviLikeFile(content)), 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(int{info.frameRate}, c.frameRate);
        EXPECT_EQ(int{info.durationMs}, c.durationMs);
        int videoCodec = -1, audioCodec = 0, frameBytes = 0;
        EXPECT_EQ(m_host.GetVideoDecode(reader.Handle(), &videoCodec), 0);
        EXPECT_EQ(videoCodec, c.videoCodec);
        m_host.GetWaveFormat(reader.Handle(), nullptr, &frameBytes, &audioCodec, nullptr);
        EXPECT_EQ(audioCodec, c.audioCodec);
        EXPECT_EQ(frameBytes, 1280);
    }
}

TEST_F(AviLike, SeekLandsOnTheKeyFrameOfTheSecondAsked)
{
    Reader reader(m_host, Write(bremasffixture::BuildAviLikeFile(TenSeconds())), 0);
    ASSERT_EQ(reader.openResult, 0);
    // Keys at 0, 3, 6 and 9 s. 6.7 s: the second's first picture is itself a
    // key frame; 7.5 s: its first picture (7.0 s) follows the key at 6 s.
    struct Case
    {
        int64_t offset;
        int answer;
        int64_t next; // of the next read, from the start
    };
    for (const Case& c : {Case{6700000, 0, 6000000}, Case{7500000, 0, 6000000}, Case{9999999, 0, 9000000},
                          Case{0, 0, 0}}) {
        EXPECT_EQ(m_host.SeekIFrame(reader.Handle(), kBase + c.offset), c.answer) << c.offset;
        const auto frame = Next(reader.Handle(), m_host.ReadFrame);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->type, REC_FRAME_KEY_VIDEO) << c.offset;
        EXPECT_EQ(frame->pts - kBase, c.next) << c.offset;
    }
    // No picture in that second: the reader stays where it was.
    EXPECT_EQ(m_host.SeekIFrame(reader.Handle(), kBase + 60000000), 1);
    EXPECT_EQ(Next(reader.Handle(), m_host.ReadFrame)->type, REC_FRAME_AUDIO);

    // The container has no key-frame steps: both answer 1 and deliver nothing.
    _tagFrameInfo frame{}, info{};
    EXPECT_EQ(m_host.BackwardIFrame(reader.Handle(), &frame, &info), 1);
    EXPECT_EQ(m_host.ForwardIFrame(reader.Handle(), &frame, &info), 1);
    EXPECT_EQ(frame.length, 0u);
}

TEST_F(AviLike, DamagedChunksArePassedOverAndDamagedLayoutsRefused)
{
    const AviLikeContent content = TenSeconds();
    const AviLikeFile good = bremasffixture::BuildAviLikeFile(content);
    const size_t deliverable = content.chunks.size();

    // Inside: a chunk head that disagrees with its index entry, an entry
    // beyond the file, side data shorter than its flags; the frames after
    // each still come.
    {
        AviLikeFile damaged = good;
        testkit::Put32(damaged.bytes, damaged.chunkOffsets[1] + 4, 999);
        testkit::Put32(damaged.bytes, damaged.indexAt + 32 + 3 * 16 + 8, 0x7FFFFFF0);
        testkit::Put16(damaged.bytes, damaged.chunkOffsets[2] + 8, 0x000F);
        Reader reader(m_host, Write(damaged), 0);
        ASSERT_EQ(reader.openResult, 0);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        EXPECT_EQ(frames.size(), deliverable - 3);
        EXPECT_EQ(frames.back().pts - kBase, 49 * 200000);
    }
    // An entry count beyond the index: only the entries inside it.
    {
        AviLikeFile damaged = good;
        testkit::Put32(damaged.bytes, damaged.indexAt + 4, 0xFFFFFFFF);
        Reader reader(m_host, Write(damaged), 0);
        ASSERT_EQ(reader.openResult, 0);
        EXPECT_EQ(ReadAll(m_host, reader.Handle()).size(), deliverable);
    }
    // Around: no RIFF head, a data chunk longer than the file, the index cut
    // off, and an empty file.
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case refused[] = {
        {"no RIFF", [](Bytes& b) { b[0] = 'X'; }},
        {"data chunk past the end", [](Bytes& b) { testkit::Put32(b, 4100, 0x7FFFFFF0); }},
        {"index cut off", [&](Bytes& b) { b.resize(good.indexAt + 8); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : refused) {
        AviLikeFile damaged = good;
        c.damage(damaged.bytes);
        Reader reader(m_host, Write(damaged), 0);
        EXPECT_EQ(reader.openResult, 1) << c.what;
    }
}
