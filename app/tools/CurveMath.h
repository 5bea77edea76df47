#pragma once

// What every time-axis window shares: the second of the day of a frame time
// stamp, the size of the day, and the reduction of a long series to what a
// window of a given width can show.
//
// The x axis of a curve is one calendar day, seconds 0 to 86400. A frame
// time stamp (pts, microseconds on the recording's clock) lies at
//   second = floor((pts - begin pts) / 1 000 000) + start second of day,
// where the begin pts and the start second come from the recording's file
// information. The result is signed: a frame before the begin pts, or one of
// a recording whose start was moved back a day because it crosses midnight,
// lies left of the axis and is simply not drawn.
//
// Thread: any (pure functions); the drawing helper on the painting thread.

#include "DC.h"

#include <cstdint>
#include <span>
#include <vector>

inline constexpr int kDaySeconds = 86400;

// hour * 3600 + minute * 60 + second of the time.
int StartSecondOfDay(const SYSTEMTIME& time);

// The second of the day of a time stamp, as above, rounded towards minus
// infinity and held to the int range (a damaged time stamp far off the axis
// stays far off it rather than wrapping onto it).
int SecondOfDay(int64_t pts, int64_t beginPts, int startSecond);

// Builds the polyline of a series point by point, keeping at most four
// points per pixel column: the first, the lowest and highest in the order
// they came, and the last. A line through the kept points covers exactly
// the pixels the full line covers, so a day of samples draws in the time of
// a few thousand points. Points may come left to right or right to left;
// each change of x starts a new column.
class CColumnDecimator
{
public:
    void Add(int x, int y);
    // The points so far; the decimator is empty afterwards.
    std::vector<POINT> Take();
    bool IsEmpty() const { return m_points.empty() && m_count == 0; }

private:
    void FlushColumn();
    void Push(int x, int y);

    std::vector<POINT> m_points;
    int m_count = 0; // points in the open column
    int m_x = 0;
    int m_first = 0;
    int m_last = 0;
    int m_min = 0;
    int m_max = 0;
    bool m_minFirst = true; // the lowest came before the highest
};

// A series line: `width` pixels in the colour, smoothed, with round joins,
// so a curve reads as one stroke at any slope. Points that share a column
// (as CColumnDecimator leaves them) are filled as one solid run over their
// span instead, which covers the same pixels in a fraction of the time.
// Nothing for fewer than two points.
void DrawSeriesLine(mfcx::DC& dc, std::span<const POINT> points, COLORREF colour, int width);

// One line of a series as DrawSeriesLine draws it; a line of one point (a
// reading between two seeks) shows as a dot of the stroke's width.
void DrawSeriesRun(mfcx::DC& dc, std::span<const POINT> points, COLORREF colour, int width);

// The current-value dot of a series: an 8 x 8 rounded square around (x, y)
// in the marker colour.
void DrawValueDot(mfcx::DC& dc, int x, int y);
inline constexpr COLORREF kValueDotColour = RGB(0x64, 0x8C, 0xFA);
