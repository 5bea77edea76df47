/*
 * Tests the sound-handle API with the Fennard sink switch. The fixture selects the Manual sink, in
 * which nothing pulls until FennardPullWave is called. It then opens a handle, sets the write
 * callback and sets the 8 kHz mono format, in that order, and TearDown restores the Device sink.
 * WriteRamp fills each pulled buffer with a known ramp, so the returned samples show how many
 * bytes the callback gave and what volume did to them. The parameterised tests run the Null and
 * Device sinks, which pull by themselves, and check that Stop ends the pulling.
 */
#include "AVShow.h"
#include "FennardTest.h"
#include "MonoFormat.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A write callback that counts and writes up to `supply` bytes of a ramp of
// 16-bit samples 1, 2, 3, ... per call.
struct Source
{
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    int supply = 1 << 20;
    std::chrono::milliseconds delay{0};
    int handle = 0;
    const WAVEFORMATEX* switchTo = nullptr; // set from inside the callback
};

int __stdcall WriteRamp(std::uint8_t* buffer, int length, void* user)
{
    auto* source = static_cast<Source*>(user);
    source->inside = true;
    ++source->calls;
    if (source->switchTo != nullptr) AVSHOW_WVSetWaveFormat(source->handle, source->switchTo, 1280);
    std::this_thread::sleep_for(source->delay);
    // Rounds down to whole 16-bit samples, so an odd length or supply never leaves half a sample.
    // The ramp restarts at 1 on each call.
    const int bytes = std::min(length, source->supply) / 2 * 2;
    for (int i = 0; i < bytes / 2; ++i) {
        const auto sample = static_cast<std::int16_t>(i + 1);
        std::memcpy(buffer + 2 * i, &sample, 2);
    }
    source->inside = false;
    return bytes;
}

std::int16_t SampleAt(const std::vector<std::uint8_t>& buffer, int index)
{
    std::int16_t sample;
    std::memcpy(&sample, buffer.data() + 2 * index, 2);
    return sample;
}

class Sound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FennardUseSoundSink(FennardSoundSink::Manual);
        ASSERT_EQ(AVSHOW_WVOpenWave(&m_handle), 0);
        m_source.handle = m_handle;
        ASSERT_EQ(AVSHOW_WVSetWriteWaveCB(m_handle, &m_source, &WriteRamp), 0);
        const WAVEFORMATEX format = Mono8kFormat();
        ASSERT_EQ(AVSHOW_WVSetWaveFormat(m_handle, &format, 1280), 0);
    }
    void TearDown() override
    {
        AVSHOW_WVCloseWave(m_handle);
        FennardUseSoundSink(FennardSoundSink::Device);
    }

    int Pull(std::vector<std::uint8_t>& buffer)
    {
        // Returns the bytes the callback supplied. As the tests below show, it returns 0 when the
        // wave is not playing or is paused, and -1 for an unknown handle.
        return FennardPullWave(m_handle, buffer.data(), int(buffer.size()));
    }

    Source m_source;
    int m_handle = 0;
};

TEST_F(Sound, ManualPullGivesTheCallbacksBytesThenSilence)
{
    // The buffer starts at 0xAA so zero-filling is visible. With a supply of 1000, the callback
    // gives 500 samples, 1..500, and the remaining 140 of the 640 samples are silence.
    std::vector<std::uint8_t> buffer(1280, 0xAA);
    EXPECT_EQ(Pull(buffer), 0) << "not playing";
    EXPECT_EQ(m_source.calls, 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(1280, 0)) << "silence";

    ASSERT_EQ(AVSHOW_WVPlayWave(m_handle), 0);
    EXPECT_EQ(FennardWaveState(m_handle), 1);
    m_source.supply = 1000;
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    EXPECT_EQ(Pull(buffer), 1000);
    EXPECT_EQ(SampleAt(buffer, 0), 1);
    EXPECT_EQ(SampleAt(buffer, 499), 500);
    EXPECT_EQ(SampleAt(buffer, 500), 0) << "the rest is silence";
    EXPECT_EQ(SampleAt(buffer, 639), 0);
}

TEST_F(Sound, PauseActsOnAPlayingWaveOnly)
{
    std::vector<std::uint8_t> buffer(640);
    // In these tests FennardWaveState reads 0 for stopped, 1 for playing and 2 for paused. Pausing
    // or resuming a stopped wave leaves it at 0.
    ASSERT_EQ(AVSHOW_WVPauseWave(m_handle, 0), 0);
    EXPECT_EQ(FennardWaveState(m_handle), 0) << "resuming a stopped wave does not start it";
    ASSERT_EQ(AVSHOW_WVPauseWave(m_handle, 1), 0);
    EXPECT_EQ(FennardWaveState(m_handle), 0);

    ASSERT_EQ(AVSHOW_WVPlayWave(m_handle), 0);
    ASSERT_EQ(AVSHOW_WVPauseWave(m_handle, 1), 0);
    EXPECT_EQ(FennardWaveState(m_handle), 2);
    EXPECT_EQ(Pull(buffer), 0) << "paused: silence, no callback";
    EXPECT_EQ(m_source.calls, 0);
    ASSERT_EQ(AVSHOW_WVPauseWave(m_handle, 0), 0);
    EXPECT_EQ(Pull(buffer), 640);

    ASSERT_EQ(AVSHOW_WVStopWave(m_handle), 0);
    ASSERT_EQ(AVSHOW_WVPauseWave(m_handle, 0), 0);
    EXPECT_EQ(FennardWaveState(m_handle), 0);
    EXPECT_EQ(Pull(buffer), 0);
}

TEST_F(Sound, VolumeScalesTheSamples)
{
    std::vector<std::uint8_t> buffer(400);
    ASSERT_EQ(AVSHOW_WVPlayWave(m_handle), 0);
    // Volume 50 halves each sample: the 100th ramp sample, 100, becomes 50, and the 200th, 200,
    // becomes 100. Volumes out of range are clamped to 0 or 100 rather than refused.
    ASSERT_EQ(AVSHOW_WVSetVolume(m_handle, 50), 0);
    ASSERT_EQ(Pull(buffer), 400);
    EXPECT_EQ(SampleAt(buffer, 99), 50);
    EXPECT_EQ(SampleAt(buffer, 199), 100);
    ASSERT_EQ(AVSHOW_WVSetVolume(m_handle, -5), 0);
    ASSERT_EQ(Pull(buffer), 400);
    EXPECT_EQ(SampleAt(buffer, 199), 0) << "clamped to 0";
    ASSERT_EQ(AVSHOW_WVSetVolume(m_handle, 250), 0);
    ASSERT_EQ(Pull(buffer), 400);
    EXPECT_EQ(SampleAt(buffer, 199), 200) << "clamped to 100";
}

TEST_F(Sound, StopWaitsForARunningPull)
{
    // The 100 ms delay keeps the callback running long enough for Stop to be called while it is
    // inside. Stop must return only after the callback has left, and no later pull may call it
    // again.
    m_source.delay = 100ms;
    ASSERT_EQ(AVSHOW_WVPlayWave(m_handle), 0);
    std::thread puller([this] {
        std::vector<std::uint8_t> buffer(640);
        Pull(buffer);
    });
    ASSERT_TRUE(testsupport::WaitUntil([this] { return m_source.inside.load(); }));
    ASSERT_EQ(AVSHOW_WVStopWave(m_handle), 0);
    EXPECT_FALSE(m_source.inside) << "Stop answered while the callback ran";
    puller.join();
    std::vector<std::uint8_t> buffer(640);
    EXPECT_EQ(Pull(buffer), 0);
    EXPECT_EQ(m_source.calls, 1);
}

TEST_F(Sound, RefusesBadFormatsAndHandles)
{
    WAVEFORMATEX format = Mono8kFormat();
    format.nChannels = 0;
    EXPECT_EQ(AVSHOW_WVSetWaveFormat(m_handle, &format, 1280), 1);
    format = Mono8kFormat();
    // A rate of 500 samples per second is refused, as are zero channels and a null format.
    format.nSamplesPerSec = 500;
    EXPECT_EQ(AVSHOW_WVSetWaveFormat(m_handle, &format, 1280), 1);
    EXPECT_EQ(AVSHOW_WVSetWaveFormat(m_handle, nullptr, 1280), 1);
    EXPECT_EQ(AVSHOW_WVPlayWave(m_handle + 1000), 1);
    EXPECT_EQ(FennardPullWave(m_handle + 1000, nullptr, 0), -1);
    EXPECT_EQ(AVSHOW_WVOpenWave(nullptr), 1);
}

// The pulling sinks: each keeps pulling while playing, and none calls back
// once Stop has answered.
class PullingSink : public Sound, public ::testing::WithParamInterface<FennardSoundSink>
{
};

TEST_P(PullingSink, PullsWhilePlayingAndNeverAfterStop)
{
    FennardUseSoundSink(GetParam());
    ASSERT_EQ(AVSHOW_WVPlayWave(m_handle), 0);
    // One 5-second deadline covers both waits, so a stalled sink fails the test instead of
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (m_source.calls < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(m_source.calls, 3);

    // A format change from inside the callback takes effect without a stall.
    const WAVEFORMATEX stereo = [] {
        WAVEFORMATEX f = Mono8kFormat();
        f.nChannels = 2;
        f.nSamplesPerSec = 16000;
        return f;
    }();
    // From the next callback on, each pull sets a 16 kHz stereo format from inside the callback.
    // Two further calls show that the sink kept pulling after the change.
    m_source.switchTo = &stereo;
    const int before = m_source.calls;
    while (m_source.calls < before + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(m_source.calls, before + 2);

    ASSERT_EQ(AVSHOW_WVStopWave(m_handle), 0);
    const int stopped = m_source.calls;
    // No event marks a pull that did not come: several pull periods pass.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(m_source.calls, stopped);
    EXPECT_EQ(FennardWaveState(m_handle), 0);
}

INSTANTIATE_TEST_SUITE_P(Sinks, PullingSink,
                         ::testing::Values(FennardSoundSink::Null, FennardSoundSink::Device),
                         [](const auto& info) {
                             // Names the instances so the test output ends in Null or Device.
                             return info.param == FennardSoundSink::Null ? std::string("Null")
                                                                         : std::string("Device");
                         });

} // namespace
