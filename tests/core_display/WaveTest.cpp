#include "Wave.h"
#include "AVFileContract.h"
#include "FennardTest.h"
#include "MonoFormat.h"
#include "SoundFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kAudioCodecALaw = 6;

// A wave over a queue, pulled by hand as the library's sound thread would.
class CoreWave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FennardUseSoundSink(FennardSoundSink::Manual);
        ASSERT_EQ(m_queue.Init(100, 200000), 1);
        const WAVEFORMATEX format = Mono8kFormat();
        ASSERT_EQ(m_wave.SetFormat(&format, 1280), 0);
        EXPECT_EQ(m_wave.GetFormat().nSamplesPerSec, 8000u);
        m_wave.SetAudioQueue(&m_queue);
    }
    void TearDown() override { FennardUseSoundSink(FennardSoundSink::Device); }

    void Push(const std::vector<char>& frame, INT64 pts = 0)
    {
        const _tagQueueFrame head{2, static_cast<int>(frame.size()), pts};
        ASSERT_EQ(m_queue.Push(&head, frame.data()), 1);
    }

    std::vector<std::uint8_t> Pull(int bytes, int* written)
    {
        std::vector<std::uint8_t> buffer(static_cast<size_t>(bytes));
        *written = FennardPullWave(m_wave.GetHandle(), buffer.data(), bytes);
        return buffer;
    }

    static std::vector<char> Ramp(int bytes)
    {
        std::vector<char> frame(static_cast<size_t>(bytes));
        for (int i = 0; i < bytes; ++i)
            frame[static_cast<size_t>(i)] = static_cast<char>(i % 251);
        return frame;
    }

    static bool AllSamplesAre(const std::vector<std::uint8_t>& pcm, int bytes, std::int16_t value)
    {
        for (int i = 0; i + 1 < bytes; i += 2) {
            std::int16_t sample;
            std::memcpy(&sample, pcm.data() + i, 2);
            if (sample != value) return false;
        }
        return true;
    }

    CFrameQueue m_queue;
    CWave m_wave;
};

TEST_F(CoreWave, PcmBeyondOnePullIsCarriedToTheNext)
{
    m_wave.SetPcm(1);
    const std::vector<char> frame = Ramp(3200);
    Push(frame);
    ASSERT_EQ(m_wave.Play(), 0);
    int written = 0;
    std::vector<std::uint8_t> first = Pull(2000, &written);
    ASSERT_EQ(written, 2000);
    EXPECT_EQ(std::memcmp(first.data(), frame.data(), 2000), 0);
    std::vector<std::uint8_t> second = Pull(2000, &written);
    ASSERT_EQ(written, 1200) << "the rest of the frame, then the queue is dry";
    EXPECT_EQ(std::memcmp(second.data(), frame.data() + 2000, 1200), 0);
    Pull(2000, &written);
    EXPECT_EQ(written, 0) << "empty queue";
}

TEST_F(CoreWave, StopDropsTheCarriedSound)
{
    m_wave.SetPcm(1);
    Push(Ramp(3200));
    ASSERT_EQ(m_wave.Play(), 0);
    int written = 0;
    Pull(2000, &written);
    ASSERT_EQ(m_wave.Stop(), 0);
    ASSERT_EQ(m_wave.Play(), 0);
    Pull(2000, &written);
    EXPECT_EQ(written, 0);
}

TEST_F(CoreWave, DecodesEveryByteOfLargeFrames)
{
    const std::unique_ptr<CADEC> decoder = CreateAudioDecoderByCodec(kAudioCodecALaw, 0, 0);
    ASSERT_TRUE(decoder);
    m_wave.SetAudioDecoder(decoder.get());
    Push(std::vector<char>(320, static_cast<char>(0xD5)));
    // The largest frame the input holds; its PCM is twice as large.
    Push(std::vector<char>(CWave::kInputBytes, static_cast<char>(0x55)));
    ASSERT_EQ(m_wave.Play(), 0);

    int written = 0;
    const std::vector<std::uint8_t> small = Pull(1280, &written);
    ASSERT_EQ(written, 1280) << "640 from the first frame, the rest from the second";
    EXPECT_TRUE(AllSamplesAre(small, 640, 8));
    std::vector<std::uint8_t> rest(small.begin() + 640, small.end());
    EXPECT_TRUE(AllSamplesAre(rest, 640, -8));
    int total = 640;
    for (;;) {
        const std::vector<std::uint8_t> pcm = Pull(1280, &written);
        if (written == 0) break;
        EXPECT_TRUE(AllSamplesAre(pcm, written, -8));
        total += written;
    }
    EXPECT_EQ(total, 2 * CWave::kInputBytes);
    m_wave.Stop();
}

TEST_F(CoreWave, AsksForADecoderAtTheFirstFrameAndDropsIt)
{
    std::unique_ptr<CADEC> made;
    int requests = 0;
    m_wave.SetDecoderRequest([&](const std::uint8_t* frame, int length) {
        ++requests;
        EXPECT_EQ(length, 160);
        EXPECT_EQ(frame[0], 0xD5);
        made = CreateAudioDecoderByCodec(kAudioCodecALaw, 0, 0);
        m_wave.SetAudioDecoder(made.get());
    });
    Push(std::vector<char>(160, static_cast<char>(0xD5)));
    Push(std::vector<char>(160, static_cast<char>(0xD5)));
    ASSERT_EQ(m_wave.Play(), 0);
    int written = 0;
    Pull(1280, &written);
    EXPECT_EQ(written, 0) << "the first frame is not played";
    EXPECT_EQ(requests, 1);
    const std::vector<std::uint8_t> pcm = Pull(1280, &written);
    EXPECT_EQ(written, 320);
    EXPECT_TRUE(AllSamplesAre(pcm, written, 8));
    m_wave.Stop();
}

// The output plays what the decoder delivers: AAC at 16 kHz in stereo
// under a format of 8 kHz mono is played at 16 kHz in stereo from its first
// sound on.
TEST_F(CoreWave, TheFormatFollowsWhatTheDecoderDelivers)
{
    constexpr int kFrames = 8;
    const testkit::SoundClip clip = testkit::EncodeSound(
        {.codec = testkit::SoundCodec::Aac, .sampleRate = 16000, .channels = 2}, kFrames);
    const std::unique_ptr<CADEC> decoder = CreateAudioDecoderByCodec(AUDIO_CODEC_AAC, 0, 0);
    m_wave.SetAudioDecoder(decoder.get());
    for (const testkit::MediaFrame& frame : clip.frames)
        Push(std::vector<char>(frame.bytes.begin(), frame.bytes.end()));
    ASSERT_EQ(m_wave.Play(), 0);
    int before = 0; // bytes played in the format of 8 kHz mono
    int after = 0;
    for (int pull = 0; pull < 100; ++pull) {
        int written = 0;
        Pull(1280, &written);
        int rate = 0, channels = 0;
        ASSERT_TRUE(FennardWaveFormat(m_wave.GetHandle(), &rate, &channels));
        (rate == 16000 && channels == 2 ? after : before) += written;
    }
    EXPECT_EQ(before, 0);
    // The decoder's first frame may yield nothing; every other is played.
    EXPECT_GE(after, (kFrames - 1) * 1024 * 2 * 2);
    EXPECT_EQ(m_wave.GetFormat().nAvgBytesPerSec, 64000u);
    m_wave.Stop();
}

// Where a play starts, its first sound is heard at its own time against the
// picture's clock: the part the clock has passed is not played, silence
// comes before a sound that begins after it, also when the first frame
// gives no sound (a decoder's priming). Frames of 20 ms at 8 kHz mono.
TEST_F(CoreWave, APlayStartsTheSoundAtThePicturesTime)
{
    struct Case
    {
        const char* name;
        std::vector<INT64> pts;
        INT64 clock;
        bool decoded;  // A-law, whose decoder is made at the first frame: it gives that frame no sound
        int silence;   // bytes before the first sound
        size_t frame;  // the first sound heard: this frame's
        int from;      // from this byte of its sound on
    };
    const Case cases[] = {
        {"the clock inside a frame", {-20000, 0, 20000}, 10000, false, 0, 1, 160},
        {"the clock at a frame", {0, 20000, 40000}, 20000, false, 0, 1, 0},
        {"a sound that begins after the clock", {30000, 50000}, 10000, false, 320, 0, 0},
        {"the first frame gives no sound", {0, 20000}, 0, true, 320, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameQueue queue;
        ASSERT_EQ(queue.Init(100, 200000), 1);
        CWave wave;
        const WAVEFORMATEX format = Mono8kFormat();
        wave.SetFormat(&format, 1280);
        wave.SetAudioQueue(&queue);
        wave.SetClock([&] { return c.clock; });
        std::unique_ptr<CADEC> decoder;
        wave.SetPcm(c.decoded ? 0 : 1);
        wave.SetDecoderRequest([&](const std::uint8_t*, int) {
            decoder = CreateAudioDecoderByCodec(kAudioCodecALaw, 0, 0);
            wave.SetAudioDecoder(decoder.get());
        });
        // Each frame's sound as played: a ramp of its own, or A-law steps.
        std::vector<std::vector<std::uint8_t>> sounds;
        for (size_t i = 0; i < c.pts.size(); ++i) {
            std::vector<char> frame = c.decoded ? std::vector<char>(160, static_cast<char>(0xD5 ^ i)) : Ramp(320);
            if (!c.decoded) frame[0] = static_cast<char>(i + 1);
            const _tagQueueFrame head{2, static_cast<int>(frame.size()), c.pts[i]};
            ASSERT_EQ(queue.Push(&head, frame.data()), 1);
            sounds.emplace_back(frame.begin(), frame.end());
        }
        if (c.decoded) {
            const std::unique_ptr<CADEC> alaw = CreateAudioDecoderByCodec(kAudioCodecALaw, 0, 0);
            for (auto& sound : sounds) {
                std::vector<std::uint8_t> pcm(640);
                std::uint16_t count = 320;
                alaw->Decode(sound.data(), static_cast<int>(sound.size()), pcm.data(), &count);
                pcm.resize(count * 2u);
                sound = pcm;
            }
        }
        ASSERT_EQ(wave.Play(), 0);
        std::vector<std::uint8_t> heard;
        for (int pull = 0; pull < 8; ++pull) {
            std::vector<std::uint8_t> buffer(256);
            const int written = FennardPullWave(wave.GetHandle(), buffer.data(), 256);
            heard.insert(heard.end(), buffer.begin(), buffer.begin() + std::max(written, 0));
        }
        wave.Stop();
        std::vector<std::uint8_t> expected(static_cast<size_t>(c.silence), 0);
        for (size_t i = c.frame; i < sounds.size(); ++i)
            expected.insert(expected.end(), sounds[i].begin() + (i == c.frame ? c.from : 0), sounds[i].end());
        EXPECT_EQ(heard, expected);
    }
}

TEST_F(CoreWave, AFrameLargerThanTheInputIsSkipped)
{
    m_wave.SetPcm(1);
    Push(Ramp(CWave::kInputBytes + 2));
    Push(Ramp(100));
    ASSERT_EQ(m_wave.Play(), 0);
    int written = 0;
    Pull(1280, &written);
    EXPECT_EQ(written, 100);
    EXPECT_EQ(m_queue.GetCount(), 0);
}

} // namespace
