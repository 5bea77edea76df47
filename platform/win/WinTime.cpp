/*
 * Clock and calendar calls in the Windows forms, built on the POSIX clocks. Ticks come from
 * CLOCK_MONOTONIC, and wall time comes from CLOCK_REALTIME broken down by UnixTimeToSystemTime.
 */
#include "WinTime.h"

#include <chrono>
#include <ctime>
#include <thread>

ULONGLONG GetTickCount64()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds are truncated to whole milliseconds.
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
}

DWORD GetTickCount()
{
    // Keeps the low 32 bits, so it wraps every 2^32 ms, about 49.7 days.
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool UnixTimeToSystemTime(std::int64_t seconds, long nanoseconds, bool local, SYSTEMTIME* out)
{
    const time_t value = static_cast<time_t>(seconds);
    tm t{};
    if (out == nullptr || (local ? localtime_r(&value, &t) : gmtime_r(&value, &t)) == nullptr) return false;
    out->wYear = static_cast<WORD>(t.tm_year + 1900);
    out->wMonth = static_cast<WORD>(t.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    out->wDay = static_cast<WORD>(t.tm_mday);
    out->wHour = static_cast<WORD>(t.tm_hour);
    out->wMinute = static_cast<WORD>(t.tm_min);
    // A leap second reported as 60 is clamped to 59.
    out->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);
    // Example: 999999999 ns gives 999 ms.
    out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
    return true;
}

void GetLocalTime(SYSTEMTIME* time)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    UnixTimeToSystemTime(ts.tv_sec, ts.tv_nsec, true, time);
}

void GetSystemTime(SYSTEMTIME* time)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    UnixTimeToSystemTime(ts.tv_sec, ts.tv_nsec, false, time);
}
