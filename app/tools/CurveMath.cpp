#include "CurveMath.h"

#include "GdiHelpers.h"
#include "QtConvert.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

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

namespace {

// A long stroked path costs far more than its pieces (its fill works on the
// whole path's extent at once), so a line running one way in x is stroked
// sixteen points at a time. Each piece is drawn with a point more at either
// end and clipped to its own columns, so that pieces meet without a seam and
// no pixel is blended twice. The painter's pen is used.
void StrokeInPieces(QPainter& painter, const QPolygonF& line)
{
    constexpr int kPiece = 16;
    const int count = static_cast<int>(line.size());
    const bool rising = count >= 2 && line.back().x() > line.front().x();
    bool oneWay = count > kPiece;
    for (int k = 1; oneWay && k < count; ++k)
        oneWay = rising ? line[k].x() > line[k - 1].x() : line[k].x() < line[k - 1].x();
    if (!oneWay) {
        if (count >= 2) painter.drawPolyline(line);
        return;
    }
    // The edge between a piece and the next lies at their shared point's
    // column: before it (rising) or after it (falling) is the first piece's.
    constexpr qreal kFar = 1e6;
    const auto edge = [&](int k) { return std::floor(line[k].x()) + (rising ? 0 : 1); };
    for (int k = 0; k + 1 < count; k += kPiece - 1) {
        const int end = std::min(k + kPiece - 1, count - 1);
        const qreal from = k == 0 ? (rising ? -kFar : kFar) : edge(k);
        const qreal to = end == count - 1 ? (rising ? kFar : -kFar) : edge(end);
        const int first = std::max(k - 1, 0);
        const int past = std::min(end + 2, count);
        painter.save();
        painter.setClipRect(QRectF(std::min(from, to), -kFar, std::abs(to - from), 2 * kFar), Qt::IntersectClip);
        painter.drawPolyline(line.constData() + first, past - first);
        painter.restore();
    }
}

} // namespace

void DrawSeriesLine(mfcx::DC& dc, std::span<const POINT> points, COLORREF colour, int width)
{
    if (points.size() < 2) return;
    // A smoothed stroke through a column's zigzag of points costs far more
    // than the pixels it covers, and a day squeezed into a window is nothing
    // but such columns. So a column of several points is filled as one solid
    // band from its lowest to its highest point, as wide as the stroke;
    // lone points and the steps between columns further apart are stroked.
    const QColor ink = mfcx::ToQColor(colour);
    QPainter& painter = dc.Painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPolygonF stroke;        // the open stretch of stroked line
    std::vector<QRect> runs; // the filled columns
    const auto at = [](const POINT& p) { return QPointF(p.x + 0.5, p.y + 0.5); }; // pixel centres
    const int reach = (width + 1) / 2; // of a stroke centred on a pixel centre, up and left of it
    const auto band = [&](int x, int low, int high) {
        return QRect(x + 1 - reach, low + 1 - reach, width, high - low + width);
    };
    const auto flush = [&] {
        StrokeInPieces(painter, stroke);
        stroke.clear();
    };
    const POINT* last = nullptr; // the previous column's last point
    bool lastFilled = false;
    for (size_t i = 0; i < points.size();) {
        size_t j = i + 1;
        int low = points[i].y;
        int high = low;
        for (; j < points.size() && points[j].x == points[i].x; ++j) {
            low = std::min(low, points[j].y);
            high = std::max(high, points[j].y);
        }
        const bool single = j - i == 1;
        // Neighbouring filled columns meet in their bands: each reaches the
        // other's end of the step between them.
        const bool joined = !single && lastFilled && std::abs(last->x - points[i].x) == 1;
        if (single || (last != nullptr && !joined)) {
            if (stroke.isEmpty() && last != nullptr) stroke << at(*last);
            stroke << at(points[i]);
        }
        if (!single) {
            flush();
            if (joined) {
                runs.back() = runs.back().united(band(last->x, points[i].y, points[i].y));
                low = std::min(low, last->y);
                high = std::max(high, last->y);
            }
            runs.push_back(band(points[i].x, low, high));
        }
        last = &points[j - 1];
        lastFilled = !single;
        i = j;
    }
    flush();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRects(runs.data(), static_cast<int>(runs.size()));
    painter.restore();
}

void DrawSeriesRun(mfcx::DC& dc, std::span<const POINT> points, COLORREF colour, int width)
{
    if (points.size() == 1) {
        // Two points of one column fill a band of the stroke's width.
        const POINT dot[2] = {points.front(), points.front()};
        DrawSeriesLine(dc, dot, colour, width);
        return;
    }
    DrawSeriesLine(dc, points, colour, width);
}

void DrawValueDot(mfcx::DC& dc, int x, int y)
{
    const mfcx::Pen pen = dc.SelectPen(mfcx::Pen{kValueDotColour, 1, mfcx::PenStyle::Solid});
    FillRoundRect(dc, x - 4, y - 4, x + 4, y + 4, 6, 6, kValueDotColour);
    dc.SelectPen(pen);
}
