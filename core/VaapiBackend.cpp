/*
 * Implements the hardware-device backend for VA-API with FFmpeg: a device is opened per codec
 * context, the VAAPI surface format is picked when offered, and frames are downloaded to memory.
 */
#include "VaapiBackend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

int CVaapiBackend::OpenDevice(AVCodecContext* context)
{
    AVBufferRef* device = nullptr;
    const int result = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
    // Errors come back as FFmpeg's negative codes.
    if (result < 0) return result;
    // The context owns the device from here on.
    context->hw_device_ctx = device;
    return 0;
}

AVPixelFormat CVaapiBackend::PickFormat(const AVCodecContext* context, const AVPixelFormat* offered)
{
    // Without a device no hardware format is chosen, even when VAAPI is offered.
    if (context->hw_device_ctx == nullptr) return AV_PIX_FMT_NONE;
    for (const AVPixelFormat* format = offered; *format != AV_PIX_FMT_NONE; ++format)
        if (*format == AV_PIX_FMT_VAAPI) return AV_PIX_FMT_VAAPI;
    return AV_PIX_FMT_NONE;
}

int CVaapiBackend::Transfer(AVFrame* software, const AVFrame* hardware)
{
    return av_hwframe_transfer_data(software, hardware, 0);
}
