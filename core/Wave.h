#pragma once

// A channel's sound output: one wave handle of the display and sound
// library, whose write callback pulls the channel's audio queue, decodes the
// frames and fills the library's buffer. The queue, the decoder and the PCM
// flag are set at channel open, before the wave plays; from then on only the
// library's sound thread touches the buffers and the carried-over sound,
// with the audio queue's own lock as the only synchronisation with the
// channel thread. The output plays the sound as the decoder delivers it:
// where the stream tells another rate or channel count than the format set
// at open, the format follows the stream before its sound is played.

#include "ADEC.h"
#include "AVShow.h"
#include "FrameQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CWave
{
public:
    // Asked on the sound thread, with the frame, when a channel that is not
    // linear PCM has no decoder; it may hand one over with SetAudioDecoder.
    using DecoderRequest = std::function<void(const std::uint8_t* frame, int length)>;
    // The picture's time (pts) now, asked on the sound thread.
    using Clock = std::function<std::int64_t()>;

    static constexpr int kInputBytes = 8192;
    // The largest a decoder makes of one input frame: G.711 doubles it,
    // G.726 at two bits a sample makes eight times as much.
    static constexpr int kOutputBytes = 8 * kInputBytes;

    CWave();
    virtual ~CWave();
    CWave(const CWave&) = delete;
    CWave& operator=(const CWave&) = delete;

    // Keeps the first 20 bytes of the format and passes it on.
    int SetFormat(const WAVEFORMATEX* format, int frameBytes);
    // The format the output plays. Any thread.
    WAVEFORMATEX GetFormat() const;
    int GetHandle() const { return m_handle; }
    // Each play starts the sound at the picture's time when a clock is set:
    // the first sound decoded is heard at its own time against the clock
    // then, what lies before it not played, silence up to a sound that
    // begins after it (a decoder may give the frame that primes it no
    // sound, and a frame may start a little after the clock).
    int Play();
    // Synchronous: no pull runs afterwards; carried-over sound is dropped.
    int Stop();
    int Pause(int pause);
    int SetVolume(int volume);

    // Not owned; set at channel open.
    void SetAudioQueue(CFrameQueue* queue) { m_queue = queue; }
    void SetAudioDecoder(CADEC* decoder) { m_decoder = decoder; }
    void SetPcm(int pcm) { m_pcm = pcm; }
    void SetDecoderRequest(DecoderRequest request) { m_request = std::move(request); }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // The library's write callback: fills up to length bytes, answers the
    // bytes written (fewer when the queue runs dry).
    static int __stdcall WriteWave(std::uint8_t* buffer, int length, void* user);
    // One step of the pull: sound carried over from the last frame, else the
    // next frame. Answers the bytes written at dest, 0 when there is nothing
    // to play (empty queue, or a frame that could not be played).
    int ReadFrame(std::uint8_t* dest, int room);

private:
    int Decode(int frameLength);
    // Drops the part of the sound just decoded (frame at `framePts`) that
    // the clock has passed, or sets the silence before it; false when all of
    // it has passed.
    bool Align(std::int64_t framePts);
    // Sets the format the decoder delivers where it differs from the one
    // played; true when it changed.
    bool FollowDecodedFormat();

    int m_handle = 0;                        // the library's wave handle
    CFrameQueue* m_queue = nullptr;          // set at open
    std::atomic<CADEC*> m_decoder = nullptr; // set at open, or by the decoder request
    int m_pcm = 0;                           // set at open: 1 when frames are linear PCM
    DecoderRequest m_request;                // set at open
    Clock m_clock;                           // set at open
    std::atomic<bool> m_alignAsked = false;  // by Play
    mutable std::mutex m_formatLock;
    // Guarded by m_formatLock: set at open, followed on the sound thread.
    WAVEFORMATEX m_format{};
    int m_frameBytes = 0;
    // Sound thread only (and Stop, once no pull runs).
    std::unique_ptr<std::uint8_t[]> m_input;  // one audio frame
    std::unique_ptr<std::uint8_t[]> m_output; // its decoded PCM
    const std::uint8_t* m_carry = nullptr;    // sound not yet played, inside one of the buffers
    int m_carryBytes = 0;
    int m_silenceBytes = 0; // played before the carry
    bool m_aligning = false; // until the first sound after a play is placed
};
