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

    void Push(const std::vector<char>& frame)
    {
        const _tagQueueFrame head{2, static_cast<int>(frame.size()), 0};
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
