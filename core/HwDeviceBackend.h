#pragma once

// What hardware decoding needs from the machine: a device for a codec
// context, the hardware picture format to decode into, and the download of
// a decoded hardware picture into memory. Behind this interface stand
// FFmpeg's hardware device calls (CVaapiBackend); tests put a fake in their
// place to drive every failure on machines without a GPU.
//
// Threads: the calls for one codec context come from its decoding thread;
// one backend serves every decoder of the process, so an implementation
// keeps no per-decoder state.

#include <cstdint> // before FFmpeg's headers, which need its constant macros

extern "C" {
#include <libavutil/pixfmt.h>
}

extern "C" {
struct AVCodecContext;
struct AVFrame;
}

class CHwDeviceBackend
{
public:
    virtual ~CHwDeviceBackend() = default;

    // Opens a device and hands it to `context`, which is not yet opened.
    // 0, or a negative FFmpeg error (the context is then left as it was).
    virtual int OpenDevice(AVCodecContext* context) = 0;
    // The hardware format, among the formats the decoder `offers` (ended by
    // AV_PIX_FMT_NONE), to decode into; AV_PIX_FMT_NONE when none fits.
    virtual AVPixelFormat PickFormat(const AVCodecContext* context, const AVPixelFormat* offered) = 0;
    // Downloads the hardware picture `hardware` into the blank frame
    // `software` (format, size and planes are the backend's choice). 0, or a
    // negative FFmpeg error.
    virtual int Transfer(AVFrame* software, const AVFrame* hardware) = 0;
};

// The backend new hardware decoders use: VA-API unless a test put another
// in place. Any thread.
CHwDeviceBackend& GetHwDeviceBackend();
// Puts `backend` (not owned; it must outlive every decoder that uses it) in
// place of VA-API, or VA-API back for null. For tests.
void SetHwDeviceBackend(CHwDeviceBackend* backend);
