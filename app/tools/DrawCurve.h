#pragma once

// One value series of a curve window: points (second of the day, value) in
// the order they were added, a y grid with labels, a unit text, and the
// polyline of the points within a time range.
//
// The stored values are drawn divided by the display divisor (1 unless the
// owner sets one): the speed curve keeps km/h and shows the chosen unit.
//
// A line joins the points of one stretch of play only: after BreakLine the
// next point starts a line of its own, so that time not played (a seek)
// shows as a gap rather than as a made-up straight line.
//
// Drawing costs time in proportion to the window's width, not to the number
// of points: the visible points are found by bisection while the points run
// in time order (as a feed appends them), and the line keeps at most four
// points per pixel column (CColumnDecimator).
//
// Thread: the list of points is guarded by the series' lock, so a worker
// may append, clear or truncate while the user-interface thread draws; the
// other setters and Draw belong to the user-interface thread.

#include "DC.h"
#include "Geometry.h"

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CDrawCurve
{
public:
    struct Point
    {
        int32_t x; // second of the day
        int32_t value;
        bool startsLine = false; // not joined to the point before
        friend bool operator==(const Point&, const Point&) = default;
    };

    CDrawCurve() = default;
    virtual ~CDrawCurve() = default;

    // Each ignored unless min < max.
    void SetXRange(double min, double max);
    void SetYRange(double min, double max);
    double GetYMin() const { return m_yMin; }
    double GetYMax() const { return m_yMax; }
    // Grid rows; values below 1 count as 1.
    void SetYDivisions(int divisions);
    int GetYDivisions() const { return m_yDivisions; }
    // The label drawn at grid line `index` (0 the bottom line).
    void SetYLabel(int index, const QString& text);
    QString GetYLabel(int index) const;
    void SetUnitText(const QString& text);
    const QString& GetUnitText() const { return m_unitText; }
    // Where the unit text was last drawn.
    const mfcx::Rect& GetUnitRect() const { return m_unitRect; }
    // Stored values are drawn as value / divisor (divisor > 0).
    void SetDisplayDivisor(double divisor);

    // At the end.
    void Append(int32_t x, int32_t value);
    // The next point appended starts a line of its own.
    void BreakLine();
    // Before the first point with a greater x, else at the end.
    void AddSorted(int32_t x, int32_t value);
    void Clear();
    // Removes every point whose x is greater than the second.
    void TruncateAfter(int32_t second);
    std::vector<Point> GetPoints() const;
    bool IsEmpty() const;

    // The grid, labels and unit text, then the line of the points whose x
    // lies in [from, to] (from -1: the x range's start), and a dot on its
    // last point. Nothing for an empty rectangle.
    void Draw(mfcx::DC& dc, int left, int top, int right, int bottom, int from, int to);

private:
    mutable std::mutex m_lock; // guards m_points, m_sorted and m_breakNext
    std::vector<Point> m_points;
    bool m_sorted = true; // every point's x is at least the previous one's
    bool m_breakNext = false;

    std::map<int, QString> m_yLabels;
    double m_xMin = 0;
    double m_xMax = 86400;
    double m_yMin = 0;
    double m_yMax = 100;
    int m_yDivisions = 5;
    double m_divisor = 1;
    QString m_unitText;
    mfcx::Rect m_unitRect;
};
