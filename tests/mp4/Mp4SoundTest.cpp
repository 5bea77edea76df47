// MP4 sound as the user hears it: a channel of the core plays an MP4 file
// with its sound on, and the off-screen sound sink is pulled as the sound
// device would pull it. The tone is heard at its own pitch at every AAC
// rate, mono as mono and stereo as stereo.

#include "FennardTest.h"
#include "Mp4CoreFixture.h"
#include "MulPlay.h"
#include "Player.h"
#include "WinWindow.h"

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
};

class Mp4Sound : public Mp4Core
{
protected:
    Mp4Sound() { FennardUseSoundSink(FennardSoundSink::Manual); }
    ~Mp4Sound() override { FennardUseSoundSink(FennardSoundSink::Device); }

    // Plays the file with its sound on and pulls its sound until `seconds`
    // of it came in the format the sink plays; the clock moves on whenever
    // nothing is queued, so the channel reads on.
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
                    heard.pcm.insert(heard.pcm.end(), samples, samples + std::max(written, 0) / 2);
                    if (written <= 0) {
                        tick += 20;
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

} // namespace
