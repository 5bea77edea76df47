// The AVI-like container through the plug-in's exports: its frames by tag,
// header values, side data, seeks by second, and damage inside and around
// the index.

#include "BremAsfTestSupport.h"
#include "LittleEndian.h"
#include "OutFile.h"
#include "ReportedProblems.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace bremasftest;
using bremasffixture::AviChunk;
using bremasffixture::AviLikeContent;
using bremasffixture::AviLikeFile;
namespace fs = std::filesystem;
using testsupport::ReportedProblems;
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
    EXPECT_EQ(int{info.durationMs}, 40) << "the last picture ends it, not the header's count";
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

TEST_F(AviLike, HeaderTellsRateAndCodecs)
{
    struct Case
    {
        uint32_t periodUs;
        uint32_t videoFrames;
        const char* videoFourCc;
        const char* audioFourCc;
        int frameRate;
        int videoCodec;
        int audioCodec;
    };
    const Case cases[] = {
        {40000, 250, "H264", "711a", 25, VIDEO_CODEC_H264, AUDIO_CODEC_G711_ALAW},
        {33333, 300, "H265", "711u", 30, VIDEO_CODEC_H265, AUDIO_CODEC_G711_MULAW},
        {0, 100, "XVID", "0pcm", 25, VIDEO_CODEC_H264, AUDIO_CODEC_LINEAR_PCM},
        {3000000, 100, "H264", "g726", 25, VIDEO_CODEC_H264, AUDIO_CODEC_G726},
        // Sound of a codec the player does not know is not delivered.
        {40000, 100, "H264", "abcd", 25, VIDEO_CODEC_H264, AUDIO_CODEC_NONE},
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
        EXPECT_EQ(int{info.durationMs}, 0) << "one picture, whatever the header counts";
        int videoCodec = -1, audioCodec = 0, frameBytes = 0;
        EXPECT_EQ(m_host.GetVideoDecode(reader.Handle(), &videoCodec), 0);
        EXPECT_EQ(videoCodec, c.videoCodec);
        m_host.GetWaveFormat(reader.Handle(), nullptr, &frameBytes, &audioCodec, nullptr);
        EXPECT_EQ(audioCodec, c.audioCodec);
        EXPECT_EQ(frameBytes, 1280);
    }
}

// Sound the player does not decode, or whose codec nothing tells once the
// index is cut off, is told at the open and by its codec id, and none of it
// is delivered; the pictures still are.
TEST_F(AviLike, SoundThePlayerDoesNotDecodeIsToldAndNotDelivered)
{
    struct Case
    {
        const char* what;
        const char* audioFourCc;
        bool indexCut;
        int audioCodec;
        std::vector<ReadReason> told;
    };
    const Case cases[] = {
        {"A-law", "711a", false, AUDIO_CODEC_G711_ALAW, {}},
        {"A-law, the index cut off: the header tells it", "711a", true, AUDIO_CODEC_G711_ALAW, {}},
        {"another codec", "abcd", false, AUDIO_CODEC_NOT_DECODED, {{ReasonCode::SoundNotDecoded, {}, "abcd"}}},
        {"another codec, the index cut off", "abcd", true, AUDIO_CODEC_NOT_DECODED,
         {{ReasonCode::SoundCodecUnknown}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AviLikeContent content = TenSeconds();
        content.audioFourCc = c.audioFourCc;
        AviLikeFile file = bremasffixture::BuildAviLikeFile(content);
        if (c.indexCut) file.bytes.resize(file.indexAt);
        ReportedProblems reported;
        Reader reader(m_host, Write(file), 0);
        ASSERT_EQ(reader.openResult, 0);
        std::vector<ReadReason> told;
        for (const ReadProblem& problem : reported.Take()) {
            if (problem.kind == ReadProblemKind::NotDecoded) told.push_back(problem.reason);
        }
        EXPECT_EQ(told, c.told);
        int audioCodec = 0;
        m_host.GetWaveFormat(reader.Handle(), nullptr, nullptr, &audioCodec, nullptr);
        EXPECT_EQ(audioCodec, c.audioCodec);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        EXPECT_EQ(OfType(frames, REC_FRAME_AUDIO).size(), c.audioCodec == AUDIO_CODEC_NOT_DECODED ? 0u : 50u);
        EXPECT_EQ(OfType(frames, REC_FRAME_KEY_VIDEO).size() + OfType(frames, REC_FRAME_VIDEO).size(), 50u);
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
    // Past the last picture the recording has ended: nothing more is read.
    EXPECT_EQ(m_host.SeekIFrame(reader.Handle(), kBase + 60000000), 1);
    EXPECT_FALSE(Next(reader.Handle(), m_host.ReadFrame));

    // The container has no key-frame steps: both answer 1 and deliver nothing.
    _tagFrameInfo frame{}, info{};
    EXPECT_EQ(m_host.BackwardIFrame(reader.Handle(), &frame, &info), 1);
    EXPECT_EQ(m_host.ForwardIFrame(reader.Handle(), &frame, &info), 1);
    EXPECT_EQ(frame.length, 0u);
}

TEST_F(AviLike, DamagedChunksArePassedOverAndLayoutsWithoutChunksRefused)
{
    const AviLikeContent content = TenSeconds();
    const AviLikeFile good = bremasffixture::BuildAviLikeFile(content);
    const size_t deliverable = content.chunks.size();

    // Inside: a chunk head whose length is damaged, side data shorter than
    // its flags, an index entry beyond the file; the frames after each
    // still come, and the chunk the entry lost is found in the data.
    {
        AviLikeFile damaged = good;
        testkit::Put32(damaged.bytes, damaged.chunkOffsets[1] + 4, 999);
        testkit::Put32(damaged.bytes, damaged.indexAt + 32 + 3 * 16 + 8, 0x7FFFFFF0);
        testkit::Put16(damaged.bytes, damaged.chunkOffsets[2] + 8, 0x000F);
        ReportedProblems reported;
        Reader reader(m_host, Write(damaged), 0);
        ASSERT_EQ(reader.openResult, 0);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        EXPECT_EQ(frames.size(), deliverable - 2);
        EXPECT_EQ(frames.back().pts - kBase, 49 * 200000);
        std::vector<int64_t> offsets;
        for (const ReadProblem& problem : reported.Take()) offsets.push_back(problem.offset);
        EXPECT_EQ(offsets, (std::vector<int64_t>{static_cast<int64_t>(damaged.chunkOffsets[1]),
                                                 static_cast<int64_t>(damaged.chunkOffsets[2])}));
    }
    // An entry count beyond the index: only the entries inside it.
    {
        AviLikeFile damaged = good;
        testkit::Put32(damaged.bytes, damaged.indexAt + 4, 0xFFFFFFFF);
        Reader reader(m_host, Write(damaged), 0);
        ASSERT_EQ(reader.openResult, 0);
        EXPECT_EQ(ReadAll(m_host, reader.Handle()).size(), deliverable);
    }
    // No RIFF head, no chunk at all, an empty file.
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case refused[] = {
        {"no RIFF", [](Bytes& b) { b[0] = 'X'; }},
        {"header alone", [](Bytes& b) { b.resize(4096); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : refused) {
        AviLikeFile damaged = good;
        c.damage(damaged.bytes);
        Reader reader(m_host, Write(damaged), 0);
        EXPECT_EQ(reader.openResult, 1) << c.what;
    }
}

// Damage, cuts and a lost index of a recording as the recorders write it
// (25 pictures a second, sound beside each, side data each second): the
// chunks are walked past the damage to the real end, each damage and cut is
// reported once, the search lists the length the open has, and no byte
// changes.
TEST_F(AviLike, DamageCutsAndLostIndexesArePassedOverAndTold)
{
    AviLikeContent content;
    content.videoFrames = 250;
    std::vector<int64_t> pictureTimes;
    for (int i = 0; i < 250; ++i) {
        const int64_t time = kBase + i * 40000;
        Bytes picture = {0, 0, 0, 1, static_cast<uint8_t>(i % 25 == 0 ? 0x65 : 0x41)};
        picture.resize(300, static_cast<uint8_t>(i));
        content.chunks.push_back({"00db", i % 25 == 0 ? 16u : 0u, picture, time});
        content.chunks.push_back({"01wb", 0, Bytes(160, static_cast<uint8_t>(i)), time});
        if (i % 25 == 0) content.chunks.push_back({"00al", 0, bremasffixture::BuildSideData(Reading(i / 25)), time});
        pictureTimes.push_back(time);
    }
    const AviLikeFile built = bremasffixture::BuildAviLikeFile(content);
    const Bytes& good = built.bytes;
    const size_t size = good.size();
    std::mt19937 random(11);
    auto noise = [&](Bytes& b, size_t at, size_t count) {
        for (size_t i = 0; i < count; ++i) b[at + i] = static_cast<uint8_t>(random());
    };
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool cut;      // reported as cut short, else as damage passed over
        bool toTheEnd; // the last picture is read
    };
    const Case cases[] = {
        {"the last 4 KiB random", [&](Bytes& b) { noise(b, size - 4096, 4096); }, false, true},
        {"the index cut off", [&](Bytes& b) { b.resize(size - 3000); }, true, true},
        {"cut at half", [&](Bytes& b) { b.resize(size / 2); }, true, false},
        {"16 KiB zeroed", [&](Bytes& b) { std::fill_n(b.begin() + size * 2 / 5, 16384, 0); }, false, true},
        {"1 KiB random", [&](Bytes& b) { noise(b, size / 2, 1024); }, false, true},
        {"a time's bit flipped",
         [&](Bytes& b) {
             // Nine and a half hours later: within a day, but no chunk
             // around it follows.
             const size_t k = content.chunks.size() / 2;
             b[built.chunkOffsets[k] + 8 + content.chunks[k].payload.size() + 8 + 4] ^= 0x08;
         },
         false, true},
        {"1 KiB inserted",
         [&](Bytes& b) {
             Bytes block(1024);
             for (uint8_t& v : block) v = static_cast<uint8_t>(random());
             b.insert(b.begin() + size * 3 / 10, block.begin(), block.end());
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = good;
        c.damage(damaged);
        AviLikeFile file;
        file.bytes = damaged;
        const std::string path = Write(file, "T081500000000.avi");

        ReportedProblems reported;
        std::vector<_tagRecGroup> groups;
        ASSERT_EQ(m_host.SearchFile((m_dir.Folder() + "2021-06-17/").c_str(), &groups, CollectGroup), 0);
        const std::vector<ReadProblem> searched = reported.Take();
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        std::vector<Frame> pictures;
        for (const Frame& frame : ReadAll(m_host, reader.Handle())) {
            if (frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO) pictures.push_back(frame);
        }
        std::vector<ReadProblem> problems = reported.Take();
        // The sound's codec is told in the header too: a lost index loses none.
        EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                                [](const ReadProblem& p) { return p.kind == ReadProblemKind::NotDecoded; }),
                  0);
        ASSERT_FALSE(pictures.empty());
        if (c.toTheEnd) {
            EXPECT_EQ(pictures.back().pts, pictureTimes.back());
        }
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].durationMs, info.durationMs);
        const int64_t remainMs = (pictures.back().pts - kBase) / 1000;
        EXPECT_EQ(int64_t{info.durationMs}, remainMs) << "to the last picture read";
        ASSERT_FALSE(problems.empty());
        for (const ReadProblem& problem : problems) {
            EXPECT_EQ(problem.kind, ReadProblemKind::Damaged);
            // A cut with what remains; damage with the span of the
            // recording it cost, where it cost some.
            if (c.cut) {
                EXPECT_EQ(problem.reason.code, ReasonCode::CutShort);
            } else if (!problem.reason.Empty()) {
                EXPECT_EQ(problem.reason.code, ReasonCode::RecordingLost);
                EXPECT_LE(problem.reason.Figure(0), problem.reason.Figure(1));
            }
        }
        if (c.cut) {
            // Once in the search, once at the open, with what remains.
            ASSERT_EQ(problems.size(), 1u);
            ASSERT_EQ(searched.size(), 1u);
            EXPECT_EQ(searched[0].reason, problems[0].reason);
            EXPECT_EQ(problems[0].reason, (ReadReason{ReasonCode::CutShort, {remainMs}}));
            EXPECT_EQ(problems[0].offset, static_cast<int64_t>(damaged.size()));
        }
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        ReadAll(m_host, reader.Handle());
        EXPECT_TRUE(reported.Take().empty()) << "each once";
        EXPECT_EQ(testsupport::ReadFile(path), std::string(damaged.begin(), damaged.end()));
    }
}

// AVI files that other devices and programs write are no partner
// recording: the search says so, naming no damage, and they do not open.
TEST_F(AviLike, AviFilesOfOtherLayoutsAreToldSo)
{
    const std::vector<testkit::MediaFrame> h264 = testkit::EncodeVideo({.gop = 10}, 20);
    const std::vector<testkit::MediaFrame> mpeg4 = testkit::EncodeVideo({.codec = testkit::VideoCodec::Mpeg4}, 20);
    std::vector<testkit::MediaFrame> jpeg(20);
    for (testkit::MediaFrame& frame : jpeg) frame = {Bytes(2000, 0xD8), true, 0};
    struct Case
    {
        const char* fourCc;
        const std::vector<testkit::MediaFrame>& frames;
    };
    for (const Case& c : {Case{"MJPG", jpeg}, Case{"H264", h264}, Case{"FMP4", mpeg4}}) {
        SCOPED_TRACE(c.fourCc);
        const fs::path day = m_dir.Path() / "2021-06-17";
        fs::remove_all(day);
        fs::create_directories(day);
        const fs::path path = day / "T081500000000.avi";
        bremasffixture::WriteOtherAvi(path, c.fourCc, c.frames);
        ReportedProblems reported;
        std::vector<_tagRecGroup> groups;
        ASSERT_EQ(m_host.SearchFile((day.string() + "/").c_str(), &groups, CollectGroup), 0);
        EXPECT_TRUE(groups.empty());
        const std::vector<ReadProblem> problems = reported.Take();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].kind, ReadProblemKind::LeftOut);
        EXPECT_EQ(problems[0].reason, ReadReason{ReasonCode::OtherAviLayout});
        Reader reader(m_host, path.string(), 0);
        EXPECT_EQ(reader.openResult, 1);
    }
}
