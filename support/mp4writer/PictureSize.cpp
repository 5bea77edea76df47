/*
 * Runs libavcodec's H.264 or HEVC parser once over a padded copy of the Annex-B bytes and reads
 * the width and height it reports. The parser and codec context are held with custom deleters, so
 * both are freed on every return.
 */
#include "PictureSize.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <climits>
#include <memory>

namespace {

struct ParserClose
{
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
struct ContextFree
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};

} // namespace

std::optional<PictureSize> PictureSizeOfStream(VideoKind kind, ByteSpan annexB)
{
    // Rejects empty input, and sizes whose padded copy would not fit in an int.
    if (annexB.empty() || annexB.size() > static_cast<size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return std::nullopt;
    const AVCodecID id = kind == VideoKind::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC;
    std::unique_ptr<AVCodecParserContext, ParserClose> parser(av_parser_init(id));
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(nullptr));
    if (!parser || !context) return std::nullopt;
    // The parser reads its input as a whole frame; it may read a little past
    // the end, hence the zeroed padding.
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    std::vector<uint8_t> input(annexB.begin(), annexB.end());
    input.resize(annexB.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    uint8_t* out = nullptr;
    int outSize = 0;
    // A single parse of the whole buffer; the output frame is ignored, and only the dimensions the
    // parser records are used.
    av_parser_parse2(parser.get(), context.get(), &out, &outSize, input.data(), static_cast<int>(annexB.size()),
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    // A parser that found no usable parameter set leaves the dimensions unset, which answers none.
    if (parser->width <= 0 || parser->height <= 0) return std::nullopt;
    return PictureSize{parser->width, parser->height};
}
