/*
 * Implements the day axis. A table holds twelve zoom levels, each with a span, a count of major
 * ticks and a count of minor divisions. SetRange, ApplyLevel (reached through ZoomIn and ZoomOut)
 * and Scroll each work out a new [begin, end] that fits inside the day, then pass it to Store.
 * XToTime and CursorToX map between seconds and the axis rectangle. Draw records that rectangle,
 * so the mapping follows the last drawn band until SetAxisRect replaces it. Draw places labels in
 * m_labels first and only then draws them, which lets it drop labels that collide with each other.
 */
#include "DrawTimeScale.h"

#include "CurveMath.h"
#include "GdiHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

// Below five minutes, for short groups (a group of ten seconds fills its
// axis), the ticks fall on whole seconds.
constexpr CDrawTimeScale::Level kLevels[CDrawTimeScale::kLevelCount] = {
    {10, 5, 2, "10S"},    {30, 6, 5, "30S"},     {60, 6, 5, "1M"},      {120, 6, 4, "2M"},
    {300, 5, 6, "5M"},    {600, 10, 6, "10M"},   {1800, 10, 6, "30M"},  {3600, 10, 6, "1H"},
    {10800, 9, 10, "3H"}, {21600, 6, 6, "6H"},   {43200, 12, 6, "12H"}, {86400, 12, 2, "24H"},
};

constexpr COLORREF kAxisColour = RGB(0x7B, 0x7B, 0x7B);
constexpr COLORREF kLabelColour = RGB(0x40, 0x40, 0x40);
constexpr double kEpsilon = 0.000001;
constexpr int kLabelGap = 6; // pixels between two labels

} // namespace

const CDrawTimeScale::Level& CDrawTimeScale::LevelAt(int level)
{
    return kLevels[std::clamp(level, 0, kLevelCount - 1)];
}

int CDrawTimeScale::LevelForSpan(double span)
{
    // Steps to coarser levels until one's span covers the request, so a span of 700 passes 600
    // ("10M") and gets level 6 ("30M", 1800). Any span above 86400 stops at the last level.
    int level = 0;
    while (level < kLevelCount - 1 && span > kLevels[level].span) ++level;
    return level;
}

void CDrawTimeScale::Store(double begin, double end)
{
    m_begin = begin;
    m_end = end;
}

void CDrawTimeScale::SetRange(double begin, double end)
{
    if (!(begin >= 0 && begin < end && end <= kDaySeconds)) return;
    m_level = LevelForSpan(end - begin);
    const double span = LevelAt(m_level).span;
    // The range keeps the level's full span. Asking for 80000 to 82000 picks "3H" (10800), which
    // would pass 86400, so the range shifts back to 75600 to 86400.
    if (begin + span > kDaySeconds) {
        Store(kDaySeconds - span, kDaySeconds);
    } else {
        Store(begin, begin + span);
    }
}

void CDrawTimeScale::ZoomIn()
{
    if (m_level - 1 >= 0) ApplyLevel(m_level - 1);
}

void CDrawTimeScale::ZoomOut()
{
    if (m_level + 1 < kLevelCount) ApplyLevel(m_level + 1);
}

void CDrawTimeScale::ApplyLevel(int level)
{
    m_level = std::clamp(level, 0, kLevelCount - 1);
    const double span = LevelAt(m_level).span;
    const double half = span / 2;
    const double cursor = m_cursor;
    double begin = 0;
    double end = 0;
    // With the cursor on screen, zooming keeps it in the middle. Zooming to "30M" with the cursor
    // at 1000 gives 100 to 1900. With the cursor at 500, half a span (900) would start before 0,
    // so the range becomes 0 to 1800.
    if (cursor >= m_begin && cursor <= m_end) {
        if (cursor < half) {
            begin = 0;
            end = span;
        } else {
            begin = cursor - half;
            end = cursor + half;
            if (end > kDaySeconds) {
                begin = kDaySeconds - span;
                end = kDaySeconds;
            }
        }
    } else {
        // With the cursor off screen, the new span is centred on the middle of the old range and
        // pushed back inside the day at either end.
        const double mid = (m_begin + m_end) / 2;
        begin = mid - half;
        end = mid + half;
        if (end > kDaySeconds) {
            begin = kDaySeconds - span;
            end = kDaySeconds;
        } else if (begin < 0) {
            begin = 0;
            end = span;
        }
    }
    Store(begin, end);
}

void CDrawTimeScale::Scroll(int delta)
{
    const double width = m_end - m_begin;
    double begin = m_begin + delta;
    double end = m_end + delta;
    // The epsilon also snaps a begin left a hair above 0 by double arithmetic to exactly 0. Either
    // way the width is kept by moving the other end with it.
    if (begin < kEpsilon) {
        begin = 0;
        end = width;
    } else if (end > kDaySeconds) {
        begin = kDaySeconds - width;
        end = kDaySeconds;
    }
    // The range is stored only when it actually moves, so a scroll against either end of the day
    // leaves it as it was.
    if (std::abs(begin - m_begin) > kEpsilon || std::abs(end - m_end) > kEpsilon) Store(begin, end);
}

void CDrawTimeScale::ScrollToEnd(int second)
{
    // The delta is truncated toward zero. With the end at 3600 and the second at 4000 the range
    // moves 400 seconds on, still bounded by Scroll.
    Scroll(static_cast<int>(second - m_end));
}

double CDrawTimeScale::XToTime(int x) const
{
    if (m_axis.IsEmpty()) return 0;
    // The mapping is linear: for a range of 0 to 3600 on an axis from x 100 that is 360 pixels
    // wide, x 190 gives 900.
    return m_begin + (m_end - m_begin) / m_axis.Width() * (x - m_axis.left);
}

void CDrawTimeScale::SetCurrentFromPoint(POINT point)
{
    m_cursor = static_cast<int>(XToTime(point.x));
}

int CDrawTimeScale::CursorToX() const
{
    if (m_begin > m_end || m_axis.IsEmpty() || m_end == m_begin) return 0;
    // This is the inverse of XToTime, also truncated. Cursor 900 in the example range gives x 190.
    return static_cast<int>((m_cursor - m_begin) / (m_end - m_begin) * m_axis.Width() + m_axis.left);
}

double CDrawTimeScale::GetSpanRatio() const
{
    return static_cast<double>(LevelAt(m_level).span) / kDaySeconds;
}

QString CDrawTimeScale::GetLevelLabel() const
{
    return QString::fromLatin1(LevelAt(m_level).label);
}

QString CDrawTimeScale::FormatCursor() const
{
    // The cursor is shown without rounding, so 3725 reads "01:02:05".
    const int s = m_cursor;
    return QString::asprintf("%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
}

QString FormatAxisLabel(double second, bool withSeconds)
{
    // Rounds to the nearest second before splitting. Without seconds the minutes are truncated, so
    // 89.6 gives 90 and reads "00:01".
    const int s = static_cast<int>(second + 0.5);
    if (withSeconds) return QString::asprintf("%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
    return QString::asprintf("%02d:%02d", s / 3600, s % 3600 / 60);
}

void CDrawTimeScale::Draw(mfcx::DC& dc, const RECT& band, const mfcx::Rect& keepClear)
{
    const mfcx::Rect r(band.left, band.top, band.right - 1, band.bottom);
    // The labels are cleared first, so an empty band leaves none from an earlier draw.
    m_labels.clear();
    if (r.IsEmpty()) return;
    // Storing the rectangle here makes XToTime and CursorToX follow what was last drawn.
    m_axis = r;
    const int left = r.left;
    const int right = r.right;
    const int bottom = r.bottom;
    // Labels rise 8 pixels above the band. Their bottom edge sits at the top of the 10-pixel major
    // ticks, because they are drawn bottom-aligned.
    const int labelTop = band.top - 8;
    const int labelBottom = bottom - 10;

    dc.SaveDC();
    dc.SelectPen(mfcx::Pen{kAxisColour, 1, mfcx::PenStyle::Solid});
    dc.SelectFont(CreateUiFont(14, 400));
    dc.SetTextColor(kLabelColour);
    dc.SetBkMode(mfcx::BkMode::Transparent);
    const auto line = [&dc](double x, int y0, int y1) {
        const int xi = static_cast<int>(x);
        dc.MoveTo(xi, y0);
        dc.LineTo(xi, y1);
    };
    const auto labelAt = [&](const QString& text, int from) {
        return Label{text, mfcx::Rect(from, labelTop, from + dc.GetTextExtent(text).cx, labelBottom)};
    };
    // Labels of the major ticks, each from its tick, where they keep apart;
    // placed first and drawn together at the end.
    std::vector<Label> ticks;
    const auto apart = [](const Label& before, const Label& after) {
        return after.place.left - before.place.right >= kLabelGap;
    };

    dc.MoveTo(left, bottom);
    dc.LineTo(right, bottom);

    const Level& level = LevelAt(m_level);
    const int n = level.majorTicks;
    const int m = level.minorDivisions;
    // a is the number of seconds between major ticks. "10S" gives 2, so labels carry seconds; "5M"
    // gives 60, so they read hh:mm.
    const int a = level.span / n;
    // Ticks less than a minute apart are told to the second.
    const bool seconds = a < 60;
    int firstTickX = right + 1; // no major tick yet
    const int beginSecond = static_cast<int>(m_begin);
    // Rounds begin up to a multiple of a. For "1H" (a is 360) and a begin of 3725, the first major
    // tick falls at 3960.
    const int t0 = (beginSecond + a - 1) / a * a;
    if (n > 0 && t0 <= m_end && m_end > m_begin) {
        // x0 is the pixel of t0. e is the pixel distance between major ticks, which equals a
        // seconds because the range spans exactly one level's span.
        const double x0 = static_cast<int>(left + (right - left) * (t0 - m_begin) / (m_end - m_begin));
        const double e = static_cast<double>(right - left) / n;
        firstTickX = static_cast<int>(x0);
        bool stop = false;
        // Up to n + 1 major ticks are tried. When t0 lies past begin, the last ones fall beyond
        // the axis end and the loop stops there.
        for (int k = 0; k <= n && !stop; ++k) {
            const double x = x0 + k * e;
            if (x > right) break;
            line(x, bottom, bottom - 10);
            // A label that would run past the axis end is left to the tick:
            // cut off at the window's edge it reads as another time. One
            // that would run into the label before it is left out too (a
            // narrow axis labels every other tick).
            const Label label = labelAt(FormatAxisLabel(t0 + static_cast<double>(k) * a, seconds),
                                        static_cast<int>(x + 1));
            if (label.place.right <= right && (ticks.empty() || apart(ticks.back(), label))) ticks.push_back(label);
            // These are the minor ticks up to the next major tick. One beyond the axis end also
            // ends the outer loop through stop.
            if (k < n) {
                for (int j = 1; j < m; ++j) {
                    const double xj = x + j * e / m;
                    if (xj > right) {
                        stop = true;
                        break;
                    }
                    line(xj, bottom, bottom - 5);
                }
            }
        }
        // Fills in the minor ticks left of the first major tick, down to the axis start.
        for (int j = 1; j < m; ++j) {
            const double xj = x0 - j * e / m;
            if (xj < left) break;
            line(xj, bottom, bottom - 5);
        }
    }
    // When no major tick stands at the axis start, a tall tick marks begin. Its label is added
    // only if the first major tick is at least 3 pixels in, and it ends at the axis start, so it
    // sits left of the axis.
    if (firstTickX > left) {
        line(left, bottom, bottom - 10);
        if (firstTickX + 1 - left > 3) {
            const QString text = FormatAxisLabel(m_begin, seconds);
            m_labels.push_back(labelAt(text, left - dc.GetTextExtent(text).cx));
        }
    }
    if (ticks.empty() || right - ticks.back().place.right > 9) {
        line(right, bottom, bottom - 10);
        // The end's label ends at the axis end: the end of what is shown
        // is told, in place of the tick labels it would run into.
        const QString endText = seconds ? FormatAxisLabel(m_end, true) : FormatAxisLabel(m_end + 59);
        const Label end = labelAt(endText, right - dc.GetTextExtent(endText).cx);
        while (!ticks.empty() && !apart(ticks.back(), end)) ticks.pop_back();
        ticks.push_back(end);
    }
    // The begin label goes first, then the tick and end labels, so m_labels runs left to right.
    m_labels.insert(m_labels.end(), ticks.begin(), ticks.end());
    for (const Label& label : m_labels) {
        if (!keepClear.IsEmpty() && label.place.left < keepClear.right && label.place.right > keepClear.left)
            continue;
        dc.DrawText(label.text, label.place, mfcx::kTextSingleLine | mfcx::kTextBottom | mfcx::kTextLeft |
                                                 mfcx::kTextNoClip);
    }
    dc.RestoreDC();
}
