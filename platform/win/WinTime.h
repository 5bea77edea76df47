#pragma once

#include "WinExport.h"
#include "WinTypes.h"

// Milliseconds of the monotonic clock, wrapping at 2^32 like the Windows tick.
WINPORT_API DWORD GetTickCount();
WINPORT_API ULONGLONG GetTickCount64();
WINPORT_API void Sleep(DWORD milliseconds);
// Local and UTC wall-clock time with millisecond precision.
WINPORT_API void GetLocalTime(SYSTEMTIME* time);
WINPORT_API void GetSystemTime(SYSTEMTIME* time);
