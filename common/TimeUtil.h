#pragma once

// Calendar arithmetic on SYSTEMTIME values (local wall-clock times, as the
// recordings and the user interface use them), 64-bit time values, parsing
// of date-time texts, the fixed date-time texts, Monday-first week numbers
// and week ranges, and splitting a time span into calendar months.
//
// Arithmetic on instants counts 100-nanosecond units from 1601-01-01 as
// FILETIME does, on the calendar alone (no time zone, no daylight saving).
// A time FILETIME cannot hold (such as 30 February, or a year outside
// 1601..30827) counts as 1601-01-01 00:00:00, and a result before that date
// becomes that date. Routines named Normalized set the day of week; those
// that only move the day leave it as it was. Pointers must not be null; an
// out time may be the in time.

#include "AnsiString.h"
#include "WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// -1, 0 or 1 comparing year, month, day, hour, minute and second in turn.
int CompareSystemTimeFields(const SYSTEMTIME* a, const SYSTEMTIME* b);
// When either year is 0: 1 if b's year is below a's, else -1. Otherwise the
// sign of DiffSystemTimeSec(a, b).
int CompareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b);

// in moved by the seconds, with its day of week set.
SYSTEMTIME* SystemTimeAddSeconds(SYSTEMTIME* out, const SYSTEMTIME* in, int seconds);
// in moved by the days. When the day stays within 1..28 only the day changes
// (the day of week goes stale); otherwise as SystemTimeAddSeconds.
SYSTEMTIME* SystemTimeAddDays(SYSTEMTIME* out, const SYSTEMTIME* in, int days);
SYSTEMTIME* SystemTimeAddDaysNormalized(SYSTEMTIME* out, const SYSTEMTIME* in, int days);
// a - b in whole seconds, truncated toward zero and held to the int range.
int DiffSystemTimeSec(const SYSTEMTIME* a, const SYSTEMTIME* b);
// 28 to 31; a month outside 1..12 counts as February.
int DaysInMonth(int month, int year);
// in moved by years and months, the day held to the new month's last day,
// then moved by the days as SystemTimeAddDays does.
SYSTEMTIME* SystemTimeAddMonths(SYSTEMTIME* out, const SYSTEMTIME* in, int years, int months, int days);
SYSTEMTIME* SystemTimeAddMonthsNormalized(SYSTEMTIME* out, const SYSTEMTIME* in, int years, int months,
                                          int days);

// The local time of a time value (seconds since 1970 UTC), milliseconds 0;
// every field 0 for a value before 1970 or after the year 3000.
SYSTEMTIME* Time64ToLocalSystemTime(SYSTEMTIME* out, int64_t time);
// The time value of the fields read as local standard time (daylight saving
// not applied); -1 before 1970 or after the year 3000.
int64_t LocalSystemTimeToTime64(const SYSTEMTIME* time);

// Reads up to six numbers separated by any runs of non-digits: year, month,
// day, then optionally hour, minute and second (0 when missing). Fails for
// fewer than three numbers, a year of 0 or beyond 65535, a month outside
// 1..12, a day outside 1..31, an hour above 23, a minute or second above 59,
// or a negative number. Years 1 to 98 mean 2001 to 2098. The day is not
// checked against the month. On failure *out is all zeros.
bool ParseDateTime(const char* text, SYSTEMTIME* out);
bool ParseDateTimeW(const wchar_t* text, SYSTEMTIME* out);
// The same, then normalised: an impossible date becomes 1601-01-01 00:00:00.
bool ParseDateTimeNormalized(const char* text, SYSTEMTIME* out);
bool ParseDateTimeNormalizedW(const wchar_t* text, SYSTEMTIME* out);

// Week numbers: weeks run Monday to Sunday; week 1 holds 1 January, however
// few of its days lie in the year. Days of the week come from the date (the
// wDayOfWeek fields given are not trusted).
int WeekOfYear(const SYSTEMTIME* time);
// `jan1` is 1 January of the time's year at the same time of day.
int WeekOfYearFrom(const SYSTEMTIME* time, const SYSTEMTIME* jan1);
// The given weekday (0 Sunday ... 6 Saturday, 7 also Sunday) of the week of
// the year, at 00:00:00; a negative weekday asks for the week's Sunday when
// its Monday lies in the year, else its Monday. 1 with *out set when the day
// lies in the year; 0 otherwise, also for weeks above 54.
int GetWeekdayOfWeek(int year, int week, SYSTEMTIME* out, int weekday);
// The Monday and Sunday of the time's week, cut at its year's first and last
// days, at the time's time of day. 1 when both lie in the time's year.
int GetWeekRange(const SYSTEMTIME* time, SYSTEMTIME* start, SYSTEMTIME* end);
// The week before the time's week, cut at the year's edges as above; when the
// time's week begins in the year before, the part of it in that year.
// Always 1.
int GetPrecedingWeekRange(const SYSTEMTIME* time, SYSTEMTIME* start, SYSTEMTIME* end);
// GetWeekRange and GetPrecedingWeekRange of a day of the given week (its
// Sunday or Monday, whichever lies in the year); 0 when neither does.
int GetWeekRangeOfWeek(int year, int week, SYSTEMTIME* start, SYSTEMTIME* end);
int GetPrecedingWeekRangeOfWeek(int year, int week, SYSTEMTIME* start, SYSTEMTIME* end);

// One calendar month's piece of a time span.
struct TimeRangePiece
{
    SYSTEMTIME begin;
    SYSTEMTIME end;
};

// Appends the span's pieces, one per calendar month: the first from begin,
// the last up to end, the others whole months; a piece ends at 23:59:59 of
// the month's last day and the next begins at 00:00:00 (milliseconds as in
// begin). Nothing is appended when end lies before begin, or when the span
// covers more than one month and either time is impossible.
void SplitTimeRangeByMonth(const SYSTEMTIME* begin, const SYSTEMTIME* end, std::vector<TimeRangePiece>& list);

// "2019-05-05 07:08:09" and "2019-05-05" (the year modulo 10000).
std::string& FormatDateTimeText(std::string& result, const SYSTEMTIME* time);
std::wstring& FormatDateTimeTextW(std::wstring& result, const SYSTEMTIME* time);
std::string& FormatDateText(std::string& result, const SYSTEMTIME* time);
std::wstring& FormatDateTextW(std::wstring& result, const SYSTEMTIME* time);
// FormatDateTimeText of the local time now.
std::string& GetNowText(std::string& result);
std::wstring& GetNowTextW(std::wstring& result);
CAnsiString& FormatDateTimeAnsi(CAnsiString& result, const SYSTEMTIME* time);
CAnsiString& FormatDateAnsi(CAnsiString& result, const SYSTEMTIME* time);
CAnsiString& GetNowAnsi(CAnsiString& result);

namespace CommonUtil {
using ::CompareSystemTime;
using ::CompareSystemTimeFields;
using ::DaysInMonth;
using ::DiffSystemTimeSec;
using ::FormatDateAnsi;
using ::FormatDateText;
using ::FormatDateTextW;
using ::FormatDateTimeAnsi;
using ::FormatDateTimeText;
using ::FormatDateTimeTextW;
using ::GetNowAnsi;
using ::GetNowText;
using ::GetNowTextW;
using ::GetPrecedingWeekRange;
using ::GetPrecedingWeekRangeOfWeek;
using ::GetWeekdayOfWeek;
using ::GetWeekRange;
using ::GetWeekRangeOfWeek;
using ::LocalSystemTimeToTime64;
using ::ParseDateTime;
using ::ParseDateTimeNormalized;
using ::ParseDateTimeNormalizedW;
using ::ParseDateTimeW;
using ::SplitTimeRangeByMonth;
using ::SystemTimeAddDays;
using ::SystemTimeAddDaysNormalized;
using ::SystemTimeAddMonths;
using ::SystemTimeAddMonthsNormalized;
using ::SystemTimeAddSeconds;
using ::Time64ToLocalSystemTime;
using ::TimeRangePiece;
using ::WeekOfYear;
using ::WeekOfYearFrom;
} // namespace CommonUtil
