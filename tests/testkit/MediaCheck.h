#pragma once

// Decoding and analysis for tests that check media a component wrote or
// passed on: decode with FFmpeg's own decoders, then compare with what was
// encoded (picture size and key frames, the tone's frequency and level).

#include "SoundFrames.h"
#include "VideoEncoder.h"

#include <span>
#include <vector>

namespace testkit {

struct DecodedPicture
{
    int width = 0;
    int height = 0;
    bool key = false;
    Bytes luma; // width x height, rows without padding
};

// Every picture the frames decode to, in output order. Frames that do not
// decode are skipped (the count shows it).
std::vector<DecodedPicture> DecodeVideo(VideoCodec codec, std::span<const MediaFrame> frames);

// Interleaved 16-bit samples the frames decode to, with the decoder of the
// options' codec (G.726: its bit rate and packing; AAC: read from the ADTS
// headers). Frames that do not decode are skipped.
std::vector<int16_t> DecodeSound(const SoundOptions& options, std::span<const MediaFrame> frames);

struct ToneFit
{
    double share = 0;     // of the samples' energy that the sine holds: 1 for the pure tone
    double amplitude = 0; // of the fitted sine, in sample units
};

// Least-squares fit of a sine of `hz` to one channel of interleaved samples.
ToneFit FitTone(std::span<const int16_t> pcm, int channels, int channel, int sampleRate, double hz);

} // namespace testkit
