#pragma once

// The picture order counts of H.264 or H.265 frames, read with FFmpeg's
// parser, and the delay its decoder takes on for a stream.

#include <cstdint>
#include <optional>
#include <vector>

struct AVCodecParserContext;
struct AVCodecContext;

class CPictureCounts
{
public:
    // `header`: the stream's decoder configuration (empty without one).
    CPictureCounts(bool h265, const std::vector<uint8_t>& header);
    ~CPictureCounts();
    CPictureCounts(const CPictureCounts&) = delete;
    CPictureCounts& operator=(const CPictureCounts&) = delete;

    // The order count of a frame (units behind start codes); none when its
    // units do not tell it. Frames are given in decode order.
    std::optional<int> Poc(const uint8_t* data, int size);
    // The pictures the decoder holds back before it shows the first, once it
    // has taken this key frame; 0 where it cannot tell.
    int DecoderDelay(const uint8_t* data, int size) const;

private:
    const bool m_h265;
    const std::vector<uint8_t> m_header;
    AVCodecParserContext* m_parser = nullptr; // owned
    AVCodecContext* m_context = nullptr;      // owned; the parser's
};
