#pragma once

// Values the readers work out of what a recording stores: calendar times
// and durations from its clocks, degrees from a recorder's GPS reading.

#include "AVFileContract.h"
#include "WinTypes.h"

#include <cstdint>

// The UTC calendar time of seconds since 1970 (a recorder's clock is its own
// local time stored as UTC), with its day of week; all zero when the year
// falls outside what SYSTEMTIME holds.
SYSTEMTIME UtcCalendar(int64_t seconds);

// (endPts - beginPts) / 1000, held to the int32 range (pts in microseconds,
// the duration in milliseconds); any pts values may be given.
int32_t DurationMs(int64_t beginPts, int64_t endPts);

// A fix of a recorder's GPS reading in the layout the .264 and .svr
// recorders share: `valid` and the position. Latitude degrees and minutes
// at 4 and 5, longitude's at 6 and 7, their remainders (int32) at 8 and 12,
// the hemisphere letters at 18 and 19 (a latitude is negative unless 'N', a
// longitude unless 'E'). The reading holds at least 20 bytes.
void ReadRecorderFix(const uint8_t* reading, _tagGpsInfo& gps);
