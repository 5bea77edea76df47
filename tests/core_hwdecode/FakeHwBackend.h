#pragma once

// A stand-in for the hardware device calls, for machines without a GPU. It
// "decodes in hardware" in the software format FFmpeg offers beside the
// hardware ones, and downloads each picture as NV12 (what VA-API hands
// back), so every hardware step runs and can be made to fail: at the
// device, at the format, or at the n-th download.

#include "HwDeviceBackend.h"
#include "VDECH264.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <atomic>

namespace hwtest {

class FakeHwBackend : public CHwDeviceBackend
{
public:
    enum class FailAt
    {
        Nothing,
        Device,
        Format,
        Transfer,
    };

    // failAt Transfer: the downloads after the first `goodTransfers` fail.
    explicit FakeHwBackend(FailAt failAt = FailAt::Nothing, int goodTransfers = 0)
        : m_failAt(failAt), m_goodTransfers(goodTransfers)
    {
    }

    int OpenDevice(AVCodecContext*) override
    {
        ++devices;
        return m_failAt == FailAt::Device ? AVERROR_EXTERNAL : 0;
    }

    AVPixelFormat PickFormat(const AVCodecContext*, const AVPixelFormat* offered) override
    {
        ++formats;
        if (m_failAt == FailAt::Format) return AV_PIX_FMT_NONE;
        for (const AVPixelFormat* format = offered; *format != AV_PIX_FMT_NONE; ++format)
            if ((av_pix_fmt_desc_get(*format)->flags & AV_PIX_FMT_FLAG_HWACCEL) == 0) return *format;
        return AV_PIX_FMT_NONE;
    }

    int Transfer(AVFrame* software, const AVFrame* hardware) override
    {
        if (m_failAt == FailAt::Transfer && transfers.load() >= m_goodTransfers) return AVERROR_EXTERNAL;
        ++transfers;
        software->format = AV_PIX_FMT_NV12;
        software->width = hardware->width;
        software->height = hardware->height;
        if (av_frame_get_buffer(software, 0) < 0) return AVERROR(ENOMEM);
        SwsContext* convert = sws_getContext(
            hardware->width, hardware->height, static_cast<AVPixelFormat>(hardware->format), hardware->width,
            hardware->height, AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr);
        const int rows = convert != nullptr ? sws_scale(convert, hardware->data, hardware->linesize, 0,
                                                        hardware->height, software->data, software->linesize)
                                            : -1;
        sws_freeContext(convert);
        return rows == hardware->height ? 0 : AVERROR_EXTERNAL;
    }

    std::atomic<int> devices{0};
    std::atomic<int> formats{0};
    std::atomic<int> transfers{0}; // successful ones

private:
    const FailAt m_failAt;
    const int m_goodTransfers;
};

// Puts a backend in place for a scope, and the process's default wish.
class ScopedHardware
{
public:
    ScopedHardware(CHwDeviceBackend* backend, int defaultMode)
    {
        SetHwDeviceBackend(backend);
        SetDefaultDxva2Mode(defaultMode);
    }
    ~ScopedHardware()
    {
        SetDefaultDxva2Mode(0);
        SetHwDeviceBackend(nullptr);
    }
    ScopedHardware(const ScopedHardware&) = delete;
    ScopedHardware& operator=(const ScopedHardware&) = delete;
};

} // namespace hwtest
