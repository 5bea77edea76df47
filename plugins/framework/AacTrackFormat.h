#pragma once

// What an AAC track's AudioSpecificConfig tells the player: the sampling
// index and channel configuration its frames' ADTS headers carry, and the
// rate and channels its sound decodes to. SBR is decoded at the core rate
// (the decoder does not up-sample), so the core rate counts; parametric
// stereo makes stereo of one channel.

#include <cstdint>
#include <span>

struct AacTrackFormat
{
    int samplingIndex = 11;       // of the ADTS table (0..12)
    int channelConfiguration = 1; // as ADTS carries it (0: told by the stream, 1..7)
    int rate = 8000;              // samples per second
    int channels = 1;
};

// The format of a configuration; the defaults above for one too short or
// malformed to tell its rate.
AacTrackFormat ReadAacTrackFormat(std::span<const uint8_t> audioSpecificConfig);
