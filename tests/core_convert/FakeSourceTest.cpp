// Conversions of recordings the fake plug-in serves: frames at times that
// cannot be true are dropped, a conversion that found no picture fails, the
// tracks keep their times against each other wherever each begins (as
// readers deliver trimmed clips and clips whose pictures start late), and a
// track the player does not decode is left out and told.

#include "ConvertFixture.h"
#include "FakeRecording.h"
#include "ProgramFolder.h"
#include "MediaCheck.h"
#include "SoundFrames.h"
#include "VideoEncoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace converttest;

namespace {

constexpr int64_t kBegin = 10000000;
constexpr int64_t kDayUs = int64_t{24} * 60 * 60 * 1000000;

// Two seconds: 50 H.264 pictures and 40-ms frames of 16-bit PCM sound.
fakeformat::FakeRecording TwoSeconds(bool pictures)
{
    fakeformat::FakeRecording recording;
    recording.audioCodec = AUDIO_CODEC_LINEAR_PCM;
    recording.beginPts = kBegin;
    recording.durationMs = 2000;
    recording.endPts = kBegin + 2000000;
    const auto encoded = testkit::EncodeVideo({}, 50);
    for (int i = 0; i < 50; ++i) {
        const int64_t pts = kBegin + int64_t{i} * 40000;
        if (pictures) {
            recording.frames.push_back(
                {encoded[static_cast<size_t>(i)].key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO, pts,
                 encoded[static_cast<size_t>(i)].bytes});
        }
        recording.frames.push_back({REC_FRAME_AUDIO, pts, std::vector<uint8_t>(640, 0x10)});
    }
    return recording;
}

class FakeSource : public ::testing::Test
{
protected:
    FakeSource()
    {
        m_program.AddPlugin("avfile_fake", "libmerrow_fake.so");
        m_manager = coretest::LoadedManager(m_program);
    }

    // Converts the recording's two seconds (or `endMs`); what was reported.
    void Convert(const fakeformat::FakeRecording& recording, int endMs = 2000) { Convert({recording}, endMs, 0); }
    // The same of recordings of one group, one channel each, merged or not.
    void Convert(const std::vector<fakeformat::FakeRecording>& recordings, int endMs, int merge)
    {
        char files[4][MAX_PATH] = {};
        int channels[4] = {};
        const int count = static_cast<int>(recordings.size());
        for (int i = 0; i < count; ++i) {
            const std::string path = m_dir.Folder() + fakeformat::FakeFileName(i, 2024, 3, 1, 10, 0, 0);
            testsupport::WriteFile(path, fakeformat::EncodeFakeRecording(recordings[static_cast<size_t>(i)]));
            std::strncpy(files[i], path.c_str(), MAX_PATH - 1);
            channels[i] = i;
        }
        CAVConvert job(m_manager.get());
        ASSERT_EQ(job.OpenConvert("libmerrow_fake.so", files, channels, count, merge, 0, nullptr, 0, nullptr, nullptr),
                  0);
        job.SetCallBack(&m_reports, &Reports::Take);
        ASSERT_EQ(job.StartConvert(0, endMs, m_out.c_str(), 40), 0);
        ASSERT_TRUE(m_reports.WaitForEnd());
        job.GetEnd(m_end);
        job.CloseConvert();
    }

    coretest::ProgramFolder m_program;
    std::unique_ptr<CAVFileMgr> m_manager;
    testsupport::TempDir m_dir;
    std::string m_out = m_dir.Folder() + "out.mp4";
    Reports m_reports;
    _tagConvertEnd m_end{};
};

} // namespace

TEST_F(FakeSource, FramesAtImpossibleTimesAreDropped)
{
    // Damaged sound and picture times among good frames: the output holds
    // the good two seconds, never a track reaching out to such a time.
    fakeformat::FakeRecording recording = TwoSeconds(true);
    const int64_t impossible[] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                  kBegin - 2 * kDayUs, kBegin + 30 * kDayUs, -kBegin};
    auto at = recording.frames.begin() + 20;
    for (const int64_t pts : impossible) {
        at = recording.frames.insert(at, {REC_FRAME_AUDIO, pts, std::vector<uint8_t>(640, 0x20)}) + 3;
    }
    recording.frames.insert(
        at, {REC_FRAME_VIDEO, std::numeric_limits<int64_t>::max(), recording.frames[3].bytes});
    Convert(recording);
    EXPECT_EQ(m_reports.Count(CAVConvert::kEnd), 1);
    EXPECT_EQ(m_reports.Count(CAVConvert::kFailed), 0);

    const std::vector<Stream> streams = ReadMp4(m_out);
    const Stream* video = Find(streams, AVMEDIA_TYPE_VIDEO);
    const Stream* audio = Find(streams, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->packets, 50);
    EXPECT_NEAR(video->seconds, 2, 0.1);
    EXPECT_NEAR(audio->seconds, 2, 0.2);
}

TEST_F(FakeSource, AConversionWithoutPicturesFails)
{
    Convert(TwoSeconds(false));
    EXPECT_EQ(m_reports.Count(CAVConvert::kEnd), 0);
    EXPECT_EQ(m_reports.Count(CAVConvert::kFailed), 1);
}

namespace {

constexpr int kSeconds = 3;
constexpr int kRate = 8000;

enum class Sound
{
    Pcm, // encoded again
    Aac, // passed on, its encoder's priming before its first sample
};

// Three seconds of sound beeping at each whole second from the begin on,
// and pictures (B pictures among them) from `picturesFromMs` after the
// begin (before it: pictures a trimmed clip hides), in decode order with
// their presentation times, each kind in time order with the other.
fakeformat::FakeRecording Beeping(Sound sound, int picturesFromMs, int bFrames)
{
    fakeformat::FakeRecording recording;
    recording.beginPts = kBegin;
    recording.durationMs = kSeconds * 1000;
    recording.endPts = kBegin + kSeconds * 1000000;
    recording.samplesPerSec = kRate;
    std::vector<fakeformat::FakeFrame> audio;
    if (sound == Sound::Aac) {
        recording.audioCodec = AUDIO_CODEC_AAC;
        const testkit::SoundClip clip = testkit::EncodeSound(
            {.codec = testkit::SoundCodec::Aac, .sampleRate = kRate, .toneHz = 1000, .beepMs = 100},
            kSeconds * kRate / 1024 + 1);
        for (const testkit::MediaFrame& frame : clip.frames)
            audio.push_back({REC_FRAME_AUDIO, kBegin + frame.pts - int64_t{clip.delay} * 1000000 / kRate, frame.bytes});
    } else {
        recording.audioCodec = AUDIO_CODEC_LINEAR_PCM;
        const std::vector<int16_t> pcm = testkit::MakeTone(kRate, 1, 1000, 0.5, kSeconds * kRate, 100);
        for (size_t at = 0; at < pcm.size(); at += 320) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data() + at);
            audio.push_back({REC_FRAME_AUDIO, kBegin + static_cast<int64_t>(at) * 1000000 / kRate,
                             std::vector<uint8_t>(bytes, bytes + 640)});
        }
    }
    const int64_t firstPicture = kBegin + int64_t{picturesFromMs} * 1000;
    const auto pictures =
        testkit::EncodeVideo({.gop = 25, .bFrames = bFrames}, (kSeconds * 1000 - picturesFromMs) / 40);
    std::vector<fakeformat::FakeFrame> video;
    for (const testkit::MediaFrame& picture : pictures)
        video.push_back({picture.key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO, firstPicture + picture.pts, picture.bytes});
    // Interleaved as a file stores them: by time, pictures by their place
    // in decode order.
    size_t a = 0;
    for (size_t v = 0; v < video.size(); ++v) {
        const int64_t decodedAt = firstPicture + static_cast<int64_t>(v) * 40000;
        for (; a < audio.size() && audio[a].pts <= decodedAt; ++a) recording.frames.push_back(audio[a]);
        recording.frames.push_back(video[v]);
    }
    recording.frames.insert(recording.frames.end(), audio.begin() + static_cast<std::ptrdiff_t>(a), audio.end());
    return recording;
}

} // namespace

// Wherever pictures and sound begin, the output keeps them where they were
// recorded: every picture (those a trimmed clip hides kept for decoding but
// not shown), decode times rising, each picture shown at its time, and each
// beep heard at its second, within a few milliseconds (an AAC frame is 128
// ms here).
TEST_F(FakeSource, PicturesAndSoundKeepTheirTimesWhereverEachBegins)
{
    struct Case
    {
        const char* what;
        Sound sound;
        int picturesFromMs;
    };
    const Case cases[] = {
        {"trimmed, sound encoded again", Sound::Pcm, -480},
        {"trimmed, AAC passed on", Sound::Aac, -480},
        {"pictures 2 s after the sound, encoded again", Sound::Pcm, 2000},
        {"pictures 2 s after the sound, AAC passed on", Sound::Aac, 2000},
    };
    constexpr int64_t kToleranceMs = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_out);
        {
            std::lock_guard guard(m_reports.lock);
            m_reports.calls.clear();
        }
        const fakeformat::FakeRecording recording = Beeping(c.sound, c.picturesFromMs, 2);
        Convert(recording, kSeconds * 1000);
        ASSERT_EQ(m_reports.Count(CAVConvert::kEnd), 1);

        const testkit::PresentedMedia media = testkit::ReadPresentedMedia(m_out);
        std::vector<int64_t> expected;
        size_t stored = 0;
        for (const fakeformat::FakeFrame& frame : recording.frames) {
            if (frame.type == REC_FRAME_AUDIO) continue;
            ++stored;
            if (frame.pts >= kBegin) expected.push_back((frame.pts - kBegin) / 1000);
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(media.pictures.size(), stored);
        for (size_t i = 1; i < media.pictures.size(); ++i) {
            EXPECT_GT(media.pictures[i].dtsMs, media.pictures[i - 1].dtsMs) << i;
            EXPECT_LE(media.pictures[i].dtsMs, media.pictures[i].ptsMs) << i;
        }
        EXPECT_EQ(media.ShownMs(), expected);
        ASSERT_EQ(media.soundOnsetsMs.size(), static_cast<size_t>(kSeconds)) << testing::PrintToString(media.soundOnsetsMs);
        for (int s = 0; s < kSeconds; ++s)
            EXPECT_NEAR(static_cast<double>(media.soundOnsetsMs[static_cast<size_t>(s)]), s * 1000.0, kToleranceMs) << s;
    }
}

// A track the player does not decode is left out, and the rest converts:
// sound alone, pictures alone, or a grid whose channel without pictures
// stays black; the end names each track left out (the sound only of the
// channel whose sound the output takes).
TEST_F(FakeSource, TracksThePlayerDoesNotDecodeAreLeftOutAndTold)
{
    const auto undecoded = [](bool video, bool sound) {
        fakeformat::FakeRecording recording = Beeping(Sound::Pcm, 0, 0);
        if (video) {
            recording.videoCodec = VIDEO_CODEC_NOT_DECODED;
            std::erase_if(recording.frames, [](const fakeformat::FakeFrame& f) { return f.type != REC_FRAME_AUDIO; });
        }
        if (sound) {
            recording.audioCodec = AUDIO_CODEC_NOT_DECODED;
            std::erase_if(recording.frames, [](const fakeformat::FakeFrame& f) { return f.type == REC_FRAME_AUDIO; });
        }
        return recording;
    };
    struct LeftOut
    {
        ReasonCode code;
        int channel;
        bool operator==(const LeftOut&) const = default;
    };
    struct Case
    {
        const char* what;
        std::vector<fakeformat::FakeRecording> channels;
        int merge;
        bool pictures;
        bool sound;
        std::vector<LeftOut> leftOut;
    };
    const Case cases[] = {
        {"pictures not decoded", {undecoded(true, false)}, 0, false, true, {{ReasonCode::VideoNotDecoded, 0}}},
        {"sound not decoded", {undecoded(false, true)}, 0, true, false, {{ReasonCode::SoundNotDecoded, 0}}},
        {"a grid, the second channel's pictures and sound not decoded",
         {Beeping(Sound::Pcm, 0, 0), undecoded(true, true)},
         1,
         true,
         true,
         {{ReasonCode::VideoNotDecoded, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_out);
        {
            std::lock_guard guard(m_reports.lock);
            m_reports.calls.clear();
        }
        Convert(c.channels, kSeconds * 1000, c.merge);
        EXPECT_EQ(m_reports.Count(CAVConvert::kEnd), 1);
        const testkit::PresentedMedia media = testkit::ReadPresentedMedia(m_out);
        EXPECT_EQ(media.ShownMs().size() > 0, c.pictures);
        EXPECT_EQ(media.soundOnsetsMs.size(), c.sound ? static_cast<size_t>(kSeconds) : 0u);
        std::vector<LeftOut> told;
        for (int i = 0; i < m_end.leftOutCount; ++i)
            told.push_back({static_cast<ReasonCode>(m_end.leftOut[i].reasonCode), m_end.leftOut[i].channel});
        EXPECT_EQ(told, c.leftOut);
    }
}
