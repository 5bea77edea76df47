// ASF recordings through the plug-in's exports: file information, every
// written frame read back with its presentation time, seeks and key-frame
// steps, H.265, and files that are not recordings at all.

#include "BremAsfTestSupport.h"
#include "MediaCheck.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>

using namespace bremasftest;
namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

constexpr int kSeconds = 3;

class AsfRead : public ::testing::Test
{
protected:
    AsfRead() : m_host(kPlugin) {}

    // Builds a path inside the day folder without creating anything; tests that write with
    // bremasffixture::WriteAsfFile create the parent folder themselves first.
    std::string Path(const char* name) const { return (m_dir.Path() / "2021-06-17" / name).string(); }

    TempDir m_dir;
    PluginHost m_host;
};

} // namespace

// The start time comes from the name and the date from the folder, so "T081502000100.asf" under
// "2021-06-17" gives 2021-06-17 08:15:02. With 40 ms pictures, three seconds end at the last
// picture: 3000 - 40 = 2960 ms, and endPts is the same in microseconds, 2,960,000.
TEST_F(AsfRead, InformationComesFromTheNameTheFolderAndTheFile)
{
    const std::string path = Path("T081502000100.asf");
    WriteAsf(path, kSeconds);
    Reader reader(m_host, path, 1);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    ASSERT_EQ(m_host.GetFileInfo(reader.Handle(), &info), 0);
    EXPECT_EQ((std::vector<int>{info.start.wYear, info.start.wMonth, info.start.wDay, info.start.wHour,
                                info.start.wMinute, info.start.wSecond}),
              (std::vector<int>{2021, 6, 17, 8, 15, 2}));
    // Worked for kSeconds = 3: 3 * 1000 - 40 = 2960 ms.
    EXPECT_EQ(int{info.durationMs}, kSeconds * 1000 - 40) << "to the last picture";
    EXPECT_EQ(int64_t{info.beginPts}, 0);
    // The same end in microseconds: 2960 * 1000 = 2,960,000.
    EXPECT_EQ(int64_t{info.endPts}, (kSeconds * 1000 - 40) * int64_t{1000});
    EXPECT_EQ(int{info.videoCodec}, 0);
    EXPECT_EQ(int{info.frameRate}, 0) << "the name's frame-rate digit";

    WAVEFORMATEX format{};
    int frameBytes = 0, codec = 0, param = 0;
    ASSERT_EQ(m_host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &codec, &param), 0);
    EXPECT_EQ(codec, AUDIO_CODEC_G711_ALAW);
    EXPECT_EQ(frameBytes, 1280);
    EXPECT_EQ(static_cast<int>(format.nSamplesPerSec), 8000);
    int videoCodec = -1;
    ASSERT_EQ(m_host.GetVideoDecode(reader.Handle(), &videoCodec), 0);
    EXPECT_EQ(videoCodec, VIDEO_CODEC_H264);
    _tagIOName names{};
    // The IO-name query answers 1 for this recording, where the other queries here answer 0.
    EXPECT_EQ(m_host.GetIOName(reader.Handle(), &names), 1);
}

// Reads the whole recording back and checks each kind of frame against what WriteAsf wrote. Video
// must match in order, key flag, time and bytes, and must decode. Audio must match with times cut
// to whole milliseconds. There is one side-data frame per second.
TEST_F(AsfRead, EveryWrittenFrameComesBackInTimeOrder)
{
    const std::string path = Path("T081500000000.asf");
    const Written written = WriteAsf(path, kSeconds);
    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());

    std::vector<Frame> video;
    for (const Frame& frame : frames) {
        if (frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO) video.push_back(frame);
    }
    // Only the two video types are counted, so audio and side-data frames interleaved by time do
    // not shift the indexes compared below.
    ASSERT_EQ(video.size(), written.video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(video[i].type, written.video[i].key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO);
        EXPECT_EQ(video[i].pts, written.video[i].pts);
        // Stored with a length before each unit, delivered with start codes.
        EXPECT_EQ(video[i].data, WithLongStartCodes(written.video[i].bytes));
    }
    std::vector<testkit::MediaFrame> decodable;
    for (const Frame& frame : video)
        decodable.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
    // Every delivered picture must decode; a missing start code or parameter set would make the
    // decoded count fall short of the written count.
    EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::H264, decodable).size(), written.video.size());

    const std::vector<Frame> audio = OfType(frames, REC_FRAME_AUDIO);
    ASSERT_EQ(audio.size(), written.audio.size());
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].data, written.audio[i].bytes) << i;
        // Audio times come back truncated to whole milliseconds by integer division, for example
        // 12,345 µs written gives 12,000 µs delivered.
        EXPECT_EQ(audio[i].pts, written.audio[i].pts / 1000 * 1000) << i;
    }

    const std::vector<Frame> info = OfType(frames, REC_FRAME_INFO);
    // One side-data frame per second of recording, at s * 1,000,000 µs: 0, 1,000,000 and 2,000,000
    // for three seconds.
    ASSERT_EQ(static_cast<int>(info.size()), kSeconds);
    for (int s = 0; s < kSeconds; ++s) {
        SCOPED_TRACE(s);
        const Bytes& payload = info[static_cast<size_t>(s)].data;
        EXPECT_EQ(info[static_cast<size_t>(s)].pts, s * int64_t{1000000});
        // GPS, G-sensor and status: 4 + 44 + 24 + 28 bytes, the length told.
        ASSERT_EQ(payload.size(), 100u);
        // The first field reads 7 where all three blocks are present; the AVI-like tests see 1 for
        // GPS alone. The third byte holds the told length, 100, matching the payload size.
        EXPECT_EQ(payload[0], 7);
        EXPECT_EQ(payload[2], 100);
        const GpsBlock gps = ReadGpsBlock(payload);
        EXPECT_EQ(gps.valid, 1);
        // The written latitude grows by 0.001 each second; the tolerance allows for its stored
        // precision.
        EXPECT_NEAR(gps.latitude, 22.5 + s * 0.001, 2e-7);
        EXPECT_NEAR(gps.longitude, -113.25, 2e-7);
        EXPECT_EQ(gps.speed, 5000 + s);
        EXPECT_EQ(gps.speedUnit, 1);
        EXPECT_EQ(gps.course, 90);
        // The G-sensor block follows the 4-byte head and the 44-byte GPS block, at 4 + 44 = 48.
        const _tagGSensorInfo sensor = ReadSensorBlock(payload, 48);
        EXPECT_EQ((std::vector<int>{sensor.x, sensor.y, sensor.z, sensor.unit}),
                  (std::vector<int>{10 + s, -5, 980, 1}));
        // The status block starts at 4 + 44 + 24 = 72 and runs to the end, 28 bytes.
        const Bytes status(payload.begin() + 72, payload.end());
        EXPECT_EQ(Bytes(status.begin(), status.begin() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 0x81}));
        // Bytes 8 and 9 read little-endian. A signed byte of -2 widened to 16 bits gives 0xFFFE,
        // not 0x00FE.
        EXPECT_EQ(status[8] | status[9] << 8, 0xFFFE) << "the signed byte widened";
        EXPECT_EQ(status[10] | status[11] << 8, 0x1234);
    }
    // Across all kinds, times never decrease; equal times, such as sound beside a picture, are
    // allowed.
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end(),
                               [](const Frame& a, const Frame& b) { return a.pts < b.pts; }));
}

// Each case is one stored payload and the bytes delivered. A 4-byte length that is not the unit's
// length (0x1C for a 1-byte unit) still becomes a start code. A payload already starting with a
// 3-byte start code is kept as it is. A length of 2 covering two bytes, followed by a start code,
// becomes two 4-byte start codes. Three bytes cannot hold a start code and deliver nothing.
TEST_F(AsfRead, VideoPayloadsGetStartCodes)
{
    // A single unit whose length field is not its length (as recorders store
    // it), start codes kept, and a payload too short to hold a start code.
    struct Case
    {
        Bytes stored;
        Bytes delivered;
    };
    const Case cases[] = {
        {{0, 0, 0, 0x1C, 0x65}, {0, 0, 0, 1, 0x65}},
        {{0, 0, 1, 0x65, 0x88}, {0, 0, 1, 0x65, 0x88}},
        {{0, 0, 0, 2, 0x67, 0x42, 0, 0, 0, 1, 0x65}, {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x65}},
        {{1, 2, 3}, {}},
    };
    bremasffixture::AsfContent content;
    content.videoAsGiven = true;
    for (size_t i = 0; i < std::size(cases); ++i)
        content.video.push_back({cases[i].stored, i == 0, static_cast<int64_t>(i) * 40000});
    const std::string path = Path("T081500000000.asf");
    fs::create_directories(fs::path(path).parent_path());
    bremasffixture::WriteAsfFile(path, content);

    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    // Exactly one frame per stored payload: the too-short payload still yields a frame, with empty
    // data.
    ASSERT_EQ(frames.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(frames[i].data, cases[i].delivered) << i;
}

// Five seconds with a key frame each second, at 0 through 4 s, as the list of keys below shows.
TEST_F(AsfRead, SeeksAndKeyStepsFollowTheKeyFrames)
{
    const std::string path = Path("T081500000000.asf");
    WriteAsf(path, 5);
    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    // Skips audio and side data to reach the next picture. It returns a default Frame at the end,
    // or after 1000 reads without one, so a reader stuck on non-video frames cannot hang the test.
    auto nextVideo = [&] {
        for (int i = 0; i < 1000; ++i) {
            auto frame = Next(reader.Handle(), m_host.ReadFrame);
            if (!frame) return Frame{};
            if (frame->type == REC_FRAME_KEY_VIDEO || frame->type == REC_FRAME_VIDEO) return *frame;
        }
        return Frame{};
    };
    // To the key frame at or before the time asked; a time before the start
    // counts as the start, one past the end as the last key frame.
    struct Case
    {
        int64_t pts;
        int64_t keyPts;
    };
    // Worked: 1.5 s lands on 1 s; -5 s counts as the start, 0; 1,999,999 µs is still before 2 s,
    // so 1 s; exactly 2,000,000 µs is itself a key; 60 s past the end lands on the last key, 4 s.
    for (const Case& c : {Case{1500000, 1000000}, Case{-5000000, 0}, Case{0, 0}, Case{1999999, 1000000},
                          Case{2000000, 2000000}, Case{60000000, 4000000}}) {
        ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), c.pts), 0);
        const Frame frame = nextVideo();
        EXPECT_EQ(frame.type, REC_FRAME_KEY_VIDEO) << c.pts;
        EXPECT_EQ(frame.pts, c.keyPts) << c.pts;
    }

    // From the beginning, each BackwardIFrame call delivers the next key frame in time order,
    // until the five keys are used up.
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    std::vector<int64_t> keys;
    while (auto key = Next(reader.Handle(), m_host.BackwardIFrame)) {
        EXPECT_EQ(key->type, REC_FRAME_KEY_VIDEO);
        keys.push_back(key->pts);
    }
    EXPECT_EQ(keys, (std::vector<int64_t>{0, 1000000, 2000000, 3000000, 4000000}));
    _tagFrameInfo frame{}, info{};
    // Once every key has been stepped over, ForwardIFrame answers 1 as well.
    EXPECT_EQ(m_host.ForwardIFrame(reader.Handle(), &frame, &info), 1);

    // At the end reads answer 1 until the reader is sent back.
    EXPECT_FALSE(Next(reader.Handle(), m_host.ReadFrame));
    // SeekBegin clears the ended state, so the next picture read is the first one, at 0.
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    EXPECT_EQ(nextVideo().pts, 0);
}

TEST_F(AsfRead, H265VideoIsToldAndDecodes)
{
    const std::string path = Path("T081500000000.asf");
    const Written written = WriteAsf(path, 1, testkit::VideoCodec::H265, bremasffixture::PartnerSound::MuLaw);
    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    int videoCodec = -1;
    ASSERT_EQ(m_host.GetVideoDecode(reader.Handle(), &videoCodec), 0);
    EXPECT_EQ(videoCodec, VIDEO_CODEC_H265);
    int codec = 0;
    // Null outputs are passed for everything but the codec; the call's answer is not checked.
    m_host.GetWaveFormat(reader.Handle(), nullptr, nullptr, &codec, nullptr);
    EXPECT_EQ(codec, AUDIO_CODEC_G711_MULAW);
    std::vector<testkit::MediaFrame> video;
    for (const Frame& frame : ReadAll(m_host, reader.Handle())) {
        // Relies on the frame types' order, key video 0 and video 1 below audio 2 and side data 3
        // (as the AVI-like tests list them), to keep both video types.
        if (frame.type <= REC_FRAME_VIDEO)
            video.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
    }
    EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::H265, video).size(), written.video.size());
}

// Three paths that must each answer 1 at the open: 5000 bytes of 'x', a FIFO and a name that was
// never created. The FIFO has no end and no size, and a reader that just read it would wait for a
// writer.
TEST_F(AsfRead, FilesThatAreNoRecordingsDoNotOpen)
{
    const std::string garbage = Path("T081700000000.asf");
    testsupport::WriteFile(garbage, std::string(5000, 'x'));
    const std::string fifo = Path("T081800000000.asf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& bad : {garbage, fifo, Path("T081900000000.asf")}) {
        Reader reader(m_host, bad, 0);
        EXPECT_EQ(reader.openResult, 1) << bad;
    }
}

// The parameter sets are stored only in the stream header, so the reader must put them before key
// frames that lack them. Otherwise the decoded count would fall below the delivered count. Each
// case rewrites the same path.
TEST_F(AsfRead, ParameterSetsOfTheHeaderPrecedeKeyFramesThatLackThem)
{
    // As general-purpose writers store it: the sets in the stream header,
    // payloads with start codes, with each kind of sound.
    using bremasffixture::PartnerSound;
    struct Case
    {
        testkit::VideoCodec codec;
        PartnerSound sound;
    };
    const Case cases[] = {{testkit::VideoCodec::H264, PartnerSound::LinearPcm},
                          {testkit::VideoCodec::H264, PartnerSound::ALaw},
                          {testkit::VideoCodec::H264, PartnerSound::MuLaw},
                          {testkit::VideoCodec::H264, PartnerSound::G726},
                          {testkit::VideoCodec::H265, PartnerSound::ALaw}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sound));
        bremasffixture::AsfContent content;
        content.codec = c.codec;
        content.parameterSetsInHeader = true;
        // 25 pictures with a key every 10, so keys at pictures 0, 10 and 20 each need the header's
        // sets.
        content.video = testkit::EncodeVideo({.codec = c.codec, .gop = 10}, 25);
        content.sound = c.sound;
        // 320 samples per sound frame, 40 ms at 8000 samples a second.
        content.audio = testkit::EncodeSound({.samplesPerFrame = 320}, 25).frames;
        const std::string path = Path("T081500000000.asf");
        fs::create_directories(fs::path(path).parent_path());
        bremasffixture::WriteAsfFile(path, content);

        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        std::vector<testkit::MediaFrame> video;
        for (const Frame& frame : ReadAll(m_host, reader.Handle())) {
            if (frame.type <= REC_FRAME_VIDEO)
                video.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
        }
        ASSERT_EQ(video.size(), content.video.size());
        EXPECT_EQ(testkit::DecodeVideo(c.codec, video).size(), video.size());
    }
}

// A recording lasts to its last picture, and to its last sound where the
// sound goes on past the pictures (40 ms frames of each).
TEST_F(AsfRead, TheLengthReachesTheLastPictureOrTheLastSound)
{
    // Worked: 1 picture with 25 sound frames ends at the last sound's start, 24 * 40 = 960 ms. 25
    // pictures with 50 sound frames ends at 49 * 40 = 1960 ms, from the sound. 50 pictures with 25
    // sound frames ends at 49 * 40 = 1960 ms, from the pictures.
    struct Case
    {
        int pictures;
        int soundFrames;
        int durationMs;
    };
    for (const Case& c : {Case{1, 25, 960}, Case{25, 50, 1960}, Case{50, 25, 1960}}) {
        SCOPED_TRACE(testing::Message() << c.pictures << " pictures, " << c.soundFrames << " sound frames");
        bremasffixture::AsfContent content;
        content.video = testkit::EncodeVideo({.gop = 25}, c.pictures);
        content.sound = bremasffixture::PartnerSound::ALaw;
        content.audio = testkit::EncodeSound({.samplesPerFrame = 320}, c.soundFrames).frames;
        const std::string path = Path("T081500000000.asf");
        fs::create_directories(fs::path(path).parent_path());
        bremasffixture::WriteAsfFile(path, content);

        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        ASSERT_EQ(m_host.GetFileInfo(reader.Handle(), &info), 0);
        EXPECT_EQ(int{info.durationMs}, c.durationMs);
    }
}

// 300 pictures with a key every 25 give keys at 5, 6 … 16 s on the file's clock. The length is 299
// * 40 = 11,960 ms, counted from the first picture, not from zero.
TEST_F(AsfRead, TimesThatDoNotStartAtZero)
{
    // 12 s whose clock starts at 5 s.
    constexpr int64_t kStart = 5000000;
    bremasffixture::AsfContent content;
    content.startUs = kStart;
    content.video = testkit::EncodeVideo({.gop = 25}, 12 * 25);
    const std::string path = Path("T081500000000.asf");
    fs::create_directories(fs::path(path).parent_path());
    bremasffixture::WriteAsfFile(path, content);

    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    ASSERT_EQ(m_host.GetFileInfo(reader.Handle(), &info), 0);
    EXPECT_EQ(int64_t{info.beginPts}, kStart);
    EXPECT_EQ(int{info.durationMs}, 11960);
    // To the key frame at or before the time asked, on the file's clock.
    struct Case
    {
        int64_t pts;
        int64_t keyPts;
    };
    // Worked: 9 s is a key; 11.5 s lands on 11 s; 0, before the clock's start, lands on 5 s; 35 s,
    // past the end, lands on the last key at 5 + 11 = 16 s.
    for (const Case& c : {Case{kStart + 4000000, kStart + 4000000}, Case{kStart + 6500000, kStart + 6000000},
                          Case{0, kStart}, Case{kStart + 30000000, kStart + 11000000}}) {
        ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), c.pts), 0);
        const auto frame = Next(reader.Handle(), m_host.ReadFrame);
        ASSERT_TRUE(frame) << c.pts;
        EXPECT_EQ(frame->type, REC_FRAME_KEY_VIDEO) << c.pts;
        EXPECT_EQ(frame->pts, c.keyPts) << c.pts;
    }
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    EXPECT_EQ(Next(reader.Handle(), m_host.ReadFrame)->pts, kStart);
}

// Pictures carry their presentation times. FFmpeg's ASF muxer stores B
// pictures with their decode times: each picture then comes with the time a
// player (ffprobe) shows it at.
TEST_F(AsfRead, PicturesCarryTheirPresentationTimes)
{
    // 48 pictures with B pictures, so the encoder's times, taken before they are overwritten, come
    // out of order; sorting them gives each picture's rank in display order.
    std::vector<testkit::MediaFrame> stored = testkit::EncodeVideo({.gop = 12, .bFrames = 2}, 48);
    // The encoder's times give each picture's place in the order shown.
    std::vector<int64_t> encoded;
    for (const auto& picture : stored)
        encoded.push_back(picture.pts);
    ASSERT_FALSE(std::is_sorted(encoded.begin(), encoded.end())) << "the pictures come out of order";
    std::vector<int64_t> byPlace = encoded;
    std::sort(byPlace.begin(), byPlace.end());
    // Overwrites the times with decode-order times 40 ms apart, the way the ASF muxer stores B
    // pictures.
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i].pts = static_cast<int64_t>(i) * 40000;
    // The times a player shows the pictures at, in the order it shows them;
    // it gives none to those it only shows once the stream has ended.
    std::vector<int64_t> shown;
    for (const auto& picture : testkit::DecodeVideo(testkit::VideoCodec::H264, stored)) {
        // Pictures the decoder only gives out when the stream ends carry INT64_MIN and are left
        // out; at most three may be.
        if (picture.time != INT64_MIN) shown.push_back(picture.time);
    }
    ASSERT_GE(shown.size(), stored.size() - 3);

    bremasffixture::AsfContent content;
    content.video = stored;
    content.parameterSetsInHeader = true;
    const std::string path = Path("T081500000000.asf");
    fs::create_directories(fs::path(path).parent_path());
    bremasffixture::WriteAsfFile(path, content);
    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    std::vector<int64_t> delivered;
    for (const Frame& frame : ReadAll(m_host, reader.Handle())) {
        // Frames with empty data are skipped, so only pictures with bytes are matched against the
        // stored ones.
        if (!frame.data.empty() && frame.type <= REC_FRAME_VIDEO) delivered.push_back(frame.pts);
    }
    ASSERT_EQ(delivered.size(), stored.size());
    for (size_t i = 0; i < delivered.size(); ++i) {
        // The picture's rank in display order, found in the sorted encoder times; this assumes
        // those times are distinct.
        const size_t place = static_cast<size_t>(
            std::lower_bound(byPlace.begin(), byPlace.end(), encoded[i]) - byPlace.begin());
        // The last ones, shown only at the end, at the same pace.
        const int64_t expected = place < shown.size()
                                     ? shown[place]
                                     : shown.back() + static_cast<int64_t>(place - shown.size() + 1) * 40000;
        EXPECT_EQ(delivered[i], expected) << "picture " << i << ", shown " << place << "th";
    }
}
