#include "WaveHandle.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <future>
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

// SDL is loaded when the sound system starts, not with the library: it
// brings some twenty libraries (sound servers, Wayland) that every start of
// the program would otherwise map and relocate before its first picture.
// It stays loaded to the end.
struct SdlAudio
{
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
    decltype(&SDL_NewAudioStream) newAudioStream = nullptr;
    decltype(&SDL_FreeAudioStream) freeAudioStream = nullptr;
    decltype(&SDL_AudioStreamAvailable) audioStreamAvailable = nullptr;
    decltype(&SDL_AudioStreamPut) audioStreamPut = nullptr;
    decltype(&SDL_AudioStreamGet) audioStreamGet = nullptr;
    decltype(&SDL_CreateThread) createThread = nullptr;
    decltype(&SDL_WaitThread) waitThread = nullptr;
};

template <typename Function> bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// On an SDL thread: SDL frees the per-thread data (the error text its
// driver probing sets) only for threads of its own.
int SDLCALL InitSdlAudio(void* data)
{
    const SdlAudio& sdl = *static_cast<const SdlAudio*>(data);
    // SDL would otherwise take SIGINT and SIGTERM for an event queue nobody
    // reads: the program would no longer end when the session asks it to.
    sdl.setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.initSubSystem(SDL_INIT_AUDIO) == 0) return 0;
    // Where no device can be reached (no sound server, no card) SDL's dummy
    // driver stands in.
    sdl.setHint(SDL_HINT_AUDIODRIVER, "dummy");
    return sdl.initSubSystem(SDL_INIT_AUDIO);
}

// SDL with its audio started, or null where it cannot be loaded or started.
const SdlAudio* StartSdlAudio()
{
    static SdlAudio sdl; // filled once, before the start's result is ready
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    if (!Resolve(library, "SDL_InitSubSystem", sdl.initSubSystem) || !Resolve(library, "SDL_SetHint", sdl.setHint) ||
        !Resolve(library, "SDL_OpenAudioDevice", sdl.openAudioDevice) ||
        !Resolve(library, "SDL_PauseAudioDevice", sdl.pauseAudioDevice) ||
        !Resolve(library, "SDL_CloseAudioDevice", sdl.closeAudioDevice) ||
        !Resolve(library, "SDL_NewAudioStream", sdl.newAudioStream) ||
        !Resolve(library, "SDL_FreeAudioStream", sdl.freeAudioStream) ||
        !Resolve(library, "SDL_AudioStreamAvailable", sdl.audioStreamAvailable) ||
        !Resolve(library, "SDL_AudioStreamPut", sdl.audioStreamPut) ||
        !Resolve(library, "SDL_AudioStreamGet", sdl.audioStreamGet) ||
        !Resolve(library, "SDL_CreateThread", sdl.createThread) || !Resolve(library, "SDL_WaitThread", sdl.waitThread))
        return nullptr;
    SDL_Thread* thread = sdl.createThread(InitSdlAudio, "sound start", &sdl);
    if (thread == nullptr) return nullptr;
    int result = -1;
    sdl.waitThread(thread, &result);
    return result == 0 ? &sdl : nullptr;
}

// SDL audio is started once per process, on a thread of its own: loading
// SDL and probing the drivers takes about a tenth of a second, which the
// first play would otherwise spend on its caller's thread.
const std::shared_future<const SdlAudio*>& SdlAudioStart()
{
    static const std::shared_future<const SdlAudio*> started = std::async(std::launch::async, StartSdlAudio).share();
    return started;
}

// One SDL device per playing wave. The device keeps one format; a stream
// converts the wave's format to it, so the wave may change format while it
// plays (the stream is made again).
class CSdlSink final : public CSoundSink
{
public:
    CSdlSink(const SdlAudio& sdl, CWaveHandle& wave) : m_sdl(sdl), m_wave(wave) {}
    ~CSdlSink() override
    {
        // Closing waits for a running callback and ends the device's thread.
        if (m_device != 0) m_sdl.closeAudioDevice(m_device);
        if (m_stream != nullptr) m_sdl.freeAudioStream(m_stream);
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
        m_device = m_sdl.openAudioDevice(nullptr, 0, &want, &m_have,
                                         SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (m_device == 0) return false;
        m_sdl.pauseAudioDevice(m_device, 0);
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
        while (m_stream == nullptr || m_sdl.audioStreamAvailable(m_stream) < length) {
            const WaveFormat format = m_wave.Format();
            if (m_stream == nullptr || !(format == m_streamFormat)) {
                if (m_stream != nullptr) m_sdl.freeAudioStream(m_stream);
                m_stream = m_sdl.newAudioStream(AUDIO_S16SYS, static_cast<Uint8>(format.channels), format.rate,
                                                m_have.format, m_have.channels, m_have.freq);
                m_streamFormat = format;
                if (m_stream == nullptr) break;
            }
            m_chunk.resize(static_cast<size_t>(format.frameBytes));
            m_wave.Pull(m_chunk.data(), format.frameBytes);
            if (m_sdl.audioStreamPut(m_stream, m_chunk.data(), format.frameBytes) != 0) break;
        }
        const int got = m_stream != nullptr ? m_sdl.audioStreamGet(m_stream, out, length) : 0;
        if (got < length)
            std::memset(out + std::max(got, 0), m_have.silence, static_cast<size_t>(length - std::max(got, 0)));
    }

    const SdlAudio& m_sdl;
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

void PrepareSoundDevice()
{
    SdlAudioStart();
}

std::unique_ptr<CSoundSink> MakeDeviceSink(CWaveHandle& wave)
{
    const SdlAudio* sdl = SdlAudioStart().get();
    if (sdl == nullptr) return nullptr;
    auto sink = std::make_unique<CSdlSink>(*sdl, wave);
    return sink->Open() ? std::move(sink) : nullptr;
}
