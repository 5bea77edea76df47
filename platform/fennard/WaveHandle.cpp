/*
 * Holds one wave's write callback, format, volume and run state. On Play it makes a sink whose
 * thread calls Pull. Pull copies the callback, user and volume under the state lock and then runs
 * the callback while holding only the pull lock. Because Stop and Pause take the pull lock, they
 * return only after a running callback has finished. Stop then destroys the sink outside that
 * lock, so the sink's thread can finish its own wait.
 */
#include "WaveHandle.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMinFrameBytes = 256;
constexpr int kMaxFrameBytes = 65536;
constexpr int kDefaultFrameBytes = 1280;

// Treats the buffer as native-endian 16-bit samples and scales each by volume / 100; an odd last
// byte is left as is. For example, a sample of 1000 at volume 30 becomes 300. The product is
// computed in int, so 32767 * 100 cannot overflow.
void ApplyVolume(std::uint8_t* buffer, int bytes, int volume)
{
    if (volume >= 100) return;
    for (int i = 0; i + 1 < bytes; i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, buffer + i, 2);
        sample = static_cast<std::int16_t>(sample * volume / 100);
        std::memcpy(buffer + i, &sample, 2);
    }
}

} // namespace

CWaveHandle::~CWaveHandle()
{
    Stop();
}

void CWaveHandle::SetCallback(void* user, AVSHOW_WriteWaveCB callback)
{
    std::lock_guard guard(m_stateLock);
    m_user = user;
    m_callback = callback;
}

int CWaveHandle::SetFormat(const WAVEFORMATEX* format, int frameBytes)
{
    if (format == nullptr) return 1;
    const WAVEFORMATEX copy = *format;
    if (copy.nChannels < 1 || copy.nChannels > 8 || copy.nSamplesPerSec < 1000 ||
        copy.nSamplesPerSec > 192000)
        return 1;
    // One sample frame of 16-bit samples. The pull size is rounded down to whole frames: 1280
    // bytes with 3 channels (block 6) becomes 1278.
    const int block = copy.nChannels * 2;
    if (frameBytes < kMinFrameBytes || frameBytes > kMaxFrameBytes) frameBytes = kDefaultFrameBytes;
    std::lock_guard guard(m_stateLock);
    m_format = WaveFormat{static_cast<int>(copy.nSamplesPerSec), copy.nChannels, frameBytes / block * block};
    return 0;
}

WaveFormat CWaveHandle::Format() const
{
    std::lock_guard guard(m_stateLock);
    return m_format;
}

void CWaveHandle::SetVolume(int volume)
{
    std::lock_guard guard(m_stateLock);
    m_volume = std::clamp(volume, 0, 100);
}

int CWaveHandle::Play(FennardSoundSink kind)
{
    std::lock_guard control(m_controlLock);
    {
        std::lock_guard state(m_stateLock);
        // A handle that is already playing or paused only switches to Playing and keeps its
        // current sink.
        if (m_run != Run::Stopped) {
            m_run = Run::Playing;
            return 0;
        }
        m_run = Run::Playing;
    }
    if (kind == FennardSoundSink::Device) m_sink = MakeDeviceSink(*this);
    // If the device sink cannot start, the handle falls back to the null sink, so a Device request
    // still ends up with a sink that pulls.
    if (kind == FennardSoundSink::Null || (kind == FennardSoundSink::Device && !m_sink))
        m_sink = MakeNullSink(*this);
    return 0;
}

int CWaveHandle::Stop()
{
    std::lock_guard control(m_controlLock);
    {
        // The pull lock is taken before the state lock, in the order the header gives. Waiting for
        // it means no callback is still running once Stopped is set.
        std::lock_guard pull(m_pullLock);
        std::lock_guard state(m_stateLock);
        m_run = Run::Stopped;
    }
    // Outside the pull lock: the sink's thread may be waiting for it.
    m_sink.reset();
    return 0;
}

int CWaveHandle::Pause(bool pause)
{
    std::lock_guard control(m_controlLock);
    std::lock_guard pull(m_pullLock);
    std::lock_guard state(m_stateLock);
    // Only Playing to Paused and Paused to Playing are changed; a stopped handle stays stopped.
    if (m_run == Run::Playing && pause) m_run = Run::Paused;
    if (m_run == Run::Paused && !pause) m_run = Run::Playing;
    return 0;
}

int CWaveHandle::State() const
{
    std::lock_guard guard(m_stateLock);
    return static_cast<int>(m_run);
}

int CWaveHandle::Pull(std::uint8_t* buffer, int length)
{
    std::lock_guard pull(m_pullLock);
    AVSHOW_WriteWaveCB callback = nullptr;
    void* user = nullptr;
    int volume = 100;
    {
        std::lock_guard state(m_stateLock);
        // The callback runs only while Playing; paused or stopped pulls produce silence of the
        // full length.
        if (m_run == Run::Playing) callback = m_callback;
        user = m_user;
        volume = m_volume;
    }
    // The callback's count is clamped to the buffer: -1 becomes 0, so the whole buffer is
    // silenced, and a count above length becomes length.
    const int written = callback != nullptr ? std::clamp(callback(buffer, length, user), 0, length) : 0;
    ApplyVolume(buffer, written, volume);
    // The tail is zeroed so the sink always gets length bytes, whatever the callback wrote.
    std::memset(buffer + written, 0, static_cast<size_t>(length - written));
    return written;
}
