#pragma once

// Time-out tests on the 32-bit millisecond tick (GetTickCount), which the
// polling loops use for pacing.

#include "WinTypes.h"

// Milliseconds from `start` to `now`. Across a wrap of the counter this is
// (2^32 - 1) - start + now, one less than the plain difference; the pacing
// loops were tuned with that count.
DWORD TickElapsed(DWORD start, DWORD now);

// True when at least `ms` milliseconds have passed since *start.
bool IsTimeOut(const DWORD* start, DWORD ms);
// The same against a given current tick; a current tick below the start
// counts as timed out.
bool IsTimeOutAt(const DWORD* start, DWORD now, DWORD ms);

namespace CommonUtil {
using ::IsTimeOut;
using ::IsTimeOutAt;
} // namespace CommonUtil
