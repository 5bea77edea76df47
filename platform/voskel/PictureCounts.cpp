/*
 * Reads picture order counts of whole H.264 or H.265 frames with FFmpeg's parser, and probes a
 * throwaway decoder for how many pictures it holds back. The constructor builds the parser and a
 * context carrying the stream's header as extradata. Poc feeds frames in decode order through that
 * one parser, whose state carries from call to call. DecoderDelay opens a fresh decoder on each
 * call and leaves the parser alone.
 */
#include "PictureCounts.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <climits>
#include <memory>

namespace {

struct ContextFree
{
    // Lets unique_ptr free the probe's context on every path out of DecoderDelay.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};

// A codec context with the stream's configuration.
AVCodecContext* NewContext(const AVCodec* codec, const std::vector<uint8_t>& header)
{
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr || header.empty()) return context;
    // The padding is zeroed because FFmpeg readers may read past the extradata's end; if it cannot
    // be allocated, the context is returned without configuration.
    context->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata != nullptr) {
        std::copy(header.begin(), header.end(), context->extradata);
        context->extradata_size = static_cast<int>(header.size());
    }
    return context;
}

} // namespace

CPictureCounts::CPictureCounts(bool h265, const std::vector<uint8_t>& header) : m_h265(h265), m_header(header)
{
    const AVCodecID id = h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    m_parser = av_parser_init(id);
    if (m_parser == nullptr) return;
    // Each packet is one whole frame: nothing is joined or split.
    m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    m_context = NewContext(avcodec_find_decoder(id), header);
}

CPictureCounts::~CPictureCounts()
{
    if (m_parser != nullptr) av_parser_close(m_parser);
    avcodec_free_context(&m_context);
}

std::optional<int> CPictureCounts::Poc(const uint8_t* data, int size)
{
    if (m_parser == nullptr || m_context == nullptr || data == nullptr || size <= 0) return std::nullopt;
    // The parser tells a count only for a frame whose slice it read.
    m_parser->output_picture_number = INT_MIN;
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(m_parser, m_context, &out, &outSize, data, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (m_parser->output_picture_number == INT_MIN) return std::nullopt;
    return m_parser->output_picture_number;
}

int CPictureCounts::DecoderDelay(const uint8_t* data, int size) const
{
    const AVCodec* codec = avcodec_find_decoder(m_h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    std::unique_ptr<AVCodecContext, ContextFree> context(NewContext(codec, m_header));
    AVPacket* packet = av_packet_alloc();
    int delay = 0;
    if (context && packet != nullptr) {
        // With one thread the packet is decoded inside the send call, so has_b_frames already
        // reflects it; delay stays 0 if opening or allocation fails.
        context->thread_count = 1;
        if (avcodec_open2(context.get(), codec, nullptr) >= 0 && av_new_packet(packet, size) >= 0) {
            std::copy(data, data + size, packet->data);
            packet->flags |= AV_PKT_FLAG_KEY;
            avcodec_send_packet(context.get(), packet);
            delay = context->has_b_frames;
        }
    }
    av_packet_free(&packet);
    return delay;
}
