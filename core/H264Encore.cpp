/*
 * Encodes pictures with FFmpeg's H.264 encoder. Open sets up the codec context, a frame that only
 * describes the caller's planes, and a reusable packet. Encode points the frame at each picture,
 * sends it and drains the packets it yields. Close frees all three; it runs on every failed Open
 * and in the destructor.
 */
#include "H264Encore.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

int64_t BitRateForCell(int64_t pixels)
{
    // For example, 3840 x 2160 over 4 tiles gives 2073600 pixels per cell and 5 Mbit/s; the same
    // picture over 9 tiles gives 921600 pixels and 3 Mbit/s.
    if (pixels >= 2073600) return 5000000;
    if (pixels >= 921600) return 3000000;
    if (pixels >= 405504) return 1000000;
    return 400000;
}

} // namespace

CH264Encore::~CH264Encore()
{
    Close();
}

int CH264Encore::Open(int width, int height, int tiles)
{
    // Even sizes are needed because the U and V planes are half as wide and half as high.
    if (m_context != nullptr || width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) return 0;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (codec == nullptr) return 0;
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (m_context == nullptr || m_frame == nullptr || m_packet == nullptr) {
        // The FFmpeg free calls accept null pointers, so whatever was allocated is released.
        Close();
        return 0;
    }
    m_context->codec_type = AVMEDIA_TYPE_VIDEO;
    m_context->pix_fmt = AV_PIX_FMT_YUV420P;
    m_context->width = width;
    m_context->height = height;
    m_context->time_base = AVRational{1, 25};
    m_context->bit_rate = BitRateForCell(int64_t{width} * height / (tiles > 0 ? tiles : 1));
    m_context->gop_size = 250;
    m_context->qmin = 10;
    m_context->qmax = 51;
    m_context->qcompress = 1.0F;
    av_opt_set(m_context->priv_data, "preset", "slow", 0);
    av_opt_set(m_context->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        Close();
        return 0;
    }
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
    m_nextPts = 0;
    return 1;
}

int CH264Encore::Encode(const uint8_t* picture, uint8_t* out, int outRoom, int* key, int* length)
{
    *length = 0;
    *key = 0;
    if (m_context == nullptr || picture == nullptr) return 0;
    const int width = m_context->width;
    const int height = m_context->height;
    const size_t luma = static_cast<size_t>(width) * height;
    // The encoder only reads the planes: they stay the caller's.
    m_frame->data[0] = const_cast<uint8_t*>(picture);
    m_frame->data[1] = const_cast<uint8_t*>(picture + luma);
    // For 640 x 480, luma is 307200 bytes: U starts there and V starts at 384000, each chroma
    // plane 320 bytes per row.
    m_frame->data[2] = const_cast<uint8_t*>(picture + luma * 5 / 4);
    m_frame->linesize[0] = width;
    m_frame->linesize[1] = width / 2;
    m_frame->linesize[2] = width / 2;
    // The pts counts pictures in the 1/25 time base.
    m_frame->pts = m_nextPts++;
    if (avcodec_send_frame(m_context, m_frame) < 0) {
        std::printf("Encode Error.\n");
        return 1;
    }
    while (avcodec_receive_packet(m_context, m_packet) == 0) {
        // Only the first packet that fits is kept; later ones in the same drain are released
        // unread.
        if (m_packet->size <= outRoom && *length == 0) {
            std::memcpy(out, m_packet->data, static_cast<size_t>(m_packet->size));
            *length = m_packet->size;
            *key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0 ? 1 : 0;
        }
        av_packet_unref(m_packet);
    }
    return 1;
}

void CH264Encore::Close()
{
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}
