/*
 * Calendar arithmetic on SYSTEMTIME through two counts: days since 1970-01-01 from the civil-date
 * formulas, and 100-nanosecond FILETIME ticks since 1601 built on those days. Adding seconds, and
 * any day move that leaves days 1 to 28, converts to ticks and back, which also recomputes the day
 * of week. The Normalized variants therefore end with a zero-second addition. Week helpers count
 * Monday-to-Sunday weeks, with week 1 the one holding 1 January, and clip ranges to the calendar
 * year.
 */
#include "TimeUtil.h"

#include "StringUtil.h"
#include "WinTime.h"

#include <algorithm>
#include <climits>
#include <compare>
#include <ctime>
#include <tuple>

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kTicksPerDay = kSecondsPerDay * kTicksPerSecond;
// 3000-12-31 23:59:59 UTC, the last time value the 64-bit runtime calls take.
constexpr int64_t kLastTime64 = 32'535'244'799;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Months are counted from March, so February's leap day falls at the end of the shifted year;
    // January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Worked: 1970-01-01 shifts to year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra
    // 135080; 4 * 146097 + 135080 = 719468, and subtracting 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// The date `days` after 1970-01-01, its time fields 0 and its day of week set.
SYSTEMTIME CivilFromDays(int64_t days)
{
    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(shifted - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    SYSTEMTIME date = {};
    date.wYear = static_cast<WORD>(static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
    date.wMonth = static_cast<WORD>(month);
    date.wDay = static_cast<WORD>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    // Adding 7 before the final % keeps negative day counts in 0..6: days -1 gives (-1 + 11) % 7 =
    // 3, a Wednesday.
    date.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    return date;
}

int64_t DaysOf(const SYSTEMTIME& time)
{
    return DaysFromCivil(time.wYear, time.wMonth, time.wDay);
}

// The day of week of the date itself, whatever wDayOfWeek says.
int DayOfWeek(const SYSTEMTIME& time)
{
    return CivilFromDays(DaysOf(time)).wDayOfWeek;
}

// What SystemTimeToFileTime accepts.
bool IsValid(const SYSTEMTIME& time)
{
    // wDayOfWeek is not examined, so a stale day of week passes.
    return time.wYear >= 1601 && time.wYear <= 30827 && time.wMonth >= 1 && time.wMonth <= 12 &&
           time.wDay >= 1 && time.wDay <= DaysInMonth(time.wMonth, time.wYear) && time.wHour < 24 &&
           time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

constexpr int64_t kDays1601 = DaysFromCivil(1601, 1, 1);

// FILETIME ticks of the time; 0 for a time FILETIME cannot hold.
int64_t TicksOf(const SYSTEMTIME& time)
{
    // An invalid time reads as tick 0, so arithmetic on it starts from 1601-01-01 00:00:00.
    if (!IsValid(time)) return 0;
    const int64_t seconds =
        (DaysOf(time) - kDays1601) * kSecondsPerDay + time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
    return seconds * kTicksPerSecond + time.wMilliseconds * 10'000;
}

SYSTEMTIME FromTicks(int64_t ticks)
{
    ticks = std::max<int64_t>(ticks, 0);
    // Integer division by the ticks of a day splits whole days from the time of day; CivilFromDays
    // counts from 1970, hence kDays1601 is added back.
    SYSTEMTIME time = CivilFromDays(ticks / kTicksPerDay + kDays1601);
    const int64_t rest = ticks % kTicksPerDay;
    time.wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
    time.wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond) % 60);
    time.wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
    time.wMilliseconds = static_cast<WORD>(rest / 10'000 % 1000);
    return time;
}

void AddSeconds(SYSTEMTIME* out, const SYSTEMTIME* in, int64_t seconds)
{
    *out = FromTicks(TicksOf(*in) + seconds * kTicksPerSecond);
}

// The date with another year, month and day, keeping the time of day and
// setting the day of week.
SYSTEMTIME WithDate(const SYSTEMTIME& time, int year, int month, int day)
{
    SYSTEMTIME date = time;
    date.wYear = static_cast<WORD>(year);
    date.wMonth = static_cast<WORD>(month);
    date.wDay = static_cast<WORD>(day);
    date.wDayOfWeek = static_cast<WORD>(DayOfWeek(date));
    return date;
}

SYSTEMTIME WithTimeOfDay(const SYSTEMTIME& time, int hour, int minute, int second)
{
    SYSTEMTIME moved = time;
    moved.wHour = static_cast<WORD>(hour);
    moved.wMinute = static_cast<WORD>(minute);
    moved.wSecond = static_cast<WORD>(second);
    return moved;
}

SYSTEMTIME MovedByDays(const SYSTEMTIME& time, int days)
{
    SYSTEMTIME moved;
    // GetWeekdayOfWeek reads the result's wDayOfWeek, which the normalized add recomputes.
    SystemTimeAddDaysNormalized(&moved, &time, days);
    return moved;
}

// The Monday of the time's Monday-to-Sunday week.
SYSTEMTIME MondayOf(const SYSTEMTIME& time)
{
    const int dayOfWeek = DayOfWeek(time);
    // Sunday (0) moves back 6 days, and any other day d moves back d - 1, so a Wednesday (3) goes
    // back 2.
    return MovedByDays(time, dayOfWeek == 0 ? -6 : 1 - dayOfWeek);
}

template <typename CharT> bool IsBlank(CharT c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads the numbers as the scan format "%d%*[^0-9]%d..." would: blanks and a
// sign before the first, then digit runs separated by runs of non-digits.
// Digit runs too long for any field are held at a value every check refuses.
template <typename CharT> bool ParseDateTimeOf(const CharT* text, SYSTEMTIME* out)
{
    *out = {};
    if (text == nullptr) return false;
    constexpr int64_t kTooLarge = 1'000'000;
    int64_t numbers[6] = {};
    int count = 0;
    const CharT* p = text;
    while (IsBlank(*p))
        ++p;
    const bool negative = *p == '-';
    // A sign is taken only before the first number; a later '-' is a separator like any other
    // non-digit.
    if (*p == '-' || *p == '+') ++p;
    // At most six numbers are read; digits after the sixth are ignored.
    while (count < 6 && IsAsciiDigit(*p)) {
        int64_t value = 0;
        for (; IsAsciiDigit(*p); ++p)
            value = std::min(value * 10 + (*p - '0'), kTooLarge);
        numbers[count++] = value;
        while (*p != 0 && !IsAsciiDigit(*p))
            ++p;
    }
    if (negative) numbers[0] = -numbers[0];
    const auto [year, month, day, hour, minute, second] = numbers;
    // Fewer than three numbers fail, and missing time fields stay 0, so a text with three numbers
    // gives midnight. The day is tested against 31 only.
    if (count < 3 || year < 1 || year > 65535 || month < 1 || month > 12 || day < 1 || day > 31 ||
        hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    // Years 1 to 98 gain 2000, while 99 and above stay as read: 98 becomes 2098 and 99 stays 99.
    out->wYear = static_cast<WORD>(year < 99 ? year + 2000 : year);
    out->wMonth = static_cast<WORD>(month);
    out->wDay = static_cast<WORD>(day);
    out->wHour = static_cast<WORD>(hour);
    out->wMinute = static_cast<WORD>(minute);
    out->wSecond = static_cast<WORD>(second);
    return true;
}

template <typename String> String& FormatInto(String& result, const SYSTEMTIME* time, bool withTime)
{
    using CharT = typename String::value_type;
    result.clear();
    // Writes the value in as many digits as divisor has, most significant first, with leading
    // zeros: divisor 10 gives "07" for 7 and "23" for 123.
    const auto digits = [&](unsigned value, unsigned divisor) {
        for (; divisor != 0; divisor /= 10)
            result += static_cast<CharT>('0' + value / divisor % 10);
    };
    digits(time->wYear % 10000u, 1000);
    result += static_cast<CharT>('-');
    digits(time->wMonth, 10);
    result += static_cast<CharT>('-');
    digits(time->wDay, 10);
    if (withTime) {
        result += static_cast<CharT>(' ');
        digits(time->wHour, 10);
        result += static_cast<CharT>(':');
        digits(time->wMinute, 10);
        result += static_cast<CharT>(':');
        digits(time->wSecond, 10);
    }
    return result;
}

} // namespace

int CompareSystemTimeFields(const SYSTEMTIME* a, const SYSTEMTIME* b)
{
    const auto fields = [](const SYSTEMTIME* t) {
        return std::tuple(t->wYear, t->wMonth, t->wDay, t->wHour, t->wMinute, t->wSecond);
    };
    // Tuples compare field by field from the year down; milliseconds and wDayOfWeek take no part.
    const auto order = fields(a) <=> fields(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int CompareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b)
{
    // A zero year on either side is decided by the years alone: a zero a gives -1, a zero b with a
    // nonzero a gives 1, and two zero years give -1.
    if (a->wYear == 0 || b->wYear == 0) return b->wYear < a->wYear ? 1 : -1;
    // Whole seconds truncated toward zero, so times less than a second apart compare equal.
    const int diff = DiffSystemTimeSec(a, b);
    return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
}

SYSTEMTIME* SystemTimeAddSeconds(SYSTEMTIME* out, const SYSTEMTIME* in, int seconds)
{
    AddSeconds(out, in, seconds);
    return out;
}

SYSTEMTIME* SystemTimeAddDays(SYSTEMTIME* out, const SYSTEMTIME* in, int days)
{
    const int64_t day = static_cast<int64_t>(in->wDay) + days;
    // Days 1 to 28 exist in every month, so only wDay needs to change; wDayOfWeek is left as it
    // was, and the Normalized variant recomputes it.
    if (days == 0) {
        *out = *in;
    } else if (day >= 1 && day <= 28) {
        *out = *in;
        out->wDay = static_cast<WORD>(day);
    } else {
        AddSeconds(out, in, static_cast<int64_t>(days) * kSecondsPerDay);
    }
    return out;
}

SYSTEMTIME* SystemTimeAddDaysNormalized(SYSTEMTIME* out, const SYSTEMTIME* in, int days)
{
    SystemTimeAddDays(out, in, days);
    return SystemTimeAddSeconds(out, out, 0);
}

int DiffSystemTimeSec(const SYSTEMTIME* a, const SYSTEMTIME* b)
{
    // Dividing the tick difference by the ticks per second truncates toward zero; the clamp keeps
    // differences beyond about 68 years within int range.
    const int64_t seconds = (TicksOf(*a) - TicksOf(*b)) / kTicksPerSecond;
    return static_cast<int>(std::clamp<int64_t>(seconds, INT_MIN, INT_MAX));
}

int DaysInMonth(int month, int year)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    default:
        // Any month number not listed, 2 included, takes February's length; by the Gregorian rule,
        // 1900 gives 28 and 2000 gives 29.
        return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    }
}

SYSTEMTIME* SystemTimeAddMonths(SYSTEMTIME* out, const SYSTEMTIME* in, int years, int months, int days)
{
    // Whole years of the months first; then at most one more year carries.
    int64_t yearStep = static_cast<int64_t>(years) + months / 12;
    int monthStep = months % 12;
    // Example: month 11 plus 3 gives 14, so the year carries and monthStep becomes -9, landing on
    // month 2. Month 1 with months -14 gets yearStep -1 and monthStep -2, reaches -1, steps back
    // another year and lands on month 11.
    if (monthStep >= 0 && in->wMonth + monthStep > 12) {
        ++yearStep;
        monthStep -= 12;
    } else if (monthStep < 0 && in->wMonth + monthStep <= 0) {
        --yearStep;
        monthStep += 12;
    }
    SYSTEMTIME moved = *in;
    moved.wYear = static_cast<WORD>(in->wYear + yearStep);
    moved.wMonth = static_cast<WORD>(in->wMonth + monthStep);
    const int lastDay = DaysInMonth(moved.wMonth, moved.wYear);
    // Only days 29 to 31 can exceed a month, so a 31st moved into a 30-day month becomes the 30th,
    // and one moved into February the 28th or 29th.
    if (moved.wDay >= 29 && moved.wDay > lastDay) moved.wDay = static_cast<WORD>(lastDay);
    return SystemTimeAddDays(out, &moved, days);
}

SYSTEMTIME* SystemTimeAddMonthsNormalized(SYSTEMTIME* out, const SYSTEMTIME* in, int years, int months,
                                          int days)
{
    SystemTimeAddMonths(out, in, years, months, days);
    return SystemTimeAddSeconds(out, out, 0);
}

SYSTEMTIME* Time64ToLocalSystemTime(SYSTEMTIME* out, int64_t time)
{
    *out = {};
    if (time >= 0 && time <= kLastTime64) UnixTimeToSystemTime(time, 0, true, out);
    return out;
}

int64_t LocalSystemTimeToTime64(const SYSTEMTIME* time)
{
    tm local = {};
    local.tm_year = time->wYear - 1900;
    local.tm_mon = time->wMonth - 1;
    local.tm_mday = time->wDay;
    local.tm_hour = time->wHour;
    local.tm_min = time->wMinute;
    local.tm_sec = time->wSecond;
    // mktime reads local time and ignores tm_wday on input; tm_isdst 0 asks for the value as
    // standard time.
    local.tm_wday = time->wDayOfWeek;
    local.tm_isdst = 0;
    const int64_t value = mktime(&local);
    return (value < 0 || value > kLastTime64) ? -1 : value;
}

bool ParseDateTime(const char* text, SYSTEMTIME* out)
{
    return ParseDateTimeOf(text, out);
}

bool ParseDateTimeW(const wchar_t* text, SYSTEMTIME* out)
{
    return ParseDateTimeOf(text, out);
}

bool ParseDateTimeNormalized(const char* text, SYSTEMTIME* out)
{
    // SystemTimeAddSeconds returns out, so the second test always holds; it runs only after a
    // successful parse and recomputes the day of week.
    return ParseDateTime(text, out) && SystemTimeAddSeconds(out, out, 0) != nullptr;
}

bool ParseDateTimeNormalizedW(const wchar_t* text, SYSTEMTIME* out)
{
    return ParseDateTimeW(text, out) && SystemTimeAddSeconds(out, out, 0) != nullptr;
}

int WeekOfYear(const SYSTEMTIME* time)
{
    // jan1 copies the time of day of time, so the difference below is a whole number of days.
    const SYSTEMTIME jan1 = WithDate(*time, time->wYear, 1, 1);
    return WeekOfYearFrom(time, &jan1);
}

int WeekOfYearFrom(const SYSTEMTIME* time, const SYSTEMTIME* jan1)
{
    const int dayOfWeek = DayOfWeek(*jan1);
    // offset counts the days of the first week before 1 January: a Wednesday start gives 2, so the
    // Monday five days later yields (5 + 2) / 7 + 1 = week 2.
    const int offset = dayOfWeek == 0 ? 6 : dayOfWeek - 1;
    return (DiffSystemTimeSec(time, jan1) / static_cast<int>(kSecondsPerDay) + offset) / 7 + 1;
}

int GetWeekdayOfWeek(int year, int week, SYSTEMTIME* out, int weekday)
{
    // Days of weeks before the first always lie in the year before.
    if (week < 1 || week > 54 || year < 1601 || year > 30827) return 0;
    // weekday follows wDayOfWeek, with 0 for Sunday, and 7 wraps to 0. A negative weekday asks for
    // the Sunday ending the week; that Sunday is returned only when the week's Monday lies in the
    // year.
    if (weekday > 0) weekday %= 7;
    const SYSTEMTIME base = MovedByDays(WithDate(SYSTEMTIME{}, year, 1, 1), (week - 1) * 7);
    const int baseDay = base.wDayOfWeek;
    SYSTEMTIME day;
    if (weekday < 0) {
        const SYSTEMTIME monday = MondayOf(base);
        day = monday.wYear == year ? MovedByDays(monday, 6) : monday;
    } else if (baseDay == weekday) {
        day = base;
    } else if (baseDay == 0) {
        // A Sunday base ends its Monday-to-Sunday week, so weekdays 1 to 6 lie before it.
        day = MovedByDays(base, weekday - 7);
    } else if (weekday == 0) {
        // A Sunday asked for from a weekday base is the Sunday that closes that week.
        day = MovedByDays(base, 7 - baseDay);
    } else {
        day = MovedByDays(base, weekday - baseDay);
    }
    if (day.wYear != year) return 0;
    *out = day;
    return 1;
}

int GetWeekRange(const SYSTEMTIME* time, SYSTEMTIME* start, SYSTEMTIME* end)
{
    const SYSTEMTIME t = *time;
    const SYSTEMTIME monday = MondayOf(t);
    const SYSTEMTIME sunday = MovedByDays(monday, 6);
    *start = monday.wYear < t.wYear ? WithDate(t, t.wYear, 1, 1) : monday;
    *end = sunday.wYear > t.wYear ? WithDate(t, t.wYear, 12, 31) : sunday;
    // The Monday and Sunday are clipped to 1 January and 31 December of the time's year; a clipped
    // end keeps the time of day of the input.
    return start->wYear == t.wYear && end->wYear == t.wYear ? 1 : 0;
}

int GetPrecedingWeekRange(const SYSTEMTIME* time, SYSTEMTIME* start, SYSTEMTIME* end)
{
    const SYSTEMTIME t = *time;
    const SYSTEMTIME monday = MondayOf(t);
    // When this week began in the year before, its days in that year form the preceding range,
    // ending 31 December.
    if (monday.wYear < t.wYear) {
        *start = monday;
        *end = WithDate(t, monday.wYear, 12, 31);
        return 1;
    }
    const SYSTEMTIME sunday = MovedByDays(monday, -1);
    // The week before is clipped at 1 January of its Sunday's year; both ends keep the time of day
    // of the input, since MovedByDays copies it.
    const SYSTEMTIME before = MovedByDays(sunday, -6);
    *start = before.wYear < sunday.wYear ? WithDate(t, sunday.wYear, 1, 1) : before;
    *end = sunday;
    return 1;
}

int GetWeekRangeOfWeek(int year, int week, SYSTEMTIME* start, SYSTEMTIME* end)
{
    SYSTEMTIME day;
    // Sunday first, then Monday: in a week cut by a year boundary, one of them lies outside the
    // year.
    if (!GetWeekdayOfWeek(year, week, &day, 0) && !GetWeekdayOfWeek(year, week, &day, 1)) return 0;
    return GetWeekRange(&day, start, end);
}

int GetPrecedingWeekRangeOfWeek(int year, int week, SYSTEMTIME* start, SYSTEMTIME* end)
{
    SYSTEMTIME day;
    if (!GetWeekdayOfWeek(year, week, &day, 1) && !GetWeekdayOfWeek(year, week, &day, 0)) return 0;
    return GetPrecedingWeekRange(&day, start, end);
}

void SplitTimeRangeByMonth(const SYSTEMTIME* begin, const SYSTEMTIME* end, std::vector<TimeRangePiece>& list)
{
    if (CompareSystemTimeFields(end, begin) < 0) return;
    const auto sameMonth = [](const SYSTEMTIME& a, const SYSTEMTIME& b) {
        return a.wYear == b.wYear && a.wMonth == b.wMonth;
    };
    // Validity matters only when months must be crossed, since that path moves days through ticks;
    // a single-month range is appended as given.
    if (!sameMonth(*begin, *end) && (!IsValid(*begin) || !IsValid(*end))) return;
    SYSTEMTIME start = *begin;
    while (!sameMonth(start, *end)) {
        const SYSTEMTIME last =
            WithDate(start, start.wYear, start.wMonth, DaysInMonth(start.wMonth, start.wYear));
        // Each earlier piece ends on its month's last day at 23:59:59, and the next starts the
        // following day at 00:00:00; milliseconds are kept from begin.
        list.push_back({start, WithTimeOfDay(last, 23, 59, 59)});
        start = WithTimeOfDay(MovedByDays(last, 1), 0, 0, 0);
    }
    list.push_back({start, *end});
}

std::string& FormatDateTimeText(std::string& result, const SYSTEMTIME* time)
{
    return FormatInto(result, time, true);
}

std::wstring& FormatDateTimeTextW(std::wstring& result, const SYSTEMTIME* time)
{
    return FormatInto(result, time, true);
}

std::string& FormatDateText(std::string& result, const SYSTEMTIME* time)
{
    return FormatInto(result, time, false);
}

std::wstring& FormatDateTextW(std::wstring& result, const SYSTEMTIME* time)
{
    return FormatInto(result, time, false);
}

std::string& GetNowText(std::string& result)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return FormatDateTimeText(result, &now);
}

std::wstring& GetNowTextW(std::wstring& result)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return FormatDateTimeTextW(result, &now);
}

CAnsiString& FormatDateTimeAnsi(CAnsiString& result, const SYSTEMTIME* time)
{
    std::string text;
    result = FormatDateTimeText(text, time);
    return result;
}

CAnsiString& FormatDateAnsi(CAnsiString& result, const SYSTEMTIME* time)
{
    std::string text;
    result = FormatDateText(text, time);
    return result;
}

CAnsiString& GetNowAnsi(CAnsiString& result)
{
    std::string text;
    result = GetNowText(text);
    return result;
}
