#pragma once

// One wave handle: the write callback, the format, the volume and the play
// state, and the sink that pulls while it plays. Locks, in the order they
// may be taken: the control lock (play, stop, pause; guards the sink), the
// pull lock (held while the write callback runs, so stop and pause can wait
// for it), the state lock (the fields). The format and the callback take
// only the state lock, so they may be set from inside the write callback.

#include "AVShow.h"
#include "FennardTest.h"

#include <cstdint>
#include <memory>
#include <mutex>

struct WaveFormat
{
    int rate = 8000;
    int channels = 1;
    int frameBytes = 1280; // one pull, a whole number of sample frames
    bool operator==(const WaveFormat&) const = default;
};

// Pulls a wave while it exists; made by Play, destroyed (and so stopped,
// synchronously) by Stop.
class CSoundSink
{
public:
    virtual ~CSoundSink() = default;
};

class CWaveHandle
{
public:
    CWaveHandle() = default;
    ~CWaveHandle();
    CWaveHandle(const CWaveHandle&) = delete;
    CWaveHandle& operator=(const CWaveHandle&) = delete;

    void SetCallback(void* user, AVSHOW_WriteWaveCB callback);
    int SetFormat(const WAVEFORMATEX* format, int frameBytes);
    WaveFormat Format() const;
    void SetVolume(int volume);

    int Play(FennardSoundSink sink);
    int Stop();
    int Pause(bool pause);
    int State() const;

    // One pull (see FennardPullWave); called by the sinks' threads.
    int Pull(std::uint8_t* buffer, int length);

private:
    enum class Run
    {
        Stopped,
        Playing,
        Paused
    };

    std::mutex m_controlLock;
    std::unique_ptr<CSoundSink> m_sink; // guarded by m_controlLock

    std::mutex m_pullLock;

    mutable std::mutex m_stateLock;
    // Guarded by m_stateLock.
    Run m_run = Run::Stopped;
    WaveFormat m_format;
    AVSHOW_WriteWaveCB m_callback = nullptr;
    void* m_user = nullptr;
    int m_volume = 100;
};

// The sinks behind FennardSoundSink; a null result means the sink could not
// start (the caller falls back to the null sink).
std::unique_ptr<CSoundSink> MakeNullSink(CWaveHandle& wave);
std::unique_ptr<CSoundSink> MakeDeviceSink(CWaveHandle& wave);
// Starts the sound system in the background, so that the first device sink
// finds it ready (MakeDeviceSink waits for it where it is not).
void PrepareSoundDevice();
