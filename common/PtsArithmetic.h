#pragma once

// `to - from` and `pts + delta` for pts read from a recording, which may lie
// any distance apart: held to the int64 range instead of overflowing.

#include <cstdint>
#include <limits>

inline int64_t PtsDifference(int64_t to, int64_t from)
{
    int64_t result = 0;
    if (!__builtin_sub_overflow(to, from, &result)) return result;
    return to < from ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

inline int64_t PtsShift(int64_t pts, int64_t delta)
{
    int64_t result = 0;
    if (!__builtin_add_overflow(pts, delta, &result)) return result;
    return delta > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
