/*
 * Keeps one decoder's hardware decoding in one of four phases. Attach makes the static GetFormat
 * the context's format callback, with this object as the context's opaque pointer, so FFmpeg's
 * format request reaches ChooseFormat, which moves Trying to Active or gives up. Retrieve then
 * downloads Active pictures through the same backend. Every failure ends in GiveUp, and no call
 * here leaves the Failed phase it sets. TakeFallBack reports a failure once while a hardware
 * context exists, and Detach returns any other phase to Untried.
 */
#include "Dxva2State.h"

#include "CoreLog.h"
#include "HwDeviceBackend.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>

namespace {

constexpr std::array kHardwareCodecs{AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_H264, AV_CODEC_ID_VC1,
                                     AV_CODEC_ID_WMV3,       AV_CODEC_ID_VP9,  AV_CODEC_ID_HEVC};

// High 10, 4:2:2 and 4:4:4 streams: beyond what the hardware decodes.
bool IsBeyondHigh(int profile)
{
    // Masking the constrained flag lets Constrained Baseline (66 plus the flag) count as 66. High
    // is 100, so High 10 (110) and 4:4:4 (244) are refused.
    return (profile & ~FF_PROFILE_H264_CONSTRAINED) > FF_PROFILE_H264_HIGH;
}

} // namespace

bool Dxva2State::ShouldTry(int wish, AVCodecID codec)
{
    if (wish == 0 || m_phase != Phase::Untried) return false;
    if (std::find(kHardwareCodecs.begin(), kHardwareCodecs.end(), codec) == kHardwareCodecs.end()) {
        // Giving up here also keeps the question from being asked again at the next key frame,
        // since ShouldTry answers true only while Untried.
        GiveUp(nullptr, "codec not decoded in hardware");
        return false;
    }
    return true;
}

bool Dxva2State::Attach(AVCodecContext* context)
{
    CHwDeviceBackend& backend = GetHwDeviceBackend();
    if (backend.OpenDevice(context) < 0) {
        GiveUp(context, "no hardware device");
        return false;
    }
    m_backend = &backend;
    m_attached = true;
    m_phase = Phase::Trying;
    // The format is cleared so that Retrieve hands frames on unchanged until ChooseFormat has
    // agreed a format.
    m_hwFormat = AV_PIX_FMT_NONE;
    // GetFormat is static and finds this state only through opaque.
    context->opaque = this;
    context->get_format = &Dxva2State::GetFormat;
    // The hardware decodes whole pictures; threads would only add delay.
    context->thread_count = 1;
    return true;
}

void Dxva2State::Fail(const char* reason)
{
    GiveUp(nullptr, reason);
}

const AVFrame* Dxva2State::Retrieve(const AVFrame* frame, AVFrame* download)
{
    if (m_phase != Phase::Active || frame->format != m_hwFormat) return frame;
    // The previous picture's buffers are dropped so the backend gets a blank frame.
    av_frame_unref(download);
    if (m_backend->Transfer(download, frame) < 0 || av_frame_copy_props(download, frame) < 0) {
        // On failure nothing half-filled is handed on. m_attached stays set, so TakeFallBack then
        // answers true.
        av_frame_unref(download);
        GiveUp(nullptr, "hardware picture not downloaded");
        return nullptr;
    }
    return download;
}

bool Dxva2State::TakeFallBack()
{
    if (m_phase != Phase::Failed || !m_attached) return false;
    // Clearing the flag makes the answer true only once per failed context.
    m_attached = false;
    m_backend = nullptr;
    return true;
}

void Dxva2State::Detach()
{
    m_attached = false;
    m_backend = nullptr;
    m_hwFormat = AV_PIX_FMT_NONE;
    if (m_phase != Phase::Failed) m_phase = Phase::Untried;
}

AVPixelFormat Dxva2State::GetFormat(AVCodecContext* context, const AVPixelFormat* offered)
{
    return static_cast<Dxva2State*>(context->opaque)->ChooseFormat(context, offered);
}

// FFmpeg asks whenever the stream's parameters are (re)learnt, the profile
// among them. A refusal fails the packet: the decoder decodes it again in a
// software context.
AVPixelFormat Dxva2State::ChooseFormat(AVCodecContext* context, const AVPixelFormat* offered)
{
    if (m_phase == Phase::Failed || m_backend == nullptr) return AV_PIX_FMT_NONE;
    if (context->codec_id == AV_CODEC_ID_H264 && IsBeyondHigh(context->profile)) {
        av_log(context, AV_LOG_VERBOSE, "Unsupported H.264 profile for hardware decoding: %d\n",
               context->profile);
        GiveUp(context, "H.264 profile beyond High");
        return AV_PIX_FMT_NONE;
    }
    const AVPixelFormat format = m_backend->PickFormat(context, offered);
    if (format == AV_PIX_FMT_NONE) {
        GiveUp(context, "no hardware format for the stream");
        return AV_PIX_FMT_NONE;
    }
    m_hwFormat = format;
    m_phase = Phase::Active;
    return format;
}

void Dxva2State::GiveUp(const AVCodecContext* context, const char* reason)
{
    m_phase = Phase::Failed;
    m_hwFormat = AV_PIX_FMT_NONE;
    av_log(const_cast<AVCodecContext*>(context), AV_LOG_VERBOSE, "Hardware decoding given up: %s\n", reason);
    GetCoreLog(1)->WriteStrInfoEx(1, "Dxva2State::GiveUp %s, decoding in software", reason);
}
