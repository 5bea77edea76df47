#include "CurveMath.h"

#include "GdiHelpers.h"
#include "QtConvert.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <limits>

int StartSecondOfDay(const SYSTEMTIME& time)
{
    return time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
}

int SecondOfDay(int64_t pts, int64_t beginPts, int startSecond)
{
    const __int128 micro = static_cast<__int128>(pts) - beginPts;
    __int128 seconds = micro / 1000000;
    if (micro % 1000000 < 0) --seconds; // towards minus infinity
    seconds += startSecond;
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp<__int128>(seconds, kMin, kMax));
}

void CColumnDecimator::Push(int x, int y)
{
    if (!m_points.empty() && m_points.back().x == x && m_points.back().y == y) return;
    m_points.push_back(POINT{x, y});
}

void CColumnDecimator::FlushColumn()
{
    if (m_count == 0) return;
    Push(m_x, m_first);
    if (m_minFirst) {
        Push(m_x, m_min);
        Push(m_x, m_max);
    } else {
        Push(m_x, m_max);
        Push(m_x, m_min);
    }
    Push(m_x, m_last);
    m_count = 0;
}

void CColumnDecimator::Add(int x, int y)
{
    if (m_count > 0 && x != m_x) FlushColumn();
    if (m_count == 0) {
        m_x = x;
        m_first = m_last = m_min = m_max = y;
        m_minFirst = true;
        m_count = 1;
        return;
    }
    m_last = y;
    // The extreme set last goes after the other.
    if (y < m_min) {
        m_min = y;
        m_minFirst = false;
    } else if (y > m_max) {
        m_max = y;
        m_minFirst = true;
    }
    ++m_count;
}

std::vector<POINT> CColumnDecimator::Take()
{
    FlushColumn();
    std::vector<POINT> points;
    points.swap(m_points);
    return points;
}

void DrawSeriesLine(mfcx::DC& dc, std::span<const POINT> points, COLORREF colour, int width)
{
    if (points.size() < 2) return;
    QPolygon polygon(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) polygon.setPoint(static_cast<int>(i), points[i].x, points[i].y);
    QPainter& painter = dc.Painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(mfcx::ToQColor(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Centre the stroke on the pixel centres the points name.
    painter.translate(0.5, 0.5);
    painter.drawPolyline(polygon);
    painter.restore();
}

void DrawValueDot(mfcx::DC& dc, int x, int y)
{
    const mfcx::Pen pen = dc.SelectPen(mfcx::Pen{kValueDotColour, 1, mfcx::PenStyle::Solid});
    FillRoundRect(dc, x - 4, y - 4, x + 4, y + 4, 6, 6, kValueDotColour);
    dc.SelectPen(pen);
}
