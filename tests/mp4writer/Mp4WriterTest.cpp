// The MP4 writer as the conversion drives it: frames handed to the exports
// with times in milliseconds on one clock (0 given as 1), the file read back
// with libavformat.

#include "MP4Writer.h"
#include "FullDisk.h"
#include "MediaCheck.h"
#include "Mp4ReadBack.h"
#include "SoundFrames.h"
#include "TestSupport.h"
#include "VideoEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using testkit::Bytes;
using testkit::MediaFrame;

namespace {

constexpr int kH264 = 0;
constexpr int kH265 = 1;
constexpr int kNoVideo = 2;

struct WriterExit
{
    void operator()(AF_MP4Writer* writer) const { MP4WriterExit(writer); }
};
using WriterPtr = std::unique_ptr<AF_MP4Writer, WriterExit>;

WriterPtr NewWriter()
{
    WriterPtr writer(MP4WriterInit());
    if (!writer) throw std::runtime_error("no writer");
    return writer;
}

// The conversion's time of a frame: milliseconds from `firstPts`, 0 given
// as 1.
int TimeMs(int64_t pts, int64_t firstPts)
{
    const int ms = static_cast<int>((pts - firstPts) / 1000);
    return ms == 0 ? 1 : ms;
}

int WriteVideo(AF_MP4Writer* writer, const Bytes& bytes, bool key, int timeMs)
{
    return MP4WriterWriteVideo2File(writer, bytes.data(), static_cast<int>(bytes.size()), key ? 1 : 0, timeMs);
}

int WriteAudio(AF_MP4Writer* writer, const Bytes& bytes, int timeMs, int sampleRate, int channels)
{
    return MP4WriterWriteAudio2File(writer, bytes.data(), static_cast<int>(bytes.size()), timeMs, sampleRate,
                                    channels, 16);
}

int WriteText(AF_MP4Writer* writer, const std::string& text, int timeMs)
{
    return MP4WriterWriteGps2File(writer, text.data(), static_cast<int>(text.size()), timeMs);
}

// A timed-text sample as the GPS-frame library writes it.
std::string TextSample(const std::string& text)
{
    return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)} + text;
}

// The Annex-B units of an access unit.
std::vector<Bytes> UnitsOf(const Bytes& accessUnit)
{
    std::vector<Bytes> units;
    size_t at = 0;
    auto startCodeAt = [&](size_t i) {
        return i + 3 <= accessUnit.size() && accessUnit[i] == 0 && accessUnit[i + 1] == 0 && accessUnit[i + 2] == 1;
    };
    while (at < accessUnit.size() && !startCodeAt(at))
        ++at;
    while (at < accessUnit.size()) {
        size_t end = at + 3;
        while (end < accessUnit.size() && !startCodeAt(end))
            ++end;
        size_t last = end;
        if (end < accessUnit.size())
            while (last > at + 3 && accessUnit[last - 1] == 0)
                --last;
        units.emplace_back(accessUnit.begin() + static_cast<ptrdiff_t>(at + 3),
                           accessUnit.begin() + static_cast<ptrdiff_t>(last));
        at = end;
    }
    return units;
}

Bytes JoinUnits(const std::vector<Bytes>& units)
{
    Bytes out;
    for (const Bytes& unit : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

Bytes WithoutAdts(const Bytes& frame)
{
    return Bytes(frame.begin() + 7, frame.end());
}

std::string FileStart(const std::string& path, size_t count)
{
    return testsupport::ReadFile(path).substr(0, count);
}

class Mp4WriterTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return (m_dir.Path() / name).string(); }

    testsupport::TempDir m_dir;
};

class ConversionTest : public Mp4WriterTest, public ::testing::WithParamInterface<testkit::VideoCodec>
{};

TEST_P(ConversionTest, VideoSoundAndTextTracksReadBackAsWritten)
{
    const bool h265 = GetParam() == testkit::VideoCodec::H265;
    const auto video = testkit::EncodeVideo({.codec = GetParam(), .width = 64, .height = 48, .gop = 10}, 50);
    const auto sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 8000}, 16);
    const std::vector<std::pair<int, std::string>> texts = {
        {1, TextSample("$$GPS:1,90,2.3522,48.8566,1,5000#")},
        {1000, TextSample("$$GPS:1,91,2.3532,48.8566,1,5100#")},
        {1900, TextSample("$$GPS:1,92,2.3542,48.8566,1,5200%GSENSOR:1,2,3,1,0,0#")}};

    const std::string path = PathOf("out.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), h265 ? kH265 : kH264, 0, 0, 25), 0);
    // In time order, as the conversion reads them.
    size_t v = 0, a = 0, t = 0;
    while (v < video.size() || a < sound.frames.size() || t < texts.size()) {
        const int64_t videoMs = v < video.size() ? TimeMs(video[v].pts, 0) : INT64_MAX;
        const int64_t audioMs = a < sound.frames.size() ? TimeMs(sound.frames[a].pts, 0) : INT64_MAX;
        const int64_t textMs = t < texts.size() ? texts[t].first : INT64_MAX;
        if (videoMs <= audioMs && videoMs <= textMs) {
            ASSERT_EQ(WriteVideo(writer.get(), video[v].bytes, video[v].key, static_cast<int>(videoMs)), 0) << v;
            ++v;
        } else if (audioMs <= textMs) {
            ASSERT_EQ(WriteAudio(writer.get(), sound.frames[a].bytes, static_cast<int>(audioMs), 8000, 1), 0) << a;
            ++a;
        } else {
            ASSERT_EQ(WriteText(writer.get(), texts[t].second, texts[t].first), 0) << t;
            ++t;
        }
    }
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);

    // Major brand "mp42", minor version 0.
    EXPECT_EQ(FileStart(path, 16).substr(4), std::string("ftypmp42\0\0\0\0", 12));
    const auto tracks = ReadMp4(path);
    ASSERT_EQ(tracks.size(), 3u);

    const ReadTrack& picture = tracks[0];
    EXPECT_EQ(picture.codec, h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (h265) {
        EXPECT_EQ(picture.codecTag, MKTAG('h', 'v', 'c', '1'));
    }
    EXPECT_EQ(picture.width, 64); // the writer was given 0 x 0: the SPS told it
    EXPECT_EQ(picture.height, 48);
    ASSERT_EQ(picture.samples.size(), video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        const ReadSample& sample = picture.samples[i];
        EXPECT_EQ(sample.ms, TimeMs(video[i].pts, 0) - 1) << i;
        EXPECT_EQ(sample.key, video[i].key) << i;
        // Slices only: parameter sets are in the track's configuration, SEI
        // and the like are gone.
        for (int type : StoredUnitTypes(sample, h265))
            EXPECT_TRUE(h265 ? type <= 21 : type == 1 || type == 5) << i << " type " << type;
    }
    EXPECT_TRUE(picture.samples.front().key);
    EXPECT_EQ(DecodedPictureCount(path, 0), static_cast<int>(video.size()));

    const ReadTrack& audio = tracks[1];
    EXPECT_EQ(audio.codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(audio.extradata, (Bytes{0x15, 0x88}));
    EXPECT_EQ(audio.sampleRate, 8000);
    ASSERT_EQ(audio.samples.size(), sound.frames.size());
    for (size_t i = 0; i < sound.frames.size(); ++i) {
        EXPECT_EQ(audio.samples[i].bytes, WithoutAdts(sound.frames[i].bytes)) << i;
        // One after another, whole frames apart, whatever the times' rounding.
        EXPECT_EQ(audio.samples[i].ms, sound.frames[i].pts / 1000) << i;
    }

    const ReadTrack& text = tracks[2];
    EXPECT_EQ(text.codec, AV_CODEC_ID_MOV_TEXT);
    const auto samples = TextSamples(text);
    ASSERT_EQ(samples.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(std::string(samples[i].bytes.begin(), samples[i].bytes.end()), texts[i].second) << i;
        EXPECT_EQ(samples[i].ms, texts[i].first - 1) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ConversionTest,
                         ::testing::Values(testkit::VideoCodec::H264, testkit::VideoCodec::H265),
                         [](const auto& info) { return info.param == testkit::VideoCodec::H264 ? "H264" : "H265"; });

TEST_F(Mp4WriterTest, NothingIsWrittenBeforeTheParameterSetsAndTheFirstKeyFrame)
{
    const auto video = testkit::EncodeVideo({.gop = 10}, 10);
    const std::vector<Bytes> keyUnits = UnitsOf(video[0].bytes);
    std::vector<int> keyTypes;
    for (const Bytes& unit : keyUnits)
        keyTypes.push_back(unit[0] & 0x1F);
    ASSERT_EQ(keyTypes, (std::vector<int>{7, 8, 6, 5})); // SPS, PPS, SEI, IDR slice

    const std::string path = PathOf("late.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
    // No parameter sets yet: no track, nothing kept.
    EXPECT_EQ(WriteVideo(writer.get(), video[3].bytes, false, 120), 0);
    // Parameter sets with a slice that is no key frame: the track exists now,
    // but its first sample must be a key frame.
    EXPECT_EQ(WriteVideo(writer.get(), JoinUnits({keyUnits[0], keyUnits[1], UnitsOf(video[4].bytes).back()}), false,
                         160),
              0);
    for (size_t i = 0; i < video.size(); ++i)
        ASSERT_EQ(WriteVideo(writer.get(), video[i].bytes, video[i].key, 1000 + 40 * static_cast<int>(i)), 0);
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);

    const auto tracks = ReadMp4(path);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].samples.size(), video.size());
    EXPECT_TRUE(tracks[0].samples[0].key);
    EXPECT_EQ(tracks[0].samples[0].ms, 0);
    EXPECT_EQ(StoredUnitTypes(tracks[0].samples[0], false), std::vector<int>{5});
    EXPECT_EQ(tracks[0].samples[0].bytes.size(), 4 + keyUnits[3].size());
    EXPECT_EQ(DecodedPictureCount(path, 0), static_cast<int>(video.size()));
}

// On a full disk the first write that does not reach the file says so, and
// so does every later one; the file cannot be saved.
TEST_F(Mp4WriterTest, AFileThatLosesAWriteSaysSoAndCannotBeSaved)
{
    // Key frames only, written again and again: far more than the writer
    // keeps before its writes reach the file.
    const auto video = testkit::EncodeVideo({.width = 320, .height = 240, .gop = 1}, 25);
    testsupport::FullDisk disk(4096);
    const std::string path = disk.Folder() + "full.mp4";
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
    disk.Fill();
    const auto write = [&](int i) {
        return WriteVideo(writer.get(), video[static_cast<size_t>(i) % video.size()].bytes, true, 1 + 40 * i);
    };
    int result = 0;
    int frames = 0;
    while (result == 0 && frames < 20000) result = write(frames++);
    EXPECT_EQ(result, MP4WRITER_FILE_FAILED) << disk.Kind() << ", " << frames << " frames";
    EXPECT_EQ(write(frames), MP4WRITER_FILE_FAILED);
    EXPECT_EQ(MP4WriterSaveFile(writer.get()), -1);
}

TEST_F(Mp4WriterTest, ATimeThatDoesNotIncreaseIsRetriedOnceAndThenRefused)
{
    const auto video = testkit::EncodeVideo({.gop = 10}, 4);
    const auto sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 8000}, 3);
    const std::string path = PathOf("retry.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
    // A picture's time that repeats is retried half a frame later (20 ms at
    // 25 frames a second); an earlier time is a picture shown before the
    // one decoded before it, and only a repeat again is refused.
    EXPECT_EQ(WriteVideo(writer.get(), video[0].bytes, true, 100), 0);
    EXPECT_EQ(WriteVideo(writer.get(), video[1].bytes, false, 100), 0);
    EXPECT_EQ(WriteVideo(writer.get(), video[2].bytes, false, 100), -1);
    EXPECT_EQ(WriteVideo(writer.get(), video[3].bytes, false, 160), 0);
    // Sound and text retry 40 ms later.
    EXPECT_EQ(WriteAudio(writer.get(), sound.frames[0].bytes, 150, 8000, 1), 0);
    EXPECT_EQ(WriteAudio(writer.get(), sound.frames[1].bytes, 150, 8000, 1), 0);
    EXPECT_EQ(WriteAudio(writer.get(), sound.frames[2].bytes, 145, 8000, 1), -1);
    EXPECT_EQ(WriteText(writer.get(), TextSample("$$a#"), 110), 0);
    EXPECT_EQ(WriteText(writer.get(), TextSample("$$b#"), 105), 0);
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);

    const auto tracks = ReadMp4(path);
    ASSERT_EQ(tracks.size(), 3u);
    std::vector<int64_t> videoMs, audioMs, textMs;
    for (const ReadSample& sample : tracks[0].samples)
        videoMs.push_back(sample.ms);
    for (const ReadSample& sample : tracks[1].samples)
        audioMs.push_back(sample.ms);
    for (const ReadSample& sample : TextSamples(tracks[2]))
        textMs.push_back(sample.ms);
    EXPECT_EQ(videoMs, (std::vector<int64_t>{0, 20, 60}));
    EXPECT_EQ(audioMs, (std::vector<int64_t>{0, 40}));
    EXPECT_EQ(textMs, (std::vector<int64_t>{10, 45}));
}

// Pictures come in decode order at the times they are shown: B pictures are
// shown before pictures decoded ahead of them. Each is stored with a decode
// time and shown at its own time, decode times increasing and never after
// the time shown; pictures shown before the first key frame are left out.
TEST_F(Mp4WriterTest, BPicturesAreShownAtTheirTimesAndDecodedBefore)
{
    for (const int bFrames : {1, 3}) {
        SCOPED_TRACE(bFrames);
        const auto video = testkit::EncodeVideo({.gop = 12, .bFrames = bFrames}, 60);
        const std::string path = PathOf("b.mp4");
        std::filesystem::remove(path);
        WriterPtr writer = NewWriter();
        ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
        std::vector<int64_t> shown;
        for (const MediaFrame& frame : video) {
            const int time = TimeMs(frame.pts, video[0].pts);
            ASSERT_EQ(WriteVideo(writer.get(), frame.bytes, frame.key, time), 0);
            shown.push_back(time - 1); // the file's clock starts at the first key frame
        }
        ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);

        const std::vector<PlayedTime> played = PlayedTimes(path, 0);
        ASSERT_EQ(played.size(), video.size());
        for (size_t i = 0; i < played.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(played[i].ptsMs, shown[i]);
            EXPECT_LE(played[i].dtsMs, played[i].ptsMs);
            if (i > 0) {
                EXPECT_GT(played[i].dtsMs, played[i - 1].dtsMs);
            }
        }
        EXPECT_EQ(DecodedPictureCount(path, 0), static_cast<int>(video.size()));
    }
    // A picture shown before the first key frame has no pictures to refer to.
    const auto video = testkit::EncodeVideo({.gop = 12, .bFrames = 1}, 3);
    const std::string path = PathOf("leading.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
    EXPECT_EQ(WriteVideo(writer.get(), video[0].bytes, true, 100), 0);
    EXPECT_EQ(WriteVideo(writer.get(), video[2].bytes, false, 60), 0);
    EXPECT_EQ(WriteVideo(writer.get(), video[1].bytes, false, 180), 0);
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);
    EXPECT_EQ(PlayedTimes(path, 0).size(), 2u);
}

// A file that starts after its first pictures and sound, as a trimmed clip
// does: the pictures before the start are kept for the pictures that refer
// to them, and the sound that primes the decoder, but neither is shown; the
// first picture and the first sound at the start are shown at 0.
TEST_F(Mp4WriterTest, WhatComesBeforeTheStartIsKeptButNotShown)
{
    const auto video = testkit::EncodeVideo({.gop = 25, .bFrames = 2}, 50);
    const auto sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 8000}, 16);
    const std::string path = PathOf("trimmed.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
    // The start lies 200 ms into the pictures; the sound's first frame is
    // its encoder's priming, which ends at the start.
    constexpr int kStart = 1000;
    ASSERT_EQ(MP4WriterSetStart(writer.get(), kStart), 0);
    EXPECT_EQ(MP4WriterSetStart(writer.get(), kStart), -1);
    const int primingMs = sound.delay * 1000 / 8000;
    size_t a = 0;
    for (const MediaFrame& frame : video) {
        const int time = kStart - 200 + static_cast<int>(frame.pts / 1000);
        for (; a < sound.frames.size() && kStart - primingMs + sound.frames[a].pts / 1000 <= time; ++a)
            ASSERT_EQ(WriteAudio(writer.get(), sound.frames[a].bytes,
                                 kStart - primingMs + static_cast<int>(sound.frames[a].pts / 1000), 8000, 1),
                      0);
        ASSERT_EQ(WriteVideo(writer.get(), frame.bytes, frame.key, time), 0);
    }
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);

    // Every picture stored and decoded in order, each shown at its time
    // from the start.
    const std::vector<PlayedTime> pictures = PlayedTimes(path, 0);
    ASSERT_EQ(pictures.size(), video.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pictures[i].ptsMs, video[i].pts / 1000 - 200);
        EXPECT_LE(pictures[i].dtsMs, pictures[i].ptsMs);
        if (i > 0) {
            EXPECT_GT(pictures[i].dtsMs, pictures[i - 1].dtsMs);
        }
    }
    EXPECT_EQ(DecodedPictureCount(path, 0), static_cast<int>(video.size()));
    // The sound heard at 0 is the tone's first sample, not its priming.
    const std::vector<float> heard = DecodedSound(path, 1);
    ASSERT_GE(heard.size(), 200u);
    for (size_t i = 0; i < 200; ++i)
        ASSERT_NEAR(heard[i], sound.pcm[i] / 32768.0, 0.05) << i;
}

// A file that ends inside a group of B pictures, as a trimmed clip does:
// the pictures shown after its last one that earlier ones refer to are kept
// but not shown, those decoded after every picture shown are left out, and
// every picture stored decodes.
TEST_F(Mp4WriterTest, WhatComesAfterTheEndIsKeptForDecodingButNotShown)
{
    const auto video = testkit::EncodeVideo({.gop = 25, .bFrames = 2}, 50);
    const std::string path = PathOf("ended.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
    constexpr int kStart = 1000;
    constexpr int kLastShownMs = 400; // the eleventh picture
    ASSERT_EQ(MP4WriterSetStart(writer.get(), kStart), 0);
    ASSERT_EQ(MP4WriterSetEnd(writer.get(), kStart + kLastShownMs), 0);
    EXPECT_EQ(MP4WriterSetEnd(writer.get(), kStart + kLastShownMs), -1);
    for (const MediaFrame& frame : video)
        ASSERT_EQ(
            WriteVideo(writer.get(), frame.bytes, frame.key, kStart + static_cast<int>(frame.pts / 1000)), 0);
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);

    std::vector<int64_t> shown;
    for (int64_t ms = 0; ms <= kLastShownMs; ms += 40)
        shown.push_back(ms);
    const testkit::PresentedMedia media = testkit::ReadPresentedMedia(path);
    EXPECT_EQ(media.ShownMs(), shown);
    EXPECT_GT(media.pictures.size(), shown.size());
    EXPECT_LT(media.pictures.size(), video.size());
    EXPECT_EQ(DecodedPictureCount(path, 0), static_cast<int>(media.pictures.size()));
}

TEST_F(Mp4WriterTest, BadArgumentsAndCallsWithoutAFile)
{
    const uint8_t byte = 0xFF;
    WriterPtr writer = NewWriter();
    // No file yet: every write is ignored, saving fails.
    EXPECT_EQ(MP4WriterWriteVideo2File(writer.get(), &byte, 1, 1, 40), 0);
    EXPECT_EQ(MP4WriterWriteAudio2File(writer.get(), &byte, 1, 40, 8000, 1, 16), 0);
    EXPECT_EQ(MP4WriterWriteGps2File(writer.get(), "x", 1, 40), 0);
    EXPECT_EQ(MP4WriterSaveFile(writer.get()), -1);

    const std::string path = PathOf("args.mp4");
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
    EXPECT_EQ(MP4WriterWriteVideo2File(writer.get(), &byte, 1, 1, 0), -1);
    EXPECT_EQ(MP4WriterWriteVideo2File(writer.get(), nullptr, 1, 1, 40), -1);
    EXPECT_EQ(MP4WriterWriteVideo2File(writer.get(), &byte, 0, 1, 40), -1);
    EXPECT_EQ(MP4WriterWriteAudio2File(writer.get(), &byte, -5, 40, 8000, 1, 16), -1);
    EXPECT_EQ(MP4WriterWriteAudio2File(writer.get(), nullptr, 1, 40, 8000, 1, 16), -1);
    EXPECT_EQ(MP4WriterWriteGps2File(writer.get(), nullptr, 4, 40), -1);
    EXPECT_EQ(MP4WriterWriteGps2File(writer.get(), "x", -1, 40), -1);
    // Sound before a sample rate is dropped; a channel count without an AAC
    // configuration is refused.
    EXPECT_EQ(MP4WriterWriteAudio2File(writer.get(), &byte, 1, 40, 0, 1, 16), 0);
    EXPECT_EQ(MP4WriterWriteAudio2File(writer.get(), &byte, 1, 40, 8000, 7, 16), -1);
    // Nothing usable came: there is nothing to save.
    EXPECT_EQ(MP4WriterSaveFile(writer.get()), -1);

    EXPECT_EQ(MP4WriterCreateFile(nullptr, path.c_str(), kH264, 0, 0, 25), -1);
    EXPECT_EQ(MP4WriterWriteVideo2File(nullptr, &byte, 1, 1, 40), 0);
    EXPECT_EQ(MP4WriterSaveFile(nullptr), -1);
    EXPECT_EQ(MP4WriterExit(nullptr), 0);
}

TEST_F(Mp4WriterTest, AFileThatCannotBeCreatedFailsAtCreate)
{
    const std::string tooLong = m_dir.Folder() + std::string(MAX_PATH, 'a') + ".mp4";
    const std::string missingFolder = PathOf("missing/out.mp4");
    const std::string folder = m_dir.Path().string();
    for (const char* path :
         {static_cast<const char*>(nullptr), "", tooLong.c_str(), missingFolder.c_str(), folder.c_str()}) {
        WriterPtr writer = NewWriter();
        EXPECT_EQ(MP4WriterCreateFile(writer.get(), path, kH264, 0, 0, 25), -1) << (path ? path : "null");
        EXPECT_EQ(MP4WriterWriteGps2File(writer.get(), "x", 1, 40), 0);
        EXPECT_EQ(MP4WriterSaveFile(writer.get()), -1);
    }
}

TEST_F(Mp4WriterTest, APathIsAlwaysAFileName)
{
    // Not FFmpeg's standard output: a file of that name in the working folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    WriterPtr writer = NewWriter();
    EXPECT_EQ(MP4WriterCreateFile(writer.get(), "pipe:1", kNoVideo, 0, 0, 25), 0);
    EXPECT_EQ(WriteText(writer.get(), TextSample("$$x#"), 1), 0);
    EXPECT_EQ(MP4WriterSaveFile(writer.get()), 0);
    std::filesystem::current_path(previous);
    EXPECT_EQ(ReadMp4(PathOf("pipe:1")).size(), 1u);
}

TEST_F(Mp4WriterTest, AdtsHeadersAreRemovedWithTheirCrc)
{
    const auto sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 8000}, 3);
    // Frame 1 with a CRC: protection_absent cleared, 2 more bytes counted in
    // the frame length, the CRC after the 7 header bytes.
    const Bytes& plain = sound.frames[1].bytes;
    Bytes withCrc(plain.begin(), plain.begin() + 7);
    withCrc[1] &= 0xFE;
    const size_t frameLength = plain.size() + 2;
    withCrc[3] = static_cast<uint8_t>((withCrc[3] & 0xFC) | (frameLength >> 11));
    withCrc[4] = static_cast<uint8_t>((frameLength >> 3) & 0xFF);
    withCrc[5] = static_cast<uint8_t>((withCrc[5] & 0x1F) | ((frameLength & 7) << 5));
    withCrc.insert(withCrc.end(), {0x5A, 0xA5});
    withCrc.insert(withCrc.end(), plain.begin() + 7, plain.end());

    const std::string path = PathOf("adts.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kNoVideo, 0, 0, 25), 0);
    EXPECT_EQ(WriteAudio(writer.get(), sound.frames[0].bytes, 1, 8000, 1), 0);
    EXPECT_EQ(WriteAudio(writer.get(), withCrc, 128, 8000, 1), 0);
    EXPECT_EQ(WriteAudio(writer.get(), WithoutAdts(sound.frames[2].bytes), 256, 8000, 1), 0); // raw
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);

    const auto tracks = ReadMp4(path);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].samples.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(tracks[0].samples[i].bytes, WithoutAdts(sound.frames[i].bytes)) << i;
}

TEST_F(Mp4WriterTest, AudioConfigurationFollowsRateAndChannels)
{
    struct Case
    {
        int sampleRate;
        int channels;
        Bytes config;
    };
    const Case cases[] = {
        {44100, 2, {0x12, 0x10}},
        {8000, 1, {0x15, 0x88}},
        {7350, 1, {0x16, 0x08}},                   // the table's last rate
        {48000, 0, {0x11, 0x90}},                  // no channel count: stereo
        {1234, 1, {0x17, 0x80, 0x02, 0x69, 0x08}}, // outside the table: given explicitly
    };
    const auto sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 8000}, 1);
    for (const Case& c : cases) {
        const std::string path = PathOf("config.mp4");
        WriterPtr writer = NewWriter();
        ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kNoVideo, 0, 0, 25), 0);
        ASSERT_EQ(WriteAudio(writer.get(), sound.frames[0].bytes, 1, c.sampleRate, c.channels), 0);
        ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);
        const auto tracks = ReadMp4(path);
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].extradata, c.config) << c.sampleRate;
    }
}

TEST_F(Mp4WriterTest, ATrackThatAppearsAfterTheHeaderIsNotWritten)
{
    // Six seconds of video and sound without text: the header is written
    // after five, so text coming later has no track.
    const auto video = testkit::EncodeVideo({.gop = 25}, 150);
    const std::string path = PathOf("notext.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
    for (const MediaFrame& frame : video)
        ASSERT_EQ(WriteVideo(writer.get(), frame.bytes, frame.key, TimeMs(frame.pts, 0)), 0);
    EXPECT_EQ(WriteText(writer.get(), TextSample("$$late#"), 5999), -1);
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);

    const auto tracks = ReadMp4(path);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].samples.size(), video.size());
}

TEST_F(Mp4WriterTest, TracksKeepTheirPlaceOnOneClockAndAnnouncedTracksAreWaitedFor)
{
    // Six seconds of video from 1 ms; sound and text announced before, their
    // first samples at 5.5 s and 6 s: later than the header would wait for
    // tracks nobody announced, and later than the video's start.
    const auto video = testkit::EncodeVideo({.gop = 25}, 150);
    const auto sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 8000}, 4);
    const std::string path = PathOf("late.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), path.c_str(), kH264, 0, 0, 25), 0);
    EXPECT_EQ(MP4WriterWriteAudio2File(writer.get(), nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(MP4WriterWriteGps2File(writer.get(), nullptr, 0, 0), 0);
    for (const MediaFrame& frame : video)
        ASSERT_EQ(WriteVideo(writer.get(), frame.bytes, frame.key, TimeMs(frame.pts, 0)), 0);
    for (size_t i = 0; i < sound.frames.size(); ++i)
        ASSERT_EQ(WriteAudio(writer.get(), sound.frames[i].bytes, 5501 + 128 * static_cast<int>(i), 8000, 1), 0);
    ASSERT_EQ(WriteText(writer.get(), TextSample("$$late#"), 6001), 0);
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);

    const auto tracks = ReadMp4(path);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].samples.size(), video.size());
    EXPECT_EQ(tracks[1].samples.size(), sound.frames.size());
    const auto texts = TextSamples(tracks[2]);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].ms, 6000);
    const std::vector<int64_t> starts = TrackStartsMs(path);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 5500);

    // Sound announced with its format that never comes leaves no track.
    const std::string silent = PathOf("silent.mp4");
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), silent.c_str(), kH264, 0, 0, 25), 0);
    EXPECT_EQ(MP4WriterWriteAudio2File(writer.get(), nullptr, 0, 0, 8000, 1, 16), 0);
    for (size_t i = 0; i < 10; ++i)
        ASSERT_EQ(WriteVideo(writer.get(), video[i].bytes, video[i].key, TimeMs(video[i].pts, 0)), 0);
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);
    EXPECT_EQ(ReadMp4(silent).size(), 1u);
}

TEST_F(Mp4WriterTest, OneWriterWritesFileAfterFileAndExitFinishesTheLast)
{
    const auto video = testkit::EncodeVideo({.gop = 5}, 10);
    const std::string first = PathOf("first.mp4");
    const std::string second = PathOf("second.mp4");
    WriterPtr writer = NewWriter();
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), first.c_str(), kH264, 0, 0, 25), 0);
    for (size_t i = 0; i < 5; ++i)
        ASSERT_EQ(WriteVideo(writer.get(), video[i].bytes, video[i].key, 1 + 40 * static_cast<int>(i)), 0);
    ASSERT_EQ(MP4WriterSaveFile(writer.get()), 0);
    // The second file counts from its own first key frame.
    ASSERT_EQ(MP4WriterCreateFile(writer.get(), second.c_str(), kH264, 0, 0, 25), 0);
    for (size_t i = 5; i < 10; ++i)
        ASSERT_EQ(WriteVideo(writer.get(), video[i].bytes, video[i].key, 1 + 40 * static_cast<int>(i)), 0);
    writer.reset(); // MP4WriterExit without MP4WriterSaveFile

    for (const std::string& path : {first, second}) {
        const auto tracks = ReadMp4(path);
        ASSERT_EQ(tracks.size(), 1u) << path;
        ASSERT_EQ(tracks[0].samples.size(), 5u) << path;
        EXPECT_EQ(tracks[0].samples[0].ms, 0) << path;
        EXPECT_EQ(tracks[0].samples[4].ms, 160) << path;
        EXPECT_EQ(tracks[0].width, 64) << path;
    }
}

} // namespace
