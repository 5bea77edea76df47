#pragma once

// Values the readers work out of what a recording stores: calendar times
// and durations from its clocks, degrees from a recorder's GPS reading.

#include "AVFileContract.h"
#include "WinTypes.h"

#include <cstdint>
#include <limits>

// The UTC calendar time of seconds since 1970 (a recorder's clock is its own
// local time stored as UTC), with its day of week; all zero when the year
// falls outside what SYSTEMTIME holds.
SYSTEMTIME UtcCalendar(int64_t seconds);

// `to - from` and `pts + delta` for pts read from a recording, which may lie
// any distance apart: held to the int64 range instead of overflowing.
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

// A recording's files last minutes to hours: a time stamp (microseconds)
// more than a day from the recording's start cannot be one of its times.
// Readers take such a value as damage, never as a time.
constexpr int64_t kMaxPtsDistance = int64_t{86400} * 1000000;

inline bool PtsNear(int64_t pts, int64_t reference)
{
    const int64_t distance = PtsDifference(pts, reference);
    return distance >= -kMaxPtsDistance && distance <= kMaxPtsDistance;
}

// (endPts - beginPts) / 1000, held to the int32 range (pts in microseconds,
// the duration in milliseconds); any pts values may be given.
int32_t DurationMs(int64_t beginPts, int64_t endPts);

// A fix of a recorder's GPS reading in the layout the .264 and .svr
// recorders share: `valid` and the position. Latitude degrees and minutes
// at 4 and 5, longitude's at 6 and 7, their remainders (int32) at 8 and 12,
// the hemisphere letters at 18 and 19 (a latitude is negative unless 'N', a
// longitude unless 'E'). The reading holds at least 20 bytes.
void ReadRecorderFix(const uint8_t* reading, _tagGpsInfo& gps);
