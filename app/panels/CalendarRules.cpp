#include "CalendarRules.h"

#include "TimeHelpers.h"

namespace calendar {

int WeekdayOf(int year, int month, int day)
{
    static constexpr int kMonthOffset[12] = {0, 3, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5};
    if (month < 1 || month > 12 || year < 1) return 0;
    const int y1 = year - 1;
    const int leapDay = IsLeapYear(year) && month > 2 ? 1 : 0;
    return (y1 / 400 + kMonthOffset[month - 1] + y1 % 7 + y1 / 4 + day - y1 / 100 + leapDay) % 7;
}

int MonthLength(int year, int month)
{
    return month < 1 || month > 12 ? 0 : GetDaysInMonth(year, month);
}

mfcx::Rect CellRect(int row, int column)
{
    const int left = kGridLeft + kCellWidth * column;
    const int top = kGridTop + kCellHeight * row;
    return mfcx::Rect(left, top, left + kCellWidth, top + kCellHeight);
}

int HitDay(int year, int month, mfcx::Point point)
{
    const int length = MonthLength(year, month);
    if (length == 0 || point.x < kGridLeft || point.y < kGridTop) return 0;
    const int row = (point.y - kGridTop) / kCellHeight;
    const int column = (point.x - kGridLeft) / kCellWidth;
    if (column >= kColumns) return 0;
    // Day 1 stands in the column of its weekday; a month that begins on a
    // Sunday begins in the second row.
    int first = WeekdayOf(year, month, 1);
    if (first == 0) first = 7;
    const int day = row * kColumns + column - first + 1;
    // Rows below the month's last day hold no day (the grid always has six).
    return day >= 1 && day <= length ? day : 0;
}

bool CellOfDay(int year, int month, int day, int& row, int& column)
{
    if (day < 1 || day > MonthLength(year, month)) return false;
    int first = WeekdayOf(year, month, 1);
    if (first == 0) first = 7;
    const int index = day - 1 + first;
    row = index / kColumns;
    column = index % kColumns;
    return true;
}

} // namespace calendar
