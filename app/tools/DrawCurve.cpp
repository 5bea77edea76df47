#include "DrawCurve.h"

#include "CurveMath.h"
#include "GdiHelpers.h"

#include <algorithm>

namespace {

constexpr COLORREF kGridColour = RGB(0xAE, 0xAE, 0xAE);
constexpr COLORREF kLineColour = RGB(0xFF, 0x00, 0x00);
constexpr COLORREF kLabelColour = RGB(0x00, 0x00, 0x00);

} // namespace

void CDrawCurve::SetXRange(double min, double max)
{
    if (!(min < max)) return;
    m_xMin = min;
    m_xMax = max;
}

void CDrawCurve::SetYRange(double min, double max)
{
    if (!(min < max)) return;
    m_yMin = min;
    m_yMax = max;
}

void CDrawCurve::SetYDivisions(int divisions)
{
    m_yDivisions = std::max(1, divisions);
}

void CDrawCurve::SetYLabel(int index, const QString& text)
{
    m_yLabels[index] = text;
}

QString CDrawCurve::GetYLabel(int index) const
{
    const auto found = m_yLabels.find(index);
    return found != m_yLabels.end() ? found->second : QString();
}

void CDrawCurve::SetUnitText(const QString& text)
{
    m_unitText = text;
}

void CDrawCurve::SetDisplayDivisor(double divisor)
{
    if (divisor > 0) m_divisor = divisor;
}

void CDrawCurve::Append(int32_t x, int32_t value)
{
    std::lock_guard lock(m_lock);
    if (!m_points.empty() && x < m_points.back().x) m_sorted = false;
    m_points.push_back(Point{x, value, m_breakNext && !m_points.empty()});
    m_breakNext = false;
}

void CDrawCurve::BreakLine()
{
    std::lock_guard lock(m_lock);
    m_breakNext = true;
}

void CDrawCurve::AddSorted(int32_t x, int32_t value)
{
    std::lock_guard lock(m_lock);
    const auto place = m_sorted ? std::upper_bound(m_points.begin(), m_points.end(), x,
                                                   [](int32_t second, const Point& p) { return second < p.x; })
                                : std::find_if(m_points.begin(), m_points.end(),
                                               [x](const Point& p) { return p.x > x; });
    m_points.insert(place, Point{x, value});
}

void CDrawCurve::Clear()
{
    std::lock_guard lock(m_lock);
    m_points.clear();
    m_sorted = true;
    m_breakNext = false;
}

void CDrawCurve::TruncateAfter(int32_t second)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_points, [second](const Point& p) { return p.x > second; });
}

std::vector<CDrawCurve::Point> CDrawCurve::GetPoints() const
{
    std::lock_guard lock(m_lock);
    return m_points;
}

bool CDrawCurve::IsEmpty() const
{
    std::lock_guard lock(m_lock);
    return m_points.empty();
}

void CDrawCurve::Draw(mfcx::DC& dc, int left, int top, int right, int bottom, int from, int to)
{
    if (right <= left || bottom <= top) return;
    dc.SaveDC();
    dc.SelectPen(mfcx::Pen{kGridColour, 1, mfcx::PenStyle::Solid});
    dc.SelectFont(CreateUiFont(14, 700));
    dc.SetTextColor(kLabelColour);
    dc.SetBkMode(mfcx::BkMode::Transparent);

    const double rowHeight = static_cast<double>(bottom - top) / m_yDivisions;
    const auto lineY = [&](int i) { return static_cast<int>(bottom - i * rowHeight); };
    // Each label stands centred on its line, so that a line reads as the
    // value beside it. The unit's line starts 8 above the top and ends above
    // the top line's label; where the rows are too low for it and that label
    // both, the unit takes the label's place.
    const int lineHeight = dc.GetTextExtent(QStringLiteral("0")).cy;
    const int half = lineHeight / 2;
    const int topLine = lineY(m_yDivisions - 1);
    const bool unitCrowds = !m_unitText.isEmpty() && topLine - half - (top - 8) < lineHeight;
    dc.MoveTo(left, bottom);
    dc.LineTo(left, top);
    for (int i = 0; i < m_yDivisions; ++i) {
        const int y = lineY(i);
        dc.MoveTo(left, y);
        dc.LineTo(right, y);
        if (unitCrowds && i == m_yDivisions - 1) continue;
        dc.DrawText(GetYLabel(i), mfcx::Rect(left - 42, y - lineHeight, left - 2, y + lineHeight),
                    mfcx::kTextSingleLine | mfcx::kTextVCenter | mfcx::kTextRight);
    }
    if (!m_unitText.isEmpty()) {
        m_unitRect = mfcx::Rect(left - 40, top - 8, left, unitCrowds ? topLine + half : topLine - half);
        dc.DrawText(m_unitText, m_unitRect, mfcx::kTextBottom | mfcx::kTextRight | mfcx::kTextWordBreak);
    }

    // The line: the points of [start, to] in pixels, column by column.
    const int start = from == -1 ? static_cast<int>(m_xMin) : from;
    const double sx = (m_xMax - m_xMin) / (right - left);
    const double sy = (m_yMax - m_yMin) / (bottom - top);
    // The series is reduced in its own values, which the pixel rows follow
    // in reverse order, so only the few kept points are scaled. Each line
    // of points is reduced and drawn on its own.
    std::vector<std::vector<POINT>> lines;
    CColumnDecimator line;
    {
        std::lock_guard lock(m_lock);
        auto first = m_points.begin();
        if (m_sorted)
            first = std::lower_bound(m_points.begin(), m_points.end(), start,
                                     [](const Point& p, int second) { return p.x < second; });
        int second = 0;
        int column = 0;
        bool placed = false;
        for (auto p = first; p != m_points.end(); ++p) {
            if (p->x < start) continue;
            if (p->x > to) break;
            if (p->startsLine && !line.IsEmpty()) lines.push_back(line.Take());
            if (!placed || p->x != second) { // samples come many to a second
                second = p->x;
                column = static_cast<int>((second - m_xMin) / sx + left);
                placed = true;
            }
            line.Add(column, p->value);
        }
    }
    if (!line.IsEmpty()) lines.push_back(line.Take());
    for (std::vector<POINT>& points : lines) {
        for (POINT& point : points) {
            const double value = point.y / m_divisor;
            point.y = static_cast<int>(bottom - (value - m_yMin) / sy);
        }
    }
    if (!lines.empty()) {
        // Values beyond the y range stay near the body, off the axis above it.
        dc.IntersectClipRect(mfcx::Rect(left - 4, top - 4, right + 5, bottom + 5));
        for (const std::vector<POINT>& points : lines)
            DrawSeriesRun(dc, points, kLineColour, 2);
        DrawValueDot(dc, lines.back().back().x, lines.back().back().y);
    }
    dc.RestoreDC();
}
