// Runs in Australia/Sydney time: daylight saving is on in January there, so
// a calendar routine that went through local time would move 1 January.

#include "TimeUtil.h"
#include "WinTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// ctest sets the zone too; this keeps the cases meaningful when the program
// is run by hand.
class SydneyTime : public testing::Environment
{
public:
    // Runs once before any test. The last argument to setenv replaces any TZ already set, and
    // tzset makes the C library reload the zone.
    void SetUp() override
    {
        setenv("TZ", "Australia/Sydney", 1);
        tzset();
    }
};

// The registration happens during static initialisation, before main; Google Test takes ownership
// of the environment object.
testing::Environment* const kSydneyTime = testing::AddGlobalTestEnvironment(new SydneyTime);

// Every field is set explicitly; the weekday defaults to 0, so an expected value of 0 there means
// the routine must leave or produce 0.
SYSTEMTIME At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0,
              int dayOfWeek = 0)
{
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    t.wMilliseconds = static_cast<WORD>(ms);
    t.wDayOfWeek = static_cast<WORD>(dayOfWeek);
    return t;
}

// Every field, independent of the formatting under test.
std::string Text(const SYSTEMTIME& t)
{
    // 64 bytes always suffice: eight fields of at most five digits each plus nine separator
    // characters come to 49, plus the terminator.
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

// The parameter is taken by value so that temporaries from At can be passed to a routine that
// needs a pointer.
int64_t ToTime64(SYSTEMTIME t)
{
    return LocalSystemTimeToTime64(&t);
}

// timegm reads the fields as UTC and ignores TZ, so it gives a reference value that does not
// depend on the Sydney setting.
int64_t Utc(int year, int month, int day, int hour)
{
    tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return timegm(&t);
}

} // namespace

TEST(TimeUtil, ParseDateTimeReadsNumbersBetweenAnySeparators)
{
    struct Case
    {
        const char* text;
        bool ok;
        SYSTEMTIME expected;
    };
    // Two-digit years shift by the cases shown: "19" and "98" become 2019 and 2098, while "99"
    // stays year 99. Fields after the seconds are ignored, and an impossible day such as 30
    // February still parses.
    const Case cases[] = {
        {"2019-05-06 12:30:45", true, At(2019, 5, 6, 12, 30, 45)},
        {"2019/5/6", true, At(2019, 5, 6)},
        {"19.5.6", true, At(2019, 5, 6)},
        {"98-1-1", true, At(2098, 1, 1)},
        {"99-5-6", true, At(99, 5, 6)},
        {"  +2019-05-06T07", true, At(2019, 5, 6, 7)},
        {"2019-05-06 12:30:45.999 and 7 more", true, At(2019, 5, 6, 12, 30, 45)},
        {"2019-02-30", true, At(2019, 2, 30)},
        {"65535-1-1", true, At(65535, 1, 1)},
        {"2019-13-01", false, {}},
        {"2019-05", false, {}},
        {"20190506", false, {}},
        {"REC_2019_05_06", false, {}},
        {"-2019-05-06", false, {}},
        {"0-1-1", false, {}},
        {"65536-1-1", false, {}},
        {"99999999999999999999-1-1", false, {}},
        {"2019-05-32", false, {}},
        {"2019-05-06 24:00", false, {}},
        {"2019-05-06 23:60", false, {}},
        {"2019-05-06 23:59:60", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // The output starts as all ones, so a failed parse must zero every field to match the
        // empty expectation, and a successful one must clear the milliseconds and the weekday.
        SYSTEMTIME narrow = At(1, 1, 1, 1, 1, 1, 1, 1);
        EXPECT_EQ(ParseDateTime(c.text, &narrow), c.ok) << c.text;
        EXPECT_EQ(Text(narrow), Text(c.expected)) << c.text;

        const std::string text = c.text;
        SYSTEMTIME wide;
        // Widening each byte gives the same text to the wide parser, which must agree on both the
        // result and the fields.
        EXPECT_EQ(ParseDateTimeW(std::wstring(text.begin(), text.end()).c_str(), &wide), c.ok) << c.text;
        EXPECT_EQ(Text(wide), Text(c.expected)) << c.text;
    }
    SYSTEMTIME none;
    EXPECT_FALSE(ParseDateTime(nullptr, &none));
}

TEST(TimeUtil, NormalizedParsingTurnsImpossibleDatesInto1601)
{
    SYSTEMTIME t;
    // An impossible date still succeeds here but comes back as 1601-01-01, with weekday 1. A real
    // date gets its weekday filled in: 29 February 2020 gives 6.
    EXPECT_TRUE(ParseDateTimeNormalized("2019-02-30", &t));
    EXPECT_EQ(Text(t), Text(At(1601, 1, 1, 0, 0, 0, 0, 1)));
    EXPECT_TRUE(ParseDateTimeNormalizedW(L"2020-02-29 10:11:12", &t));
    EXPECT_EQ(Text(t), Text(At(2020, 2, 29, 10, 11, 12, 0, 6)));
    EXPECT_FALSE(ParseDateTimeNormalized("2019-02", &t));
}

TEST(TimeUtil, AddingSecondsAndDaysAcrossMonthYearAndLeapDay)
{
    struct Case
    {
        SYSTEMTIME in;
        int seconds;
        SYSTEMTIME expected;
    };
    // The weekday is always recomputed. INT_MAX seconds is 24855 days plus 11647 s (3:14:07), and
    // from 2000 that lands on 19 January 2068. A time before 1601-01-01 00:00:00 stops at that
    // instant instead of going earlier.
    const Case seconds[] = {
        {At(2019, 12, 31, 23, 59, 59, 500), 1, At(2020, 1, 1, 0, 0, 0, 500, 3)},
        {At(2020, 3, 1), -1, At(2020, 2, 29, 23, 59, 59, 0, 6)},
        {At(2019, 3, 1), -1, At(2019, 2, 28, 23, 59, 59, 0, 4)},
        {At(2019, 2, 30), 10, At(1601, 1, 1, 0, 0, 10, 0, 1)}, // impossible: from 1601
        {At(1601, 1, 1, 0, 0, 5), -10, At(1601, 1, 1, 0, 0, 0, 0, 1)},
        {At(2000, 1, 1), INT_MAX, At(2068, 1, 19, 3, 14, 7, 0, 4)},
    };
    for (const Case& c : seconds) {
        SYSTEMTIME out;
        // The routine returns its output pointer.
        EXPECT_EQ(SystemTimeAddSeconds(&out, &c.in, c.seconds), &out);
        EXPECT_EQ(Text(out), Text(c.expected)) << Text(c.in) << " + " << c.seconds << " s";
    }

    // In this table c.seconds holds a day count. The expectations fix when the weekday is
    // recomputed: only the same-month move from the 10th keeps the given 0.
    const Case days[] = {
        {At(2019, 3, 10, 8, 0, 0, 0, 0), 5, At(2019, 3, 15, 8, 0, 0, 0, 0)}, // only the day: stale weekday
        {At(2019, 3, 10, 8, 0, 0, 0, 0), 25, At(2019, 4, 4, 8, 0, 0, 0, 4)},
        {At(2020, 2, 28), 1, At(2020, 2, 29, 0, 0, 0, 0, 6)},
        {At(2019, 2, 28), 1, At(2019, 3, 1, 0, 0, 0, 0, 5)},
        {At(2019, 3, 5), -10, At(2019, 2, 23, 0, 0, 0, 0, 6)},
        {At(2019, 12, 25), 7, At(2020, 1, 1, 0, 0, 0, 0, 3)},
        {At(2019, 3, 10, 1, 2, 3, 4, 6), 0, At(2019, 3, 10, 1, 2, 3, 4, 6)},
    };
    for (const Case& c : days) {
        SYSTEMTIME out;
        SystemTimeAddDays(&out, &c.in, c.seconds);
        EXPECT_EQ(Text(out), Text(c.expected)) << Text(c.in) << " + " << c.seconds << " days";
    }
    SYSTEMTIME t = At(2019, 3, 10);
    // Input and output may be the same object, and the normalized variant fills in weekday 5 for
    // Friday 15 March.
    SystemTimeAddDaysNormalized(&t, &t, 5);
    EXPECT_EQ(Text(t), Text(At(2019, 3, 15, 0, 0, 0, 0, 5)));
    // One million days is about 2738 years, so 2019 becomes 4757; that is 86.4 billion seconds,
    // far beyond an int.
    SystemTimeAddDays(&t, &t, 1'000'000); // far beyond the int range of seconds
    EXPECT_EQ(t.wYear, 4757);
}

TEST(TimeUtil, AddingMonthsHoldsTheDayToTheMonth)
{
    struct Case
    {
        SYSTEMTIME in;
        int years;
        int months;
        int days;
        SYSTEMTIME expected;
    };
    // The day is clamped to the length of the target month: 31 January plus one month gives 28 or
    // 29 February. Days are added after the months: 30 November 2019 plus 3 months is clamped to
    // 29 February 2020, and one more day gives 1 March.
    const Case cases[] = {
        {At(2019, 1, 31), 0, 1, 0, At(2019, 2, 28)},
        {At(2020, 1, 31), 0, 1, 0, At(2020, 2, 29)},
        {At(2020, 1, 15), 0, -1, 0, At(2019, 12, 15)},
        {At(2019, 1, 31), 0, 14, 0, At(2020, 3, 31)},
        {At(2020, 2, 29), 1, 0, 0, At(2021, 2, 28)},
        {At(2020, 1, 15), 0, -13, 0, At(2018, 12, 15)},
        {At(2019, 12, 31), 0, -24, 0, At(2017, 12, 31)},
        {At(2019, 11, 30, 6), 0, 3, 1, At(2020, 3, 1, 6, 0, 0, 0, 0)},
        {At(2019, 5, 20), 0, 12, 3, At(2020, 5, 23)},
    };
    for (const Case& c : cases) {
        SYSTEMTIME out;
        SystemTimeAddMonths(&out, &c.in, c.years, c.months, c.days);
        EXPECT_EQ(Text(out), Text(c.expected)) << Text(c.in) << " " << c.years << "y " << c.months << "m";
    }
    SYSTEMTIME t = At(2019, 1, 31);
    SystemTimeAddMonthsNormalized(&t, &t, 0, 1, 0);
    // The normalized form also sets the weekday: 28 February 2019 is a Thursday, weekday 4.
    EXPECT_EQ(Text(t), Text(At(2019, 2, 28, 0, 0, 0, 0, 4)));

    EXPECT_EQ(DaysInMonth(2, 1900), 28);
    EXPECT_EQ(DaysInMonth(2, 2000), 29);
    EXPECT_EQ(DaysInMonth(2, 2024), 29);
    EXPECT_EQ(DaysInMonth(2, 2023), 28);
    EXPECT_EQ(DaysInMonth(4, 2023), 30);
    EXPECT_EQ(DaysInMonth(12, 2023), 31);
    EXPECT_EQ(DaysInMonth(13, 2024), 29);
}

TEST(TimeUtil, DifferencesAndComparisons)
{
    struct Case
    {
        SYSTEMTIME a;
        SYSTEMTIME b;
        int diff;
        int compare;
    };
    // Results are whole seconds, with milliseconds ignored, so 1.5 s gives 1 and -1.5 s gives -1.
    // The leap day makes 1 March minus 28 February two days in 2020 and one day in 2019. 400 years
    // of seconds overflow an int, so the result is clamped.
    const Case cases[] = {
        {At(2020, 3, 1), At(2020, 2, 28), 172800, 1},
        {At(2019, 3, 1), At(2019, 2, 28), 86400, 1},
        {At(2020, 1, 1), At(2019, 12, 31, 23, 59, 59), 1, 1},
        {At(2019, 1, 1, 0, 0, 1, 500), At(2019, 1, 1), 1, 1},
        {At(2019, 1, 1), At(2019, 1, 1, 0, 0, 1, 500), -1, -1},
        {At(2019, 1, 1, 0, 0, 0, 999), At(2019, 1, 1), 0, 0}, // milliseconds do not count
        {At(1700, 1, 1), At(2100, 1, 1), INT_MIN, -1},        // held to the int range
        {At(2100, 1, 1), At(1700, 1, 1), INT_MAX, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiffSystemTimeSec(&c.a, &c.b), c.diff) << Text(c.a) << " - " << Text(c.b);
        EXPECT_EQ(CompareSystemTime(&c.a, &c.b), c.compare) << Text(c.a) << " <> " << Text(c.b);
    }
    const SYSTEMTIME zero = {};
    const SYSTEMTIME some = At(2019, 1, 1);
    // An all-zero time compares as earlier than any time, including itself.
    EXPECT_EQ(CompareSystemTime(&zero, &zero), -1);
    EXPECT_EQ(CompareSystemTime(&zero, &some), -1);
    EXPECT_EQ(CompareSystemTime(&some, &zero), 1);

    const SYSTEMTIME a = At(2019, 5, 6, 7, 8, 9, 100, 3);
    const SYSTEMTIME b = At(2019, 5, 6, 7, 8, 9, 900, 5);
    const SYSTEMTIME later = At(2019, 5, 6, 7, 8, 10);
    // The field comparison ignores milliseconds and weekday, so 100 ms and 900 ms compare equal.
    EXPECT_EQ(CompareSystemTimeFields(&a, &b), 0);
    EXPECT_EQ(CompareSystemTimeFields(&a, &later), -1);
    EXPECT_EQ(CompareSystemTimeFields(&later, &a), 1);
}

TEST(TimeUtil, Time64ValuesReadLocalFieldsAsStandardTime)
{
    // Sydney: +10 in June, +11 (daylight saving) in January.
    EXPECT_EQ(ToTime64(At(2019, 6, 15, 12)), Utc(2019, 6, 15, 2));
    EXPECT_EQ(ToTime64(At(2019, 1, 15, 12)), Utc(2019, 1, 15, 2));
    // Local midnight on 31 December 1969 falls before the epoch, and year 3001 is also out of
    // range; both give -1.
    EXPECT_EQ(ToTime64(At(1969, 12, 31)), -1);
    EXPECT_EQ(ToTime64(At(3001, 1, 2)), -1);

    SYSTEMTIME t;
    Time64ToLocalSystemTime(&t, Utc(2019, 1, 15, 1));
    // The reverse direction applies daylight saving: 01:00 UTC plus 11 hours is 12:00, and the
    // weekday comes out as 2.
    EXPECT_EQ(Text(t), Text(At(2019, 1, 15, 12, 0, 0, 0, 2)));
    Time64ToLocalSystemTime(&t, 0);
    // Zero becomes 10:00 on 1 January 1970, with weekday 4.
    EXPECT_EQ(Text(t), Text(At(1970, 1, 1, 10, 0, 0, 0, 4)));
    Time64ToLocalSystemTime(&t, -1);
    // Negative values and this large value both produce an all-zero time.
    EXPECT_EQ(Text(t), Text(SYSTEMTIME{}));
    Time64ToLocalSystemTime(&t, 32'535'244'800);
    EXPECT_EQ(Text(t), Text(SYSTEMTIME{}));
}

TEST(TimeUtil, WeekNumbersStartOnMondayWithTheWeekOfFirstJanuary)
{
    struct Case
    {
        SYSTEMTIME time;
        int week;
    };
    // Weeks start on Monday, and week 1 is the one holding 1 January. In 2016, 1 January is a
    // Friday, so week 2 starts on 4 January; 29 February is day 60 of the year, (60 - 4) / 7 = 8,
    // which gives week 10.
    const Case cases[] = {
        {At(2019, 1, 1), 1},
        {At(2017, 1, 1, 12), 1},     // a Sunday: week 1 has one day
        {At(2017, 1, 2, 23, 30), 2}, // late on the first Monday, in summer time
        {At(2019, 12, 31, 23, 59, 59), 53},
        {At(2017, 12, 31), 53},
        {At(2016, 2, 29), 10},
        {At(2019, 1, 6, 0, 0, 0, 0, 3), 1}, // a wrong weekday given is not trusted
        {At(2019, 1, 7), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeekOfYear(&c.time), c.week) << Text(c.time);
    }
    const SYSTEMTIME t = At(2017, 1, 9, 23, 30);
    const SYSTEMTIME jan1 = At(2017, 1, 1, 23, 30);
    // Counted from the given 1 January 2017, a Sunday, the weeks start 1, 2 and 9 January, so 9
    // January is in week 3.
    EXPECT_EQ(WeekOfYearFrom(&t, &jan1), 3);
}

TEST(TimeUtil, WeekdayOfWeekStaysInTheYear)
{
    struct Case
    {
        int year;
        int week;
        int weekday;
        SYSTEMTIME expected; // year 0: no such day in the year
    };
    // Both 0 and 7 mean the Sunday at the end of the Monday-based week, and larger weekdays wrap
    // modulo 7, so 13 gives Saturday. A day that falls outside the year, or a week number outside
    // it, gives 0.
    const Case cases[] = {
        {2019, 1, 0, At(2019, 1, 6, 0, 0, 0, 0, 0)},
        {2019, 1, 1, {}}, // 31 December 2018
        {2019, 1, 2, At(2019, 1, 1, 0, 0, 0, 0, 2)},
        {2019, 2, 1, At(2019, 1, 7, 0, 0, 0, 0, 1)},
        {2019, 2, 7, At(2019, 1, 13, 0, 0, 0, 0, 0)},
        {2019, 2, 13, At(2019, 1, 12, 0, 0, 0, 0, 6)}, // weekdays above 7 wrap
        {2019, 53, 1, At(2019, 12, 30, 0, 0, 0, 0, 1)},
        {2019, 53, 0, {}}, // 5 January 2020
        {2019, 55, 1, {}},
        {2019, 0, 3, {}},
        {2019, 1, -1, {}}, // its Monday lies in 2018
        {2019, 2, -1, At(2019, 1, 13, 0, 0, 0, 0, 0)},
        {2017, 1, 3, {}}, // 1 January 2017 is a Sunday: its week began in 2016
        {2017, 2, 3, At(2017, 1, 4, 0, 0, 0, 0, 3)},
        {2017, 2, 0, At(2017, 1, 8, 0, 0, 0, 0, 0)},
        {2020, 9, 6, At(2020, 2, 29, 0, 0, 0, 0, 6)},
    };
    for (const Case& c : cases) {
        SYSTEMTIME out = At(1, 1, 1);
        const int found = GetWeekdayOfWeek(c.year, c.week, &out, c.weekday);
        // An expected year of 0 marks the cases where no day is found; out is checked only when a
        // day is found.
        EXPECT_EQ(found, c.expected.wYear != 0 ? 1 : 0) << c.year << " w" << c.week << " d" << c.weekday;
        if (found) {
            EXPECT_EQ(Text(out), Text(c.expected)) << c.year << " w" << c.week << " d" << c.weekday;
        }
    }
}

TEST(TimeUtil, WeekRangesAreCutAtTheYearsEdges)
{
    struct Case
    {
        SYSTEMTIME time;
        int result;
        SYSTEMTIME start;
        SYSTEMTIME end;
        SYSTEMTIME precedingStart;
        SYSTEMTIME precedingEnd;
    };
    // A range runs Monday to Sunday, cut at the year's edges, and keeps the time of day of its
    // input with the weekday filled in. For 3 January 2019 the previous week is only 31 December
    // 2018, the part of that week inside 2018.
    const Case cases[] = {
        {At(2019, 5, 8, 13, 14, 15), 1, At(2019, 5, 6, 13, 14, 15, 0, 1), At(2019, 5, 12, 13, 14, 15, 0, 0),
         At(2019, 4, 29, 13, 14, 15, 0, 1), At(2019, 5, 5, 13, 14, 15, 0, 0)},
        {At(2019, 1, 3, 9), 1, At(2019, 1, 1, 9, 0, 0, 0, 2), At(2019, 1, 6, 9, 0, 0, 0, 0),
         At(2018, 12, 31, 9, 0, 0, 0, 1), At(2018, 12, 31, 9, 0, 0, 0, 1)},
        {At(2019, 1, 9), 1, At(2019, 1, 7, 0, 0, 0, 0, 1), At(2019, 1, 13, 0, 0, 0, 0, 0),
         At(2019, 1, 1, 0, 0, 0, 0, 2), At(2019, 1, 6, 0, 0, 0, 0, 0)},
        {At(2019, 12, 31), 1, At(2019, 12, 30, 0, 0, 0, 0, 1), At(2019, 12, 31, 0, 0, 0, 0, 2),
         At(2019, 12, 23, 0, 0, 0, 0, 1), At(2019, 12, 29, 0, 0, 0, 0, 0)},
        {At(2020, 3, 1), 1, At(2020, 2, 24, 0, 0, 0, 0, 1), At(2020, 3, 1, 0, 0, 0, 0, 0),
         At(2020, 2, 17, 0, 0, 0, 0, 1), At(2020, 2, 23, 0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SYSTEMTIME start;
        SYSTEMTIME end;
        EXPECT_EQ(GetWeekRange(&c.time, &start, &end), c.result) << Text(c.time);
        EXPECT_EQ(Text(start), Text(c.start)) << Text(c.time);
        EXPECT_EQ(Text(end), Text(c.end)) << Text(c.time);
        EXPECT_EQ(GetPrecedingWeekRange(&c.time, &start, &end), 1);
        EXPECT_EQ(Text(start), Text(c.precedingStart)) << Text(c.time);
        EXPECT_EQ(Text(end), Text(c.precedingEnd)) << Text(c.time);
    }

    SYSTEMTIME start;
    SYSTEMTIME end;
    EXPECT_EQ(GetWeekRangeOfWeek(2019, 1, &start, &end), 1);
    EXPECT_EQ(Text(start) + " " + Text(end),
              Text(At(2019, 1, 1, 0, 0, 0, 0, 2)) + " " + Text(At(2019, 1, 6)));
    EXPECT_EQ(GetWeekRangeOfWeek(2019, 53, &start, &end), 1);
    EXPECT_EQ(Text(start) + " " + Text(end),
              Text(At(2019, 12, 30, 0, 0, 0, 0, 1)) + " " + Text(At(2019, 12, 31, 0, 0, 0, 0, 2)));
    // 2019 has 53 weeks, so week 54 and, below, the week before week 55 do not exist.
    EXPECT_EQ(GetWeekRangeOfWeek(2019, 54, &start, &end), 0);

    EXPECT_EQ(GetPrecedingWeekRangeOfWeek(2019, 2, &start, &end), 1);
    EXPECT_EQ(Text(start) + " " + Text(end),
              Text(At(2019, 1, 1, 0, 0, 0, 0, 2)) + " " + Text(At(2019, 1, 6)));
    EXPECT_EQ(GetPrecedingWeekRangeOfWeek(2019, 1, &start, &end), 1);
    EXPECT_EQ(Text(start) + " " + Text(end),
              Text(At(2018, 12, 31, 0, 0, 0, 0, 1)) + " " + Text(At(2018, 12, 31, 0, 0, 0, 0, 1)));
    EXPECT_EQ(GetPrecedingWeekRangeOfWeek(2019, 55, &start, &end), 0);
}

TEST(TimeUtil, SplittingASpanByMonth)
{
    struct Case
    {
        SYSTEMTIME begin;
        SYSTEMTIME end;
        std::vector<std::pair<SYSTEMTIME, SYSTEMTIME>> pieces;
    };
    // Each piece ends at 23:59:59 and the next one starts at 00:00:00, both keeping the
    // milliseconds of begin (250 here). An end before begin or an impossible date adds nothing.
    const Case cases[] = {
        {At(2019, 1, 30, 10),
         At(2019, 3, 2, 8),
         {{At(2019, 1, 30, 10), At(2019, 1, 31, 23, 59, 59, 0, 4)},
          {At(2019, 2, 1, 0, 0, 0, 0, 5), At(2019, 2, 28, 23, 59, 59, 0, 4)},
          {At(2019, 3, 1, 0, 0, 0, 0, 5), At(2019, 3, 2, 8)}}},
        {At(2020, 1, 30, 10),
         At(2020, 3, 2, 8),
         {{At(2020, 1, 30, 10), At(2020, 1, 31, 23, 59, 59, 0, 5)},
          {At(2020, 2, 1, 0, 0, 0, 0, 6), At(2020, 2, 29, 23, 59, 59, 0, 6)},
          {At(2020, 3, 1, 0, 0, 0, 0, 0), At(2020, 3, 2, 8)}}},
        {At(2019, 12, 15, 12, 0, 0, 250),
         At(2020, 1, 10),
         {{At(2019, 12, 15, 12, 0, 0, 250), At(2019, 12, 31, 23, 59, 59, 250, 2)},
          {At(2020, 1, 1, 0, 0, 0, 250, 3), At(2020, 1, 10)}}},
        {At(2019, 5, 1), At(2019, 5, 31, 23), {{At(2019, 5, 1), At(2019, 5, 31, 23)}}},
        {At(2019, 5, 3), At(2019, 5, 2), {}}, // end before begin
        {At(2019, 5, 3), At(2019, 4, 20), {}},
        {At(2019, 13, 1), At(2020, 14, 1), {}}, // impossible months
        {At(2019, 2, 30), At(2019, 4, 1), {}},
    };
    for (const Case& c : cases) {
        // The list starts with one entry so that the test proves the split appends pieces and
        // never clears the list.
        std::vector<TimeRangePiece> list(1, TimeRangePiece{At(1, 1, 1), At(1, 1, 1)});
        SplitTimeRangeByMonth(&c.begin, &c.end, list);
        ASSERT_EQ(list.size(), c.pieces.size() + 1) << Text(c.begin) << " .. " << Text(c.end);
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(Text(list[i + 1].begin), Text(c.pieces[i].first)) << i;
            EXPECT_EQ(Text(list[i + 1].end), Text(c.pieces[i].second)) << i;
        }
    }
}

TEST(TimeUtil, FixedTexts)
{
    struct Case
    {
        SYSTEMTIME time;
        const char* dateTime;
        const char* date;
    };
    // Milliseconds are dropped, and year 99 is padded to 0099.
    const Case cases[] = {
        {At(2019, 5, 5, 7, 8, 9), "2019-05-05 07:08:09", "2019-05-05"},
        {At(2020, 2, 29, 23, 59, 59, 999), "2020-02-29 23:59:59", "2020-02-29"},
        {At(99, 12, 1), "0099-12-01 00:00:00", "0099-12-01"},
        {At(12345, 1, 2, 3, 4, 5), "2345-01-02 03:04:05", "2345-01-02"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(FormatDateTimeText(text, &c.time), c.dateTime);
        EXPECT_EQ(FormatDateText(text, &c.time), c.date);
        const std::string dateTime = c.dateTime;
        const std::string date = c.date;
        std::wstring wide;
        EXPECT_EQ(FormatDateTimeTextW(wide, &c.time), std::wstring(dateTime.begin(), dateTime.end()));
        EXPECT_EQ(FormatDateTextW(wide, &c.time), std::wstring(date.begin(), date.end()));
        CAnsiString ansi;
        EXPECT_EQ(FormatDateTimeAnsi(ansi, &c.time), c.dateTime);
        EXPECT_EQ(FormatDateAnsi(ansi, &c.time), c.date);
    }

    SYSTEMTIME before;
    // The time is taken before the now-texts, so the difference below cannot be negative.
    GetLocalTime(&before);
    std::string now;
    GetNowText(now);
    std::wstring wideNow;
    GetNowTextW(wideNow);
    CAnsiString ansiNow;
    GetNowAnsi(ansiNow);
    SYSTEMTIME parsed;
    ASSERT_TRUE(ParseDateTime(now.c_str(), &parsed));
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(wideNow.size(), 19u);
    EXPECT_EQ(ansiNow.GetLength(), 19);
    const int seconds = DiffSystemTimeSec(&parsed, &before);
    // Up to two seconds covers a change of second between GetLocalTime and the text calls, since
    // the parsed text has no milliseconds.
    EXPECT_TRUE(seconds >= 0 && seconds <= 2) << now;
}
