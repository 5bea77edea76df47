// The MP4 output's sound track: AAC configured from the stream's own
// header whatever the wave format says, other sound encoded at its own rate.

#include "ConvertFixture.h"
#include "RecWriterMp4.h"
#include "SoundFrames.h"
#include "VideoEncoder.h"

using namespace converttest;

namespace {

// Start time of every frame written: 10 s in microseconds, since the PCM pts below count 1000000
// per second.
constexpr int64_t kBase = 10000000;

// One sound layout to write. formatChannels and formatRate go into the wave format and may
// disagree with the stream; config is compared with the MP4 track's extradata.
struct SoundCase
{
    const char* name;
    int audioCodec;
    int codecParam;
    WORD formatChannels; // as the plug-in tells them
    DWORD formatRate;
    testkit::SoundOptions sound; // AAC frames, unless PCM
    std::vector<uint8_t> config; // AudioSpecificConfig expected
};

} // namespace

TEST(SoundTrack, ConfigurationAndRateComeFromTheSound)
{
    const auto pictures = testkit::EncodeVideo(testkit::VideoOptions{}, 50);
    const testkit::SoundOptions aac8k{.codec = testkit::SoundCodec::Aac, .sampleRate = 8000, .channels = 1};
    const testkit::SoundOptions aac44k{.codec = testkit::SoundCodec::Aac, .sampleRate = 44100, .channels = 2};
    // The PCM case has no SoundOptions; its sound is a tone, and its track is still expected to
    // come out as AAC.
    const SoundCase cases[] = {
        // FAAD2's view in the wave format: twice the rate, two channels.
        {"aac 8000 mono", AUDIO_CODEC_AAC, 3, 2, 16000, aac8k, {0x15, 0x88}},
        {"aac 44100 stereo", AUDIO_CODEC_AAC, 1, 2, 44100, aac44k, {0x12, 0x10}},
        {"pcm 16000 mono", AUDIO_CODEC_LINEAR_PCM, 0, 1, 16000, {}, {0x14, 0x08}},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string out = dir.Folder() + "sound.mp4";
        CRecWriterMp4 writer;
        ASSERT_EQ(writer.Open(out.c_str()), 0);
        _tagRecFileInfo info{};
        ASSERT_EQ(writer.SetVideoFormat(info, 0, 0, 0), 0);
        WAVEFORMATEX format{};
        format.nChannels = c.formatChannels;
        format.nSamplesPerSec = c.formatRate;
        format.wBitsPerSample = 16;
        // For AAC the wave format may claim, for example, 16000 stereo for mono 8000 sound; the
        // expected config shows the writer ignoring it.
        writer.SetAudioFormat(format, 0, c.audioCodec, c.codecParam);

        std::vector<std::pair<int64_t, testkit::Bytes>> sound;
        if (c.audioCodec == AUDIO_CODEC_AAC) {
            // 2 * rate / 1024 frames of 1024 samples give about 2 s: 15 frames at 8000, 86 at
            // 44100.
            for (const auto& frame : testkit::EncodeSound(c.sound, 2 * c.sound.sampleRate / 1024).frames)
                sound.emplace_back(kBase + frame.pts, frame.bytes);
        } else {
            // Two seconds of a 440 Hz tone at 16000 mono, cut into chunks of 640 samples (1280
            // bytes, 40 ms); the chunk starting at sample 640 gets pts kBase + 40000.
            const std::vector<int16_t> tone = testkit::MakeTone(16000, 1, 440, 0.5, 2 * 16000);
            for (size_t at = 0; at < tone.size(); at += 640) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(tone.data() + at);
                sound.emplace_back(kBase + static_cast<int64_t>(at) * 1000000 / 16000,
                                   testkit::Bytes(bytes, bytes + 1280));
            }
        }
        size_t next = 0;
        for (const auto& picture : pictures) {
            const int64_t pts = kBase + picture.pts;
            writer.Write(picture.bytes.data(), static_cast<int>(picture.bytes.size()),
                         picture.key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO, pts);
            // After each picture, every sound frame up to 40 ms past it is written, so the sound
            // never runs far ahead of the pictures.
            for (; next < sound.size() && sound[next].first <= pts + 40000; ++next)
                writer.Write(sound[next].second.data(), static_cast<int>(sound[next].second.size()), REC_FRAME_AUDIO,
                             sound[next].first);
        }
        EXPECT_EQ(writer.Close(), 0);

        const std::vector<Stream> streams = ReadMp4(out);
        const Stream* audio = Find(streams, AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codec, AV_CODEC_ID_AAC);
        EXPECT_EQ(audio->extradata, c.config);
        // The duration must lie within 0.25 s of the 2 s written, which shows the rate came from
        // the sound and not from the format.
        EXPECT_NEAR(audio->seconds, 2.0, 0.25);
    }
}

TEST(GpsTrack, OnlyTextsTheWriterTookCountAsWritten)
{
    testsupport::TempDir dir;
    const std::string out = dir.Folder() + "gps.mp4";
    const auto pictures = testkit::EncodeVideo(testkit::VideoOptions{}, 2);
    CRecWriterMp4 writer;
    ASSERT_EQ(writer.Open(out.c_str()), 0);
    _tagRecFileInfo info{};
    ASSERT_EQ(writer.SetVideoFormat(info, 0, 0, 0), 0);
    // A small payload written as an information frame; only whether the writer takes it is checked
    // here.
    const uint8_t bytes[] = {0x00, 0x03, '$', '$', '#'};
    const int length = sizeof bytes;
    // Nothing before the first key frame; then one moment three times: the
    // writer takes the second 40 ms later and refuses the third.
    EXPECT_EQ(writer.Write(bytes, length, REC_FRAME_INFO, kBase), 0);
    // Write returns 1 for a frame it took and 0 for one it did not; texts are taken only once the
    // first key frame has been written.
    EXPECT_EQ(writer.Write(pictures[0].bytes.data(), static_cast<int>(pictures[0].bytes.size()), REC_FRAME_KEY_VIDEO,
                           kBase),
              1);
    EXPECT_EQ(writer.Write(bytes, length, REC_FRAME_INFO, kBase), 1);
    EXPECT_EQ(writer.Write(bytes, length, REC_FRAME_INFO, kBase), 1);
    // The third text at the same moment is refused with 0, so it does not count as written.
    EXPECT_EQ(writer.Write(bytes, length, REC_FRAME_INFO, kBase), 0);
    EXPECT_EQ(writer.Close(), 0);
}
