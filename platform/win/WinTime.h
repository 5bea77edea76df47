#pragma once

#include "WinExport.h"
#include "WinTypes.h"

#include <cstdint>

// Milliseconds of the monotonic clock, wrapping at 2^32 like the Windows tick.
WINPORT_API DWORD GetTickCount();
WINPORT_API ULONGLONG GetTickCount64();
WINPORT_API void Sleep(DWORD milliseconds);
// Local and UTC wall-clock time with millisecond precision.
WINPORT_API void GetLocalTime(SYSTEMTIME* time);
WINPORT_API void GetSystemTime(SYSTEMTIME* time);
// The calendar breakdown of a time given in seconds (and nanoseconds) since
// 1970, in local time or UTC, with the day of week. False when the system
// cannot break it down (the record is then left alone).
WINPORT_API bool UnixTimeToSystemTime(std::int64_t seconds, long nanoseconds, bool local, SYSTEMTIME* out);
