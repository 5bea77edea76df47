#include "WaveHandle.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

// Pulls one frame's worth every frame's duration and throws it away: sound
// keeps its pace where nothing can be heard.
class CNullSink final : public CSoundSink
{
public:
    explicit CNullSink(CWaveHandle& wave) : m_wave(wave), m_thread([this] { Run(); }) {}
    ~CNullSink() override
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Run()
    {
        pthread_setname_np(pthread_self(), "sound null");
        std::vector<std::uint8_t> buffer;
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            const WaveFormat format = m_wave.Format();
            buffer.resize(static_cast<size_t>(format.frameBytes));
            lock.unlock();
            m_wave.Pull(buffer.data(), format.frameBytes);
            lock.lock();
            const auto frameTime = std::chrono::microseconds(
                1000000LL * format.frameBytes / (static_cast<long long>(format.rate) * format.channels * 2));
            m_wake.wait_for(lock, frameTime, [this] { return m_stop; });
        }
    }

    CWaveHandle& m_wave;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;  // guarded by m_lock
    std::thread m_thread; // last: starts once the fields above exist
};

// SDL audio is started once per process; where no device can be reached
// (no sound server, no card) its dummy driver stands in.
bool StartSdlAudio()
{
    static const bool started = [] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }();
    return started;
}

// One SDL device per playing wave. The device keeps one format; a stream
// converts the wave's format to it, so the wave may change format while it
// plays (the stream is made again).
class CSdlSink final : public CSoundSink
{
public:
    explicit CSdlSink(CWaveHandle& wave) : m_wave(wave) {}
    ~CSdlSink() override
    {
        // Closing waits for a running callback and ends the device's thread.
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        if (m_stream != nullptr) SDL_FreeAudioStream(m_stream);
    }

    bool Open()
    {
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &CSdlSink::Callback;
        want.userdata = this;
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &m_have,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (m_device == 0) return false;
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

private:
    static void SDLCALL Callback(void* user, Uint8* out, int length)
    {
        static_cast<CSdlSink*>(user)->Fill(out, length);
    }

    // On SDL's audio thread only.
    void Fill(Uint8* out, int length)
    {
        while (m_stream == nullptr || SDL_AudioStreamAvailable(m_stream) < length) {
            const WaveFormat format = m_wave.Format();
            if (m_stream == nullptr || !(format == m_streamFormat)) {
                if (m_stream != nullptr) SDL_FreeAudioStream(m_stream);
                m_stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(format.channels), format.rate,
                                              m_have.format, m_have.channels, m_have.freq);
                m_streamFormat = format;
                if (m_stream == nullptr) break;
            }
            m_chunk.resize(static_cast<size_t>(format.frameBytes));
            m_wave.Pull(m_chunk.data(), format.frameBytes);
            if (SDL_AudioStreamPut(m_stream, m_chunk.data(), format.frameBytes) != 0) break;
        }
        const int got = m_stream != nullptr ? SDL_AudioStreamGet(m_stream, out, length) : 0;
        if (got < length)
            SDL_memset(out + std::max(got, 0), m_have.silence,
                       static_cast<size_t>(length - std::max(got, 0)));
    }

    CWaveHandle& m_wave;
    SDL_AudioDeviceID m_device = 0;
    SDL_AudioSpec m_have{};
    // SDL's audio thread only.
    SDL_AudioStream* m_stream = nullptr;
    WaveFormat m_streamFormat;
    std::vector<std::uint8_t> m_chunk;
};

} // namespace

std::unique_ptr<CSoundSink> MakeNullSink(CWaveHandle& wave)
{
    return std::make_unique<CNullSink>(wave);
}

std::unique_ptr<CSoundSink> MakeDeviceSink(CWaveHandle& wave)
{
    if (!StartSdlAudio()) return nullptr;
    auto sink = std::make_unique<CSdlSink>(wave);
    return sink->Open() ? std::move(sink) : nullptr;
}
