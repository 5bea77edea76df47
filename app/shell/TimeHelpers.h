#pragma once

// Time texts and conversions the windows share. Time values are seconds
// since 1970-01-01 00:00 UTC; calendar times are SYSTEMTIME records.
//
// Thread: any.

#include "WinTypes.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// "mm:ss" under an hour, else "hh:mm:ss".
QString FormatSeconds(unsigned seconds);
// A length in milliseconds to the nearest second: "<n>s" under a minute,
// "mm:ss" under an hour, else "hh:mm:ss"; a negative length is 0 s.
QString FormatLengthShort(int milliseconds);
// "yyyy-mm-dd hh:mm:ss".
QString FormatSystemTime(const SYSTEMTIME& time);

bool IsLeapYear(int year);
// 28 to 31; 30 for a month outside 1..12.
int GetDaysInMonth(int year, int month);

// The time value of the calendar time (milliseconds and day of week
// ignored): read as local standard time (daylight saving not applied) when
// `local` is non-zero, else as UTC. -1 for a time before 1970 or one that
// cannot be told.
int64_t SystemTimeToTime64(const SYSTEMTIME& time, int local);
// The calendar time of a time value, local or UTC, with its day of week and
// milliseconds 0; all fields 0 for 0 or a negative value.
SYSTEMTIME Time64ToSystemTime(int64_t seconds, int local);
// The time moved by the seconds on the calendar alone (no zone or daylight
// saving enters).
SYSTEMTIME AddSecondsToSystemTime(const SYSTEMTIME& time, int seconds);
// The difference of the two times of day in seconds (the dates are
// ignored); each part of an invalid value counts as -1.
int DiffTimeOfDay(const QDateTime& a, const QDateTime& b);
