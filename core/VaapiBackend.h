#pragma once

// Hardware decoding on VA-API through FFmpeg's hardware device API: the
// device is the system's default VA-API display (the first DRM render node,
// or the X display), decoded pictures are VA surfaces, and downloads come
// back in the surface's own memory format (NV12 for 8-bit 4:2:0).

#include "HwDeviceBackend.h"

class CVaapiBackend : public CHwDeviceBackend
{
public:
    int OpenDevice(AVCodecContext* context) override;
    AVPixelFormat PickFormat(const AVCodecContext* context, const AVPixelFormat* offered) override;
    int Transfer(AVFrame* software, const AVFrame* hardware) override;
};
