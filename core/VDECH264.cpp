/*
 * Decodes compressed video packets through FFmpeg, with an optional hardware path run by the
 * Dxva2State member m_hw. Decode opens the decoder lazily and switches to a hardware context at
 * key frames when m_hw agrees. It sends each packet through DecodePacket, and ReceivePictures
 * pulls every finished picture, gets it from m_hw and passes it to DeliverFrame. DeliverFrame
 * converts other formats to planar 4:2:0 and hands a reference-held picture to the base class.
 * When m_hw reports a fallback, a software context replaces the hardware one.
 */
#include "VDECH264.h"

#include "AVFileContract.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <memory>

namespace {

// Thread count for the slice-threaded software context, used while m_decodeThreads is zero or
// less.
constexpr int kDecodeThreads = 2;

// Created on first use; the atomic lets setters and constructing decoders on different threads
// share it.
std::atomic<int>& DefaultDxva2Mode()
{
    static std::atomic<int> mode{0};
    return mode;
}

// Stream::H264, and any value outside the enumeration, fall through to the H.264 decoder.
AVCodecID CodecOf(CVDECH264::Stream stream)
{
    switch (stream) {
    case CVDECH264::Stream::H265:
        return AV_CODEC_ID_HEVC;
    case CVDECH264::Stream::Mpeg4:
        return AV_CODEC_ID_MPEG4;
    case CVDECH264::Stream::H264:
        break;
    }
    return AV_CODEC_ID_H264;
}

// The full-range JPEG variant has the same plane layout, so it is passed on without conversion.
bool IsYuv420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

} // namespace

void SetDefaultDxva2Mode(int mode)
{
    DefaultDxva2Mode() = mode;
}

int GetDefaultDxva2Mode()
{
    return DefaultDxva2Mode();
}

CVDECH264::CVDECH264(Stream stream) : m_stream(stream)
{
    // Read once here: changing the default later affects only decoders constructed afterwards.
    m_dxva2Wish = GetDefaultDxva2Mode();
}

CVDECH264::~CVDECH264()
{
    CloseDecoder();
}

int CVDECH264::InitDecoder(int /*reserved*/)
{
    // An open decoder is kept as it is, so Decode can call this before every packet.
    if (m_initialised != 0) return 1;
    m_frame = av_frame_alloc();
    m_download = av_frame_alloc();
    m_packet = av_packet_alloc();
    // Any failed allocation or context open frees what was allocated so far, so a later call
    // starts again from nothing.
    if (m_frame == nullptr || m_download == nullptr || m_packet == nullptr || !OpenContext(false)) {
        CloseDecoder();
        return 0;
    }
    m_initialised = 1;
    return 1;
}

bool CVDECH264::OpenContext(bool hardware)
{
    // Any previous context is freed first, so calling this on an open decoder replaces it; with no
    // decoder found m_context stays null and false is returned.
    avcodec_free_context(&m_context);
    const AVCodec* codec = avcodec_find_decoder(CodecOf(m_stream));
    if (codec != nullptr) m_context = avcodec_alloc_context3(codec);
    if (m_context == nullptr) return false;
    // With hardware attached the codec's own thread defaults are kept; the settings below apply to
    // software only.
    const bool attached = hardware && m_hw.Attach(m_context);
    if (!attached) {
        if (m_decodeThreads > 0) {
            m_context->thread_count = m_decodeThreads;
            m_context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        } else {
            m_context->thread_count = kDecodeThreads;
            m_context->thread_type = FF_THREAD_SLICE;
        }
    }
    if (avcodec_open2(m_context, codec, nullptr) >= 0) return true;
    // A failed hardware open is reported to m_hw and retried once in software; the retry passes
    // false, so the recursion stops there.
    if (!attached) return false;
    m_hw.Fail("hardware decoder not opened");
    m_hw.TakeFallBack();
    return OpenContext(false);
}

int CVDECH264::Decode(int frameType, const std::uint8_t* data, int length, std::int64_t pts, int show)
{
    // A packet that TakePacket refuses, or an empty buffer, yields 0 without reaching the codec.
    if (InitDecoder(0) == 0) return 0;
    if (!TakePacket(frameType)) return 0;
    if (data == nullptr || length <= 0) return 0;
    const bool key = frameType == REC_FRAME_KEY_VIDEO;
    // Hardware or software is chosen at a key frame, so that either decoder
    // starts on a whole picture.
    if (key && m_hw.ShouldTry(m_dxva2Wish, CodecOf(m_stream)) && !OpenContext(true)) {
        // When no context opens, everything is freed and later packets wait for a key frame.
        CloseDecoder();
        WaitForKeyFrame();
        return 0;
    }
    int result = DecodePacket(data, length, pts, key, show);
    // TakeFallBack reports a hardware failure met while this packet was decoded; if software then
    // fails to open, the result so far is still returned.
    if (m_hw.TakeFallBack()) {
        // Software goes on from a key frame: this one again, or the next one,
        // as the pictures in between would be broken.
        if (!OpenContext(false)) {
            CloseDecoder();
            WaitForKeyFrame();
            return result;
        }
        if (key) {
            result = DecodePacket(data, length, pts, key, show);
        } else {
            WaitForKeyFrame();
        }
    }
    m_dxva2Active = m_hw.IsActive() ? 1 : 0;
    return result;
}

int CVDECH264::DecodePacket(const std::uint8_t* data, int length, std::int64_t pts, bool key, int show)
{
    m_show = show;
    // Clears the previous packet's fields, including AV_PKT_FLAG_KEY, so a non-key packet never
    // inherits the flag.
    av_packet_unref(m_packet);
    // Not reference-counted: FFmpeg copies the bytes into a padded buffer.
    m_packet->data = const_cast<std::uint8_t*>(data);
    m_packet->size = length;
    m_packet->pts = pts;
    if (key) m_packet->flags |= AV_PKT_FLAG_KEY;
    int sent = avcodec_send_packet(m_context, m_packet);
    int pictures = 0;
    if (sent == AVERROR(EAGAIN)) {
        // The codec wants its pictures taken before it takes the packet.
        pictures += ReceivePictures(pts, show);
        sent = avcodec_send_packet(m_context, m_packet);
    }
    // Cleared so the packet never points at the caller's buffer once this call returns.
    m_packet->data = nullptr;
    m_packet->size = 0;
    // A send error still counts pictures taken before it: an EAGAIN that yielded one picture, then
    // an error, returns 1.
    if (sent < 0 && sent != AVERROR(EAGAIN)) return pictures > 0 ? 1 : 0;
    pictures += ReceivePictures(pts, show);
    return pictures > 0 ? 1 : 0;
}

int CVDECH264::ReceivePictures(std::int64_t pts, int show)
{
    int pictures = 0;
    while (avcodec_receive_frame(m_context, m_frame) == 0) {
        // A picture without a timestamp takes the pts of the packet being decoded; while draining
        // that pts is itself unset.
        if (m_frame->pts == AV_NOPTS_VALUE) m_frame->pts = pts;
        const AVFrame* picture = m_hw.Retrieve(m_frame, m_download);
        if (picture != nullptr && DeliverFrame(*picture, show)) ++pictures;
        av_frame_unref(m_frame);
        // A null result from Retrieve still releases the frame above, then ends the loop.
        if (picture == nullptr) break;
    }
    return pictures;
}

int CVDECH264::Drain()
{
    if (m_context == nullptr) return 0;
    int pictures = 0;
    // A null packet puts the codec into draining, so it gives up every picture it still holds.
    if (avcodec_send_packet(m_context, nullptr) >= 0) pictures = ReceivePictures(AV_NOPTS_VALUE, m_show);
    // After the end of the stream the codec takes packets again only once
    // flushed; its references are gone, so it waits for a key frame.
    avcodec_flush_buffers(m_context);
    WaitForKeyFrame();
    return pictures;
}

void CVDECH264::Reset()
{
    if (m_context != nullptr) avcodec_flush_buffers(m_context);
    CVDEC::Reset();
}

void CVDECH264::SetDecodeThreads(int threads)
{
    if (threads == m_decodeThreads) return;
    CVDEC::SetDecodeThreads(threads);
    // Before initialisation the count applies at the next open; a hardware context keeps its
    // threading until software takes over.
    if (m_initialised == 0 || m_hw.IsActive()) return;
    CVDEC::Reset();
    // Thread settings only take effect in a newly opened context, so software is reopened; failure
    // closes the decoder.
    if (!OpenContext(false)) CloseDecoder();
}

bool CVDECH264::DeliverFrame(const AVFrame& frame, int show)
{
    const AVFrame* picture = &frame;
    // Other formats, such as an NV12 download, are converted at the same size into planar 4:2:0
    // with point sampling.
    if (!IsYuv420(frame.format)) {
        m_convert = sws_getCachedContext(m_convert, frame.width, frame.height,
                                         static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                                         AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        if (m_convert == nullptr) return false;
        if (m_converted == nullptr) m_converted = av_frame_alloc();
        if (m_converted == nullptr) return false;
        // The buffer is reallocated only when the picture size changes.
        if (m_converted->width != frame.width || m_converted->height != frame.height) {
            av_frame_unref(m_converted);
            m_converted->format = AV_PIX_FMT_YUV420P;
            m_converted->width = frame.width;
            m_converted->height = frame.height;
            if (av_frame_get_buffer(m_converted, 0) < 0) {
                av_frame_unref(m_converted);
                return false;
            }
        }
        // A held earlier picture keeps its buffer: this one gets another.
        if (av_frame_make_writable(m_converted) < 0 ||
            sws_scale(m_convert, frame.data, frame.linesize, 0, frame.height, m_converted->data,
                      m_converted->linesize) != frame.height)
            return false;
        picture = m_converted;
    }
    // VideoPicture carries one chroma stride, so planes whose U and V strides differ are refused.
    if (picture->linesize[1] != picture->linesize[2]) return false;
    // A reference keeps the planes valid, so the picture is held, not copied.
    std::shared_ptr<const void> keep(av_frame_clone(picture), [](const void* held) {
        AVFrame* reference = static_cast<AVFrame*>(const_cast<void*>(held));
        av_frame_free(&reference);
    });
    const VideoPicture planes{picture->data[0],     picture->data[1], picture->data[2], picture->linesize[0],
                              picture->linesize[1], frame.width,      frame.height,     std::move(keep)};
    DeliverPicture(frame.key_frame != 0, planes, frame.pts, show);
    return true;
}

int CVDECH264::CloseDecoder()
{
    // Each free accepts a null pointer, so this can run again, as the destructor does after an
    // explicit close.
    avcodec_free_context(&m_context);
    m_hw.Detach();
    m_dxva2Active = 0;
    av_frame_free(&m_frame);
    av_frame_free(&m_download);
    av_packet_free(&m_packet);
    av_frame_free(&m_converted);
    sws_freeContext(m_convert);
    // sws_freeContext leaves the pointer set; clearing it lets sws_getCachedContext start afresh.
    m_convert = nullptr;
    m_initialised = 0;
    return 1;
}
