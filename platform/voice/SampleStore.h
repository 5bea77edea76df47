#pragma once

// Output buffers of the engine are byte buffers of any alignment.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace voice {

inline void StoreSample(uint8_t* out, size_t index, int16_t value)
{
    std::memcpy(out + index * sizeof value, &value, sizeof value);
}

} // namespace voice
