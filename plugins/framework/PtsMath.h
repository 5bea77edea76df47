#pragma once

// Arithmetic on time stamps read from recordings, which may lie any distance
// apart: results are held to the range of their type instead of
// overflowing.

#include <algorithm>
#include <cstdint>
#include <limits>

// `to - from`.
inline int64_t PtsDifference(int64_t to, int64_t from)
{
    int64_t result = 0;
    if (!__builtin_sub_overflow(to, from, &result)) return result;
    return to < from ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// `pts + delta`.
inline int64_t PtsShift(int64_t pts, int64_t delta)
{
    int64_t result = 0;
    if (!__builtin_add_overflow(pts, delta, &result)) return result;
    return delta > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The milliseconds from `beginPts` to `endPts`, 0 when the end is not later.
inline int32_t DurationMs(int64_t beginPts, int64_t endPts)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(PtsDifference(endPts, beginPts) / 1000, 0, std::numeric_limits<int32_t>::max()));
}
