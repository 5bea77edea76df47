#include "AENCAac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The frames of `pcm` fed in pieces of `pieceSamples` samples, then flushed.
std::vector<std::vector<uint8_t>> EncodeInPieces(const std::vector<int16_t>& pcm, size_t pieceSamples)
{
    CAENCAac encoder(8000, 2);
    EXPECT_EQ(encoder.Open(), 1);
    for (size_t at = 0; at < pcm.size(); at += pieceSamples) {
        const size_t samples = std::min(pieceSamples, pcm.size() - at);
        EXPECT_EQ(encoder.Encode(reinterpret_cast<const uint8_t*>(pcm.data() + at),
                                 static_cast<int>(samples * sizeof(int16_t))),
                  1);
    }
    encoder.Flush();
    std::vector<std::vector<uint8_t>> frames;
    for (std::vector<uint8_t> frame; encoder.NextFrame(frame);) frames.push_back(frame);
    return frames;
}

// However the sound is cut into pieces, the encoder sees the same samples in
// the same frames: many frames in one piece, pieces smaller than a frame, and
// a tail shorter than a frame.
TEST(AacEncoder, PiecesOfAnySizeGiveTheSameFrames)
{
    std::vector<int16_t> pcm(2 * (1024 * 10 + 500));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(12000 * std::sin(static_cast<double>(i / 2) * (i % 2 != 0 ? 0.3 : 0.11)));
    const auto whole = EncodeInPieces(pcm, pcm.size());
    EXPECT_GE(whole.size(), 11u);
    for (const size_t piece : {size_t{166}, size_t{2048}, size_t{2 * 1024 * 3 + 2}}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(EncodeInPieces(pcm, piece), whole);
    }
}

} // namespace
