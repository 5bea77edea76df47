#pragma once

// The hardware decoding state of one FFmpeg video decoder (CVDECH264).
// Hardware decoding is chosen at a key frame, tried once, and given up for
// good at the first failure: no device, no hardware format for the stream
// (an H.264 profile above High, such as High 10, is refused), a context that
// does not open, or a picture that cannot be downloaded. Decoded hardware
// pictures are downloaded into memory, so the decoder hands them on like
// any software picture: drawing, the picture copy, captures and the
// decoded-picture hook work the same in both modes.
//
// The decoder drives it:
//   at a key frame, ShouldTry -> (re)make the context, Attach, open it;
//   per decoded frame, Retrieve;
//   after each packet, TakeFallBack -> make a software context again and go
//   on from a key frame (this one when it was one);
//   when the context is freed, Detach.
//
// Threads: the decoding thread only. The state must outlive the context it
// is attached to (the context's format choice calls back into it).

#include <cstdint> // before FFmpeg's headers, which need its constant macros

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

extern "C" {
struct AVCodecContext;
struct AVFrame;
}

class CHwDeviceBackend;

class Dxva2State
{
public:
    Dxva2State() = default;
    Dxva2State(const Dxva2State&) = delete;
    Dxva2State& operator=(const Dxva2State&) = delete;

    // Asked at a key frame: true when the decoder is to make a hardware
    // context for it now, that is hardware decoding is wished (non-zero), not
    // tried yet, and the codec is one the hardware decodes (any other codec
    // ends the try for good).
    bool ShouldTry(int wish, AVCodecID codec);
    // Prepares `context` (allocated, not yet opened) for hardware decoding
    // with the process's backend (GetHwDeviceBackend): its device, its format
    // choice, one decoding thread. False when no device could be had:
    // hardware decoding has then failed and the context is as it was.
    bool Attach(AVCodecContext* context);
    // Hardware decoding failed outside the state (the attached context did
    // not open): given up for good.
    void Fail(const char* reason);
    // The picture to hand on for the decoded `frame`: the frame itself when
    // it lies in memory, else its download into `download` (emptied first,
    // then carrying the frame's pts and key flag); null when the download
    // failed, which ends hardware decoding.
    const AVFrame* Retrieve(const AVFrame* frame, AVFrame* download);
    // True once after hardware decoding failed while a hardware context was
    // in use: the decoder must replace that context by a software one.
    bool TakeFallBack();
    // The decoder freed the attached context. An active state becomes
    // untried again (a decoder that is opened again may try anew); a failure
    // stays.
    void Detach();

    // Hardware pictures come out (the format was agreed).
    bool IsActive() const { return m_phase == Phase::Active; }
    bool HasFailed() const { return m_phase == Phase::Failed; }

private:
    enum class Phase
    {
        Untried,
        Trying, // attached, the format not yet agreed
        Active,
        Failed,
    };

    static AVPixelFormat GetFormat(AVCodecContext* context, const AVPixelFormat* offered);
    AVPixelFormat ChooseFormat(AVCodecContext* context, const AVPixelFormat* offered);
    void GiveUp(const AVCodecContext* context, const char* reason);

    Phase m_phase = Phase::Untried;
    bool m_attached = false;               // a context in hardware mode exists
    CHwDeviceBackend* m_backend = nullptr; // the attached context's backend
    AVPixelFormat m_hwFormat = AV_PIX_FMT_NONE;
};
