#pragma once

// The G-sensor page of the curve panel: the three acceleration axes X, Y
// and Z of the playing recording over the day axis, on a scale of +-2 g
// (+-1 g with [VIDEO] ShowSpecialSensor). Values are g * 1024.
//
// Samples are kept in day buckets: the key is 86400 times the whole days
// from the recording's start day (0 the start day, 86400 the next), and the
// buckets of both days are drawn on the one axis, so a recording that
// crosses midnight shows its end of day at the right and its next morning
// at the left. Within a bucket each axis keeps at most one point per
// second, and a flat run (values within 2 of each other) keeps only its
// ends. A line joins the samples of one stretch of play only: after
// BreakLine (a seek) each axis's next sample starts a line of its own.
//
// How the program feeds it, on the user-interface thread:
// - a group is opened: SetDate (the day chosen), ClearSamples when another
//   group is played;
// - a group starts playing: SetFileInfo;
// - each G-sensor block of the playing group: AddSample (frame pts, x, y, z
//   as value * 1024 / scale).
//
// Thread: the user-interface thread.

#include "AVFileContract.h"
#include "CurveClock.h"
#include "WndCurveBase.h"

#include <QFont>

#include <array>
#include <vector>

class CWndSensor : public CWndCurveBase
{
public:
    struct SeriesPoint
    {
        int32_t second;
        int32_t value;
        bool startsLine = false; // not joined to the point before
        friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
    };
    struct Bucket
    {
        int64_t key; // 86400 * days from the start day
        std::array<std::vector<SeriesPoint>, 3> axes; // X, Y, Z
    };

    explicit CWndSensor(QWidget* parent = nullptr);

    void SetFileInfo(const _tagRecFileInfo* info);
    // A date other than the shown one drops the samples first.
    void SetDate(int year, int month, int day);
    void SetDate(const SYSTEMTIME& date) { SetDate(date.wYear, date.wMonth, date.wDay); }
    void ClearSamples();
    // No recording: no samples, today's day, the whole day in view.
    void ClearRecording();
    void AddSample(int64_t pts, int32_t x, int32_t y, int32_t z);
    // The play position jumped: no line joins the samples before and after.
    void BreakLine();

    const std::vector<Bucket>& GetBuckets() const { return m_buckets; }
    const CCurveClock& GetClock() const { return m_clock; }
    // The current-value marker of axis 0..2; a second of -1 hides it.
    const SeriesPoint& GetMarker(int axis) const { return m_markers[static_cast<size_t>(axis)]; }
    int GetScaleMax() const { return m_max; }
    // The pixel row of a value in a body from top to bottom.
    int ValueToY(int32_t value, int top, int bottom) const;

    // The grid's labels from the top: "+2G" ... "-2G" (or "+1G" ... "-1G").
    static std::vector<QString> GridLabels(int min, int max);
    // Adds (second, value) to a series by the merge rule, as the start of a
    // line when asked; false when the series already reaches the second.
    static bool MergePoint(std::vector<SeriesPoint>& series, int32_t second, int32_t value,
                           bool startsLine = false);

protected:
    void DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end) override;
    QString FormatTimeText(double second, mfcx::Point point) override;
    void DrawBackground(mfcx::DC& dc, const mfcx::Rect& client) override;

private:
    void DrawSeries(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end,
                    const std::vector<SeriesPoint>& series, const SeriesPoint& marker, COLORREF colour) const;

    int m_min = -2;
    int m_max = 2;
    int m_showSpecialSensor = 0;
    QFont m_boldFont;
    std::vector<Bucket> m_buckets;
    std::array<SeriesPoint, 3> m_markers{{{-1, 0}, {-1, 0}, {-1, 0}}};
    std::array<bool, 3> m_breakNext{}; // the axis's next sample starts a line
    CCurveClock m_clock;
};
