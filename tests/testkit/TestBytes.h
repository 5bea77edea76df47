#pragma once

// Reads little-endian values back for the kit's tests, by arithmetic rather
// than through the writers under test.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testkit_test {

inline uint64_t ReadLE(const std::vector<uint8_t>& b, size_t offset, size_t width)
{
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;)
        value = value * 256 + b.at(offset + i);
    return value;
}

inline int16_t Read16(const std::vector<uint8_t>& b, size_t offset)
{
    return static_cast<int16_t>(ReadLE(b, offset, 2));
}

inline int32_t Read32(const std::vector<uint8_t>& b, size_t offset)
{
    return static_cast<int32_t>(ReadLE(b, offset, 4));
}

inline double ReadDouble(const std::vector<uint8_t>& b, size_t offset)
{
    return std::bit_cast<double>(ReadLE(b, offset, 8));
}

} // namespace testkit_test
