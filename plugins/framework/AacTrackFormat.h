#pragma once

// What an AAC track's AudioSpecificConfig tells the player: the sampling
// index and channel configuration its frames' ADTS headers carry, and the
// rate and channels its sound decodes to; and its frames as the core takes
// them, each behind an ADTS header. SBR is decoded at the core rate
// (the decoder does not up-sample), so the core rate counts; parametric
// stereo makes stereo of one channel.

#include <cstdint>
#include <span>
#include <vector>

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

// The codec parameter the core's AAC decoder is given for a sampling index.
int CodecParamOfAacIndex(int samplingIndex);

// The frame with an ADTS header (AAC LC, no CRC, the track's sampling index
// and channel configuration, one raw data block) in front; a frame that
// begins with one already stays as it is.
std::vector<uint8_t> WithAdtsHeader(std::span<const uint8_t> frame, const AacTrackFormat& format);
