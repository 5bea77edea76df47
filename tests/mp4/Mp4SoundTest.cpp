// MP4 sound as the user hears it: a channel of the core plays an MP4 file
// with its sound on, and the off-screen sound sink is pulled as the sound
// device would pull it. The tone is heard at its own pitch at every AAC
// rate, mono as mono, stereo as stereo and 5.1 with each channel in its
// place, and beeps when the clip's pictures show them.

#include "FennardTest.h"
#include "MediaCheck.h"
#include "Mp4CoreFixture.h"
#include "MulPlay.h"
#include "Player.h"
#include "WinWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace mp4coretest;

namespace {

struct Heard
{
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> pcm; // interleaved
    int64_t fromUs = 0;       // the picture's time when its first sample plays

    // Where the first channel rises above a tenth of full scale after a
    // tenth of a second below it (a beep's onset), ms on the picture's clock.
    std::vector<double> OnsetsMs() const
    {
        std::vector<double> onsets;
        size_t quiet = SIZE_MAX / 2;
        for (size_t i = 0; i < pcm.size() / static_cast<size_t>(channels); ++i) {
            if (std::abs(pcm[i * static_cast<size_t>(channels)]) <= 3276) {
                ++quiet;
                continue;
            }
            if (quiet >= static_cast<size_t>(rate / 10))
                onsets.push_back(static_cast<double>(fromUs) / 1000 + static_cast<double>(i) * 1000 / rate);
            quiet = 0;
        }
        return onsets;
    }
};

class Mp4Sound : public Mp4Core
{
protected:
    Mp4Sound() { FennardUseSoundSink(FennardSoundSink::Manual); }
    ~Mp4Sound() override { FennardUseSoundSink(FennardSoundSink::Device); }

    // Plays the file with its sound on and pulls its sound until `seconds`
    // of it came in the format the sink plays; once sound came, the clock
    // moves on whenever nothing is queued, so the channel reads on.
    Heard Listen(const std::string& path, double seconds)
    {
        const HWND wnd = RegisterWindow(nullptr, {});
        SetWindowClientSize(wnd, 64, 48);
        std::atomic<DWORD> tick = 1000;
        Heard heard;
        {
            CMulPlay group(m_manager.get(), [&] { return tick.load(); });
            char files[1][MAX_PATH] = {};
            std::snprintf(files[0], MAX_PATH, "%s", path.c_str());
            EXPECT_EQ(group.OpenFile(kPlugin, files, nullptr, &wnd, 1, nullptr, 0, 0), 0);
            if (group.GetCount() == 1) {
                EXPECT_EQ(group.Play(), 0);
                EXPECT_EQ(group.PlaySound(0), 0);
                const int wave = group.GetPlayer(0)->GetWave().GetHandle();
                std::vector<uint8_t> buffer(2048);
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (std::chrono::steady_clock::now() < until &&
                       (heard.rate == 0 ||
                        heard.pcm.size() < static_cast<size_t>(seconds * heard.rate * heard.channels))) {
                    const int written = FennardPullWave(wave, buffer.data(), static_cast<int>(buffer.size()));
                    int rate = 0, channels = 0;
                    FennardWaveFormat(wave, &rate, &channels);
                    // What came before the format settled is not counted.
                    if (rate != heard.rate || channels != heard.channels) heard = {rate, channels, {}};
                    const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
                    if (heard.pcm.empty()) heard.fromUs = group.GetClock();
                    heard.pcm.insert(heard.pcm.end(), samples, samples + std::max(written, 0) / 2);
                    if (written <= 0) {
                        // The channel reads ahead of the clock: the first
                        // sound comes while it stands at the start.
                        if (!heard.pcm.empty()) tick += 20;
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                }
            }
        }
        UnregisterWindow(wnd);
        return heard;
    }
};

// The pitch of one channel: rising zero crossings a second, past the first
// tenth of a second (the encoder's priming).
double PitchOf(const Heard& heard, int channel)
{
    const size_t frames = heard.pcm.size() / static_cast<size_t>(heard.channels);
    const size_t skipped = static_cast<size_t>(heard.rate / 10);
    if (frames <= skipped + 1) return 0;
    int crossings = 0;
    for (size_t i = skipped + 1; i < frames; ++i) {
        const int16_t before =
            heard.pcm[(i - 1) * static_cast<size_t>(heard.channels) + static_cast<size_t>(channel)];
        const int16_t now = heard.pcm[i * static_cast<size_t>(heard.channels) + static_cast<size_t>(channel)];
        if (before < 0 && now >= 0) ++crossings;
    }
    return crossings * static_cast<double>(heard.rate) / static_cast<double>(frames - skipped - 1);
}

TEST_F(Mp4Sound, EveryAacRateIsHeardAtItsOwnPitch)
{
    constexpr double kTone = 440;
    for (const int rate : {8000, 16000, 22050, 44100, 48000}) {
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channel(s)");
            const std::string path =
                Write("CH1_N_240301_1000" + std::to_string(channels) + "0-1.mp4",
                      {.sampleRate = rate, .channels = channels, .toneHz = kTone, .seconds = 2});
            const Heard heard = Listen(path, 0.6);
            ASSERT_FALSE(heard.pcm.empty());
            EXPECT_EQ(heard.rate, rate);
            EXPECT_EQ(heard.channels, channels);
            for (int channel = 0; channel < heard.channels; ++channel)
                EXPECT_NEAR(PitchOf(heard, channel), kTone, kTone * 0.02) << "channel " << channel;
        }
    }
}

// 5.1 sound reaches the sound output with each channel in its place there
// (left, right, centre, LFE, surround left, right), whatever order the AAC
// stream keeps them in: each channel carries a tone of its own.
TEST_F(Mp4Sound, SurroundChannelsAreHeardInTheirPlaces)
{
    // In the encoder's order, which is the output's.
    const std::vector<double> tones = {300, 500, 700, 80, 900, 1100};
    const std::string path =
        Write("CH1_N_240301_100000-1.mp4", {.channels = 6, .channelTonesHz = tones, .seconds = 2});
    const Heard heard = Listen(path, 1.0);
    ASSERT_EQ(heard.channels, 6);
    for (int channel = 0; channel < heard.channels; ++channel) {
        const double tone = tones[static_cast<size_t>(channel)];
        EXPECT_NEAR(PitchOf(heard, channel), tone, std::max(tone * 0.02, 3.0)) << "channel " << channel;
    }
}

// Played from its start, a clip's beeps are heard at the picture's time the
// clip gives them (libavformat, edit lists honoured), within 2 ms: the
// decoder begins with the frame before the first one heard, and the sound
// starts where the picture does.
TEST_F(Mp4Sound, BeepsAreHeardWhenTheClipShowsThem)
{
    struct Case
    {
        const char* name;
        mp4fixture::FfmpegMp4Options options;
    };
    const Case cases[] = {
        {"AAC at 48 kHz", {.bFrames = 2, .toneHz = 1000, .beepMs = 100, .seconds = 3}},
        {"AAC at 16 kHz", {.sampleRate = 16000, .toneHz = 1000, .beepMs = 100, .seconds = 3}},
        {"trimmed",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .toneHz = 1000, .beepMs = 100, .seconds = 6, .trimStartMs = 2500}},
        {"fragmented", {.bFrames = 2, .frameRate = 30, .gop = 30, .toneHz = 1000, .beepMs = 100, .seconds = 3,
                        .fragmented = true}},
        {"fragmented with segment indexes",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .sampleRate = 44100, .toneHz = 1000, .beepMs = 100, .seconds = 3,
          .fragmented = true, .segmentIndex = true}},
        {"cut with its index in front",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .toneHz = 1000, .beepMs = 100, .seconds = 3, .cutPictures = 1}},
        {"sound alone", {.video = mp4fixture::FfmpegVideo::None, .toneHz = 1000, .beepMs = 100, .seconds = 3}},
        {"two sound tracks", {.bFrames = 2, .soundTracks = 2, .toneHz = 1000, .beepMs = 100, .seconds = 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("CH1_N_240301_100000-1.mp4", c.options);
        std::vector<double> shown;
        for (const int64_t ms : testkit::ReadPresentedMedia(path).soundOnsetsMs) {
            if (ms < 2500) shown.push_back(static_cast<double>(ms));
        }
        ASSERT_GE(shown.size(), 2u);
        const std::vector<double> heard = Listen(path, 2.6).OnsetsMs();
        ASSERT_GE(heard.size(), shown.size()) << testing::PrintToString(heard);
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(heard[i], shown[i], 2) << i;
    }
}

} // namespace
