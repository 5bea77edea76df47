/*
 * Implements the sound half of the exported interface. Wave handles live in one process-wide table
 * and each call forwards to the handle's CWaveHandle. g_sink chooses where a playing wave sends
 * its sound: the device by default, or another sink set through FennardUseSoundSink. The test
 * helpers pull sound by hand and read a handle's state and format.
 */
#include "AVShow.h"
#include "FennardTest.h"
#include "HandleTable.h"
#include "WaveHandle.h"

#include <atomic>

namespace {

CHandleTable<CWaveHandle>& Waves()
{
    static CHandleTable<CWaveHandle> table;
    return table;
}

// Atomic because Play can run on any thread. The sink is read when Play is called, so changing it
// affects only later Play calls.
std::atomic<FennardSoundSink> g_sink{FennardSoundSink::Device};

template <typename Fn> int WithWave(int handle, Fn&& fn)
{
    return WithHandle(Waves(), handle, std::forward<Fn>(fn));
}

} // namespace

int AVSHOW_WVOpenWave(int* handle)
{
    if (handle == nullptr) return 1;
    try {
        *handle = Waves().Add(std::make_shared<CWaveHandle>());
        return 0;
    } catch (...) {
        return 1;
    }
}

int AVSHOW_WVCloseWave(int handle)
{
    try {
        // The id leaves the table first, so no later call can find it; the local shared pointer
        // keeps the object alive through Stop, and Stop's answer is the call's answer.
        const std::shared_ptr<CWaveHandle> wave = Waves().Remove(handle);
        if (!wave) return 1;
        return wave->Stop();
    } catch (...) {
        return 1;
    }
}

int AVSHOW_WVSetWriteWaveCB(int handle, void* user, AVSHOW_WriteWaveCB callback)
{
    return WithWave(handle, [&](const std::shared_ptr<CWaveHandle>& wave) {
        wave->SetCallback(user, callback);
        return 0;
    });
}

int AVSHOW_WVSetWaveFormat(int handle, const WAVEFORMATEX* format, int frameBytes)
{
    return WithWave(handle, [&](const std::shared_ptr<CWaveHandle>& wave) {
        return wave->SetFormat(format, frameBytes);
    });
}

int AVSHOW_WVPlayWave(int handle)
{
    return WithWave(handle,
                    [&](const std::shared_ptr<CWaveHandle>& wave) { return wave->Play(g_sink.load()); });
}

int AVSHOW_WVStopWave(int handle)
{
    return WithWave(handle, [&](const std::shared_ptr<CWaveHandle>& wave) { return wave->Stop(); });
}

int AVSHOW_WVPauseWave(int handle, int pause)
{
    return WithWave(handle,
                    [&](const std::shared_ptr<CWaveHandle>& wave) { return wave->Pause(pause != 0); });
}

int AVSHOW_WVSetVolume(int handle, int volume)
{
    return WithWave(handle, [&](const std::shared_ptr<CWaveHandle>& wave) {
        wave->SetVolume(volume);
        return 0;
    });
}

void FennardUseSoundSink(FennardSoundSink sink)
{
    g_sink = sink;
}

int FennardPullWave(int handle, std::uint8_t* buffer, int length)
{
    // Answers -1 for bad arguments or an unknown handle, otherwise the byte count from Pull.
    if (buffer == nullptr || length < 0) return -1;
    const std::shared_ptr<CWaveHandle> wave = Waves().Find(handle);
    return wave ? wave->Pull(buffer, length) : -1;
}

int FennardWaveState(int handle)
{
    const std::shared_ptr<CWaveHandle> wave = Waves().Find(handle);
    // -1 marks an unknown handle, since a valid state is whatever State answers.
    return wave ? wave->State() : -1;
}

bool FennardWaveFormat(int handle, int* rate, int* channels)
{
    const std::shared_ptr<CWaveHandle> wave = Waves().Find(handle);
    if (!wave || rate == nullptr || channels == nullptr) return false;
    // Reads one copy of the format so that rate and channels belong together.
    const WaveFormat format = wave->Format();
    *rate = format.rate;
    *channels = format.channels;
    return true;
}
