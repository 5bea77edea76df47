/*
 * Formats lengths and calendar times as text and converts between SYSTEMTIME records and second
 * counts, using the UTC calendar here and TimeUtil's helpers for local time and day arithmetic.
 */
#include "TimeHelpers.h"

#include "TimeUtil.h"

#include <algorithm>
#include <climits>
#include <ctime>

QString FormatSeconds(unsigned seconds)
{
    const unsigned hours = seconds / 3600;
    // Whole minutes modulo 60: 3725 s gives 1 h, 2 min and 5 s, shown as 01:02:05.
    const unsigned minutes = seconds / 60 % 60;
    const unsigned rest = seconds % 60;
    if (hours > 0) return QString::asprintf("%02u:%02u:%02u", hours, minutes, rest);
    return QString::asprintf("%02u:%02u", minutes, rest);
}

QString FormatLengthShort(int milliseconds)
{
    // Clamps at 0, then rounds half up; int64 keeps the +500 from overflowing near INT_MAX. 59499
    // ms gives 59s; 59500 ms gives 60 s, shown as 01:00.
    const auto seconds = static_cast<unsigned>((std::max<int64_t>(milliseconds, 0) + 500) / 1000);
    if (seconds < 60) return QString::asprintf("%us", seconds);
    return FormatSeconds(seconds);
}

QString FormatSystemTime(const SYSTEMTIME& time)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                             time.wMinute, time.wSecond);
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int GetDaysInMonth(int year, int month)
{
    return month >= 1 && month <= 12 ? DaysInMonth(month, year) : 30;
}

int64_t SystemTimeToTime64(const SYSTEMTIME& time, int local)
{
    if (local != 0) return LocalSystemTimeToTime64(&time);
    tm utc = {};
    utc.tm_year = time.wYear - 1900;
    utc.tm_mon = time.wMonth - 1;
    utc.tm_mday = time.wDay;
    utc.tm_hour = time.wHour;
    utc.tm_min = time.wMinute;
    utc.tm_sec = time.wSecond;
    const int64_t value = timegm(&utc);
    // A negative timegm result, whether a time before the epoch or its -1 error, becomes -1.
    return value < 0 ? -1 : value;
}

SYSTEMTIME Time64ToSystemTime(int64_t seconds, int local)
{
    SYSTEMTIME result = {};
    if (seconds <= 0) return result;
    if (local != 0) return *Time64ToLocalSystemTime(&result, seconds);
    // UTC is the calendar counted from 1970-01-01 00:00:00.
    SYSTEMTIME epoch = {};
    epoch.wYear = 1970;
    epoch.wMonth = 1;
    epoch.wDay = 1;
    constexpr int64_t kDay = 86400;
    // The day count must fit the int that the day helper takes.
    if (seconds / kDay > INT_MAX) return result;
    SystemTimeAddDaysNormalized(&result, &epoch, static_cast<int>(seconds / kDay));
    // The remainder, under 86400, is added as seconds within the last day.
    return *SystemTimeAddSeconds(&result, &result, static_cast<int>(seconds % kDay));
}

SYSTEMTIME AddSecondsToSystemTime(const SYSTEMTIME& time, int seconds)
{
    SYSTEMTIME result = {};
    SystemTimeAddSeconds(&result, &time, seconds);
    return result;
}

int DiffTimeOfDay(const QDateTime& a, const QDateTime& b)
{
    const auto secondOfDay = [](const QDateTime& value) {
        // An invalid value counts as -3661 seconds, that is -1 h, -1 min and -1 s.
        if (!value.isValid()) return -3600 - 60 - 1;
        const QTime time = value.time();
        return time.hour() * 3600 + time.minute() * 60 + time.second();
    };
    return secondOfDay(a) - secondOfDay(b);
}
