/*
 * Caches whether hardware decoding is available in g_answer. The first query runs the set probe,
 * or otherwise opens a VA-API device as the test. Setting a probe clears the cached answer so the
 * next query asks again.
 */
#include "HardwareDecoding.h"

#include <cstdint> // before FFmpeg's headers, which need its constant macros
#include <optional>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/hwcontext.h>
}

namespace {

std::function<bool()> g_probe;  // user-interface thread only
std::optional<bool> g_answer;

bool OpenVaapiDevice()
{
    AVBufferRef* device = nullptr;
    if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) return false;
    // The device is opened only to prove it can be opened; its reference is released at once.
    av_buffer_unref(&device);
    return true;
}

} // namespace

bool IsHardwareDecodingAvailable()
{
    if (!g_answer) g_answer = g_probe ? g_probe() : OpenVaapiDevice();
    return *g_answer;
}

void SetHardwareDecodingProbe(std::function<bool()> probe)
{
    g_probe = std::move(probe);
    g_answer.reset();
}
