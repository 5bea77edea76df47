#pragma once

// IMA (DVI) ADPCM: 4-bit codes, two in a byte with the first in the low
// nibble, expanded by the reference algorithm.

#include <cstddef>
#include <cstdint>

namespace voice {

inline constexpr int kImaMaxStepIndex = 88;

struct ImaState
{
    int16_t predictor = 0;
    uint8_t stepIndex = 0; // 0..kImaMaxStepIndex
};

// Expands every code of `length` bytes, advancing `state` through all of
// them, and stores the first `room` samples at `out`. Answers the samples
// stored.
size_t DecodeImaCodes(ImaState& state, const uint8_t* codes, size_t length, uint8_t* out, size_t room);

} // namespace voice
