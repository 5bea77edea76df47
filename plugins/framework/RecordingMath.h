#pragma once

// Values the readers work out of what a recording stores: calendar times
// and durations from its clocks, degrees from a recorder's GPS reading.

#include "WinTypes.h"

#include <cstdint>

// The UTC calendar time of seconds since 1970 (a recorder's clock is its own
// local time stored as UTC), with its day of week; all zero when the year
// falls outside what SYSTEMTIME holds.
SYSTEMTIME UtcCalendar(int64_t seconds);

// (endPts - beginPts) / 1000, held to the int32 range (pts in microseconds,
// the duration in milliseconds); any pts values may be given.
int32_t DurationMs(int64_t beginPts, int64_t endPts);

// Degrees from whole degrees, whole minutes and the rest of the minute in
// ten-millionths of a second, kept to seven decimal places as the recorders'
// own players show them.
double RecorderDegrees(uint8_t degrees, uint8_t minutes, int32_t remainder);
