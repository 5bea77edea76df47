/*
 * Keeps and draws the G-sensor samples. AddSample turns each frame's pts into a second through the
 * clock, files it in the bucket of its day, merges it into each axis by MergePoint, and makes it
 * the current-value marker. BreakLine sets a flag per axis so the next accepted point starts a
 * separate line. DrawCurve draws the legend, grid and g labels; then DrawSeries draws each axis of
 * the start-day and next-day buckets over the visible range, using ValueToY for the scale set in
 * the constructor.
 */
#include "WndSensor.h"

#include "CurveMath.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "Setting.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr COLORREF kAxisColours[3] = {RGB(0x14, 0x14, 0xE6), RGB(0xEB, 0x1A, 0x20), RGB(0x1C, 0x7C, 0x32)};
constexpr const char* kAxisNames[3] = {"X", "Y", "Z"};
constexpr COLORREF kGridColour = RGB(0xAE, 0xAE, 0xAE);
constexpr COLORREF kBackground = RGB(0xFE, 0xFE, 0xFE);
// Room left of the plot for the legend (from x 20) and the g labels.
constexpr int kSensorLabelWidth = 90;

// Rounds toward negative infinity: -1 / 86400 gives -1 where plain division gives 0, so a second
// before the start day falls in the day before.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

CWndSensor::CWndSensor(QWidget* parent) : CWndCurveBase(parent)
{
    // A nonzero setting narrows the scale to -1..1, which halves the grid steps and doubles each
    // value's pixel height.
    m_showSpecialSensor = CSetting::GetInstance()->GetShowSpecialSensor();
    if (m_showSpecialSensor != 0) {
        m_min = -1;
        m_max = 1;
    }
    m_boldFont = CreateUiFont(12, 700);
    SetLabelWidth(kSensorLabelWidth);
}

void CWndSensor::SetFileInfo(const _tagRecFileInfo* info)
{
    if (info == nullptr) return;
    const CCurveClock::Range range = m_clock.Load(*info, false);
    // A range that runs past midnight (end over 86400) shows the whole day instead, because both
    // day buckets share the one axis.
    if (CSetting::GetInstance()->GetSeekGraphs() != 0) {
        if (range.end <= kDaySeconds) {
            SetVisibleRange(range.begin, range.end);
        } else {
            SetVisibleRange(0, kDaySeconds);
        }
    }
    RefreshCursorText();
}

void CWndSensor::SetDate(int year, int month, int day)
{
    const SYSTEMTIME& shown = m_clock.GetStart();
    // Samples are dropped only when the date really changes, so setting the same day again keeps
    // them.
    if (shown.wYear != year || shown.wMonth != month || shown.wDay != day) ClearSamples();
    m_clock.SetDate(year, month, day);
    RefreshCursorText();
}

void CWndSensor::ClearRecording()
{
    ClearSamples();
    m_markers.fill({-1, 0});
    m_clock = CCurveClock();
    ShowWholeDay();
}

void CWndSensor::ClearSamples()
{
    m_buckets.clear();
    m_breakNext.fill(false);
    InvalidateBody();
}

void CWndSensor::BreakLine()
{
    m_breakNext.fill(true);
}

bool CWndSensor::MergePoint(std::vector<SeriesPoint>& series, int32_t second, int32_t value, bool startsLine)
{
    // A second at or before the last point is refused, so seconds rise strictly, which the binary
    // searches in DrawSeries rely on.
    if (!series.empty() && series.back().second >= second) return false;
    const size_t n = series.size();
    // A flat run grows at its end, never across the start of a line.
    if (!startsLine && n >= 2 && !series.back().startsLine && std::abs(series[n - 1].value - value) < 2 &&
        std::abs(series[n - 2].value - value) < 2) {
        // For values 100, 101, then 100, the last point's second moves forward instead of a point
        // being added, so a flat run keeps only its first and last seconds.
        series.back().second = second;
        return true;
    }
    // The first point of an empty series never starts a line, since no point precedes it.
    series.push_back(SeriesPoint{second, value, startsLine && n > 0});
    return true;
}

void CWndSensor::AddSample(int64_t pts, int32_t x, int32_t y, int32_t z)
{
    const int64_t b = m_clock.SecondOf(pts);
    // For example, b 90000 gives key 86400 and second 3600, and b -10 gives key -86400 and second
    // 86390.
    const int64_t key = FloorDiv(b, kDaySeconds) * kDaySeconds;
    const auto second = static_cast<int32_t>(b - key);
    const int32_t values[3] = {x, y, z};
    // The markers take the newest sample even when MergePoint refuses it; a refused point also
    // leaves its break flag set.
    for (size_t i = 0; i < 3; ++i) m_markers[i] = SeriesPoint{second, values[i]};
    const auto bucket =
        std::find_if(m_buckets.begin(), m_buckets.end(), [key](const Bucket& bucket) { return bucket.key == key; });
    if (bucket != m_buckets.end()) {
        for (size_t i = 0; i < 3; ++i)
            if (MergePoint(bucket->axes[i], second, values[i], m_breakNext[i])) m_breakNext[i] = false;
    } else {
        Bucket fresh{key, {}};
        for (size_t i = 0; i < 3; ++i) {
            fresh.axes[i].push_back(SeriesPoint{second, values[i]});
            m_markers[i].second = -1; // a bucket's first sample shows no marker
        }
        // A new bucket begins fresh lines, so any pending breaks are dropped.
        m_breakNext.fill(false);
        m_buckets.push_back(std::move(fresh));
    }
    InvalidateBody();
}

std::vector<QString> CWndSensor::GridLabels(int min, int max)
{
    // For scale 1 this gives two steps of 1, labelled +1G, 0G and -1G; for scale 2 it gives four
    // steps, +2G down to -2G. Zero gets no sign.
    const int steps = max == 1 ? 2 : 4;
    const int valueStep = (max - min) / steps;
    std::vector<QString> labels;
    for (int i = 0; i <= steps; ++i) {
        const int value = max - i * valueStep;
        labels.push_back(value > 0 ? QString::asprintf("+%dG", value) : QString::asprintf("%dG", value));
    }
    return labels;
}

int CWndSensor::ValueToY(int32_t value, int top, int bottom) const
{
    // Values are g * 1024. With scale 2, 1024 lies a quarter of the body height above the middle,
    // on the +1G line; with scale 1 it lies half the height above, on the top edge.
    const double k = m_max == 1 ? 1.0 / 2048 : 1.0 / 4096;
    return static_cast<int>((top + bottom) / 2 - k * value * (bottom - top));
}

void CWndSensor::DrawBackground(mfcx::DC& dc, const mfcx::Rect& client)
{
    FillRectByColor(dc, client, kBackground);
}

QString CWndSensor::FormatTimeText(double second, mfcx::Point)
{
    return m_clock.FormatTime(second);
}

void CWndSensor::DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end)
{
    const int left = body.left;
    const int top = body.top;
    const int right = body.right;
    const int bottom = body.bottom;
    const int steps = m_max == 1 ? 2 : 4;
    const int row = (bottom - top) / steps;
    const int mid = (top + bottom) / 2;

    dc.SaveDC();
    dc.SelectFont(m_boldFont);
    dc.SetBkMode(mfcx::BkMode::Transparent);

    // The legend: X, Y and Z one above the other in their colours.
    const mfcx::Rect legend(20, mid - row, left - 40, mid + row);
    // The legend spans from x 20 to 40 pixels left of the body; a label width too small for that
    // leaves it empty, and it is skipped.
    if (!legend.IsEmpty()) {
        FillSolidRect(dc, legend, RGB(0xFF, 0xFF, 0xFF));
        const int third = legend.Height() / 3;
        for (int i = 0; i < 3; ++i) {
            dc.SetTextColor(kAxisColours[i]);
            const mfcx::Rect cell(legend.left, legend.top + i * third, legend.right, legend.top + (i + 1) * third);
            dc.DrawText(QString::fromLatin1(kAxisNames[i]), cell,
                        mfcx::kTextSingleLine | mfcx::kTextCenter | mfcx::kTextVCenter);
        }
    }

    // The grid: a label per step, a dotted line at each but the last.
    dc.SetTextColor(RGB(0, 0, 0));
    const int textHeight = dc.GetTextExtent(QStringLiteral("+0G")).cy;
    const std::vector<QString> labels = GridLabels(m_min, m_max);
    for (int i = 0; i <= steps; ++i) {
        const int y = top + i * row;
        dc.DrawText(labels[static_cast<size_t>(i)], mfcx::Rect(left - 42, y - textHeight / 2, left - 2, y - textHeight / 2 + textHeight),
                    mfcx::kTextSingleLine | mfcx::kTextVCenter | mfcx::kTextRight);
        // The last label sits on the bottom edge and gets no line.
        if (i < steps) DrawLine(dc, POINT{left - 2, y}, POINT{right, y}, kGridColour, mfcx::PenStyle::Dot);
    }
    dc.RestoreDC();

    // The grid is drawn even for an empty range or body; only the series need a range to map onto.
    if (!(begin < end) || body.IsEmpty()) return;
    dc.SaveDC();
    dc.IntersectClipRect(mfcx::Rect(left, top - 4, right + 1, bottom + 5));
    for (const Bucket& bucket : m_buckets) {
        // Only the start day's and the next day's buckets are drawn, both on the one axis; buckets
        // with other keys are kept but never shown.
        if (bucket.key != 0 && bucket.key != kDaySeconds) continue;
        for (size_t i = 0; i < 3; ++i) DrawSeries(dc, body, begin, end, bucket.axes[i], m_markers[i], kAxisColours[i]);
    }
    dc.RestoreDC();
}

void CWndSensor::DrawSeries(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end,
                            const std::vector<SeriesPoint>& series, const SeriesPoint& marker,
                            COLORREF colour) const
{
    if (series.empty()) return;
    const int left = body.left;
    const int right = body.right;
    const auto xOf = [&](double second) { return static_cast<int>(body.Width() * (second - begin) / (end - begin) + left); };
    const auto yOf = [&](int32_t value) { return ValueToY(value, body.top, body.bottom); };

    bool haveMarker = false;
    POINT markerPoint{};
    if (marker.second >= 0 && begin <= marker.second && marker.second <= end) {
        markerPoint = POINT{xOf(marker.second), yOf(marker.value)};
        haveMarker = true;
    }

    // The points run in second order: those in [begin, end] are one stretch.
    const auto first = std::lower_bound(series.begin(), series.end(), begin,
                                        [](const SeriesPoint& p, double second) { return p.second < second; });
    const auto past = std::upper_bound(first, series.end(), end,
                                       [](double second, const SeriesPoint& p) { return second < p.second; });
    // The line goes on past the right edge unless the next point starts a
    // line of its own.
    const bool startedRight = past != series.end() && !past->startsLine;

    // Walked from the last point to the first, as the values were held; a
    // point that starts a line ends the line drawn so far.
    std::vector<std::vector<POINT>> lines;
    CColumnDecimator line;
    bool drawn = false;
    POINT lastDrawn{};
    // Walking backwards, the first point met is the rightmost one in range, so a line running on
    // past the right edge is held flat from the edge to it. When a point that starts a line is
    // reached, the points collected so far are emitted as one line.
    for (auto p = past; p != first;) {
        --p;
        const POINT at{xOf(p->second), yOf(p->value)};
        if (!drawn && startedRight) line.Add(right, at.y); // held from the right edge
        line.Add(at.x, at.y);
        lastDrawn = at;
        drawn = true;
        if (p->startsLine) lines.push_back(line.Take());
    }
    // From the left edge when the line began before the range.
    const bool heldFromLeft =
        first != series.begin() && !(drawn ? first->startsLine : past != series.end() && past->startsLine);
    if (heldFromLeft) {
        const int level = yOf((first - 1)->value);
        // Nothing in range but the line runs through it: a flat line across the whole body at the
        // earlier point's level.
        if (startedRight && !drawn) {
            line.Add(right, level);
            line.Add(left, level);
        } else {
            // Otherwise the leftmost drawn point, or the marker when nothing was drawn, is joined
            // to the left edge at the earlier point's level, unless it already lies on that edge.
            const bool from = drawn || haveMarker;
            const POINT start = drawn ? lastDrawn : markerPoint;
            if (from && start.x > left) {
                if (!drawn) line.Add(start.x, start.y);
                line.Add(left, level);
            }
        }
    }
    if (!line.IsEmpty()) lines.push_back(line.Take());
    for (const std::vector<POINT>& points : lines)
        DrawSeriesRun(dc, points, colour, 2);
    // The dot is left out when it falls within 10 pixels of the right edge.
    if (haveMarker && markerPoint.x + 10 < right) DrawValueDot(dc, markerPoint.x, markerPoint.y);
}
