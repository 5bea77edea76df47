#pragma once

// AAC decoder configuration and ADTS headers.

#include "AnnexB.h"

#include <optional>

// The AudioSpecificConfig of an AAC LC stream: object type 2, the sampling
// frequency index of the rate (an explicit 24-bit rate for a rate outside the
// table), the channel configuration. None for a rate outside 1 to 2^24 - 1 or
// a channel count without a configuration (1 to 6, and 8).
std::optional<std::vector<uint8_t>> MakeAudioSpecificConfig(int sampleRate, int channels);

// The length of the ADTS header that `frame` begins with (7, or 9 with its
// CRC), or 0 when it does not begin with one.
size_t AdtsHeaderLength(ByteSpan frame);
