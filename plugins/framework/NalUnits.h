#pragma once

// H.264 and H.265 units as containers store them: each behind a big-endian
// length field of 1, 2 or 4 bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct LengthPrefixedUnit
{
    size_t offset; // of its length field in the data
    std::span<const uint8_t> unit;
};

// The units of `data` when it is a chain of `lengthSize`-byte lengths, each
// followed by that many bytes, that covers the data exactly; false (and no
// units) otherwise.
bool SplitLengthPrefixed(std::span<const uint8_t> data, int lengthSize, std::vector<LengthPrefixedUnit>& units);

// The start code that replaces a 4-byte length.
inline constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
