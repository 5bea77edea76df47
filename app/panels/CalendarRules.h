#pragma once

// The month grid's arithmetic: weekdays, month lengths and where each day
// of a month stands in the grid of six rows of seven cells (Sunday first).
// Pure functions over values.
//
// Thread: any.

#include "Geometry.h"

namespace calendar {

inline constexpr int kCellWidth = 22;
inline constexpr int kCellHeight = 20;
inline constexpr int kGridLeft = 8; // the grid's first cell, from the client's left
inline constexpr int kGridTop = 26; // and top (under the weekday header)
inline constexpr int kRows = 6;
inline constexpr int kColumns = 7;

// The day of the week, 0 Sunday .. 6 Saturday; day 0 gives the weekday
// before day 1.
int WeekdayOf(int year, int month, int day);
// 28 to 31; 0 for a month outside 1..12.
int MonthLength(int year, int month);
// The cell of the grid's row and column, in client coordinates.
mfcx::Rect CellRect(int row, int column);
// The day of the month (1..length) drawn in the cell under the client
// point; 0 for a point on no day (outside the grid, before day 1, after the
// last day).
int HitDay(int year, int month, mfcx::Point point);
// The row and column of the day's cell; false for a day outside the month.
bool CellOfDay(int year, int month, int day, int& row, int& column);

} // namespace calendar
