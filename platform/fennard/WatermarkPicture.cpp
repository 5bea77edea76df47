/*
 * Decodes the first video frame of an image file with libavformat and libavcodec, converts it to
 * tightly packed BGRA with libswscale, and publishes it as the one process-wide watermark picture.
 * LoadWatermark decodes without holding the lock and only swaps the shared pointer under it.
 * EnableWatermark and ActiveWatermark share that same lock. A reader that already holds a picture
 * keeps it alive after a later load replaces it, and the picture is handed out only while the
 * switch is on.
 */
#include "WatermarkPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <mutex>

namespace {

// Bounds both sides so that width * 4 stays well inside an int stride (8192 * 4 = 32768).
constexpr int kMaxSide = 8192;

std::mutex g_lock;
// Guarded by g_lock.
std::shared_ptr<const WatermarkPicture> g_picture;
bool g_enabled = false;

struct FormatCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Reads packets and feeds only those of the chosen stream to the decoder until one yields a frame.
// A packet of another stream counts as sent (0), so it never causes a failure. Each packet is
// unreferenced before the checks, so the one AVPacket can be reused on the next read.
bool ReadFirstFrame(AVFormatContext* format, AVCodecContext* codec, int stream, AVFrame* frame)
{
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    if (!packet) return false;
    while (av_read_frame(format, packet.get()) >= 0) {
        const bool ours = packet->stream_index == stream;
        const int sent = ours ? avcodec_send_packet(codec, packet.get()) : 0;
        av_packet_unref(packet.get());
        if (sent < 0) return false;
        if (ours && avcodec_receive_frame(codec, frame) == 0) return true;
    }
    // At end of input a null packet drains the decoder, so a decoder that held its frame back
    // still delivers it here.
    avcodec_send_packet(codec, nullptr);
    return avcodec_receive_frame(codec, frame) == 0;
}

std::shared_ptr<WatermarkPicture> Decode(const char* path)
{
    AVFormatContext* opened = nullptr;
    // avformat_open_input frees the context itself on failure, so it is wrapped in the closer only
    // after it succeeds.
    if (avformat_open_input(&opened, path, nullptr, nullptr) < 0) return nullptr;
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) return nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!codec || !frame) return nullptr;
    if (avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0) return nullptr;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
    if (!ReadFirstFrame(format.get(), codec.get(), stream, frame.get())) return nullptr;
    // The side check also keeps the size_t buffer (at most 8192 * 8192 * 4 bytes) and the int
    // stride below from growing without bound.
    if (frame->width < 1 || frame->height < 1 || frame->width > kMaxSide || frame->height > kMaxSide)
        return nullptr;

    auto picture = std::make_shared<WatermarkPicture>();
    picture->width = frame->width;
    picture->height = frame->height;
    picture->pixels.resize(static_cast<size_t>(frame->width) * frame->height * 4);
    // Source and target are the same size, so only the pixel format changes; point sampling does
    // no filtering.
    SwsContext* convert =
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (convert == nullptr) return nullptr;
    // One packed plane, with a stride of exactly width * 4, so the rows follow each other with no
    // padding.
    uint8_t* planes[4] = {picture->pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {frame->width * 4, 0, 0, 0};
    const int rows = sws_scale(convert, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(convert);
    // A conversion that returns fewer rows than the height counts as a failure, and no partial
    // picture is published.
    return rows == frame->height ? picture : nullptr;
}

} // namespace

bool LoadWatermark(const char* path)
{
    if (path == nullptr || *path == '\0') return false;
    // Decoding runs before the lock is taken, so a slow file does not block ActiveWatermark
    // callers. A failure returns here and leaves the old picture in place.
    std::shared_ptr<const WatermarkPicture> picture = Decode(path);
    if (!picture) return false;
    std::lock_guard guard(g_lock);
    g_picture = std::move(picture);
    return true;
}

void EnableWatermark(bool on)
{
    std::lock_guard guard(g_lock);
    g_enabled = on;
}

std::shared_ptr<const WatermarkPicture> ActiveWatermark()
{
    std::lock_guard guard(g_lock);
    return g_enabled ? g_picture : nullptr;
}
