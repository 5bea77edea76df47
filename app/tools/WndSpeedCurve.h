#pragma once

// The speed page of the curve panel: the vehicle's speed over the day axis
// as one series of (second of the day, whole km/h) points, drawn in the
// unit of the [VIDEO] SPEEDUNIT setting.
//
// How the program feeds it, on the user-interface thread:
// - a group starts playing: ClearCurve, SetFileInfo (the recording's file
//   information), UpdateAxisText;
// - each GPS block of the playing group: AddSpeed (frame pts, speed in km/h
//   truncated to whole km/h);
// - the user moves the play position: SetCurrentTime (seconds from the
//   group's start);
// - the play position jumped past time not played: BreakLine;
// - the unit setting changes: SetSpeedUnit.
// The curve stays empty until speeds arrive.
//
// A recording that crosses midnight is shown on the day it ends (when the
// [CONFIG] SeekGraphs setting of MapType.ini moves the view to the
// recording): its part before midnight lies left of the axis, and the
// cursor text names the day shown.
//
// Thread: the user-interface thread.

#include "AVFileContract.h"
#include "CurveClock.h"
#include "DrawCurve.h"
#include "WndCurveBase.h"

class CWndSpeedCurve : public CWndCurveBase
{
public:
    explicit CWndSpeedCurve(QWidget* parent = nullptr);

    void SetFileInfo(const _tagRecFileInfo* info);
    void ClearCurve();
    // No recording: no points, today's day, the whole day in view.
    void ClearRecording();
    // The series' x range becomes the visible range in whole seconds.
    void UpdateAxisText();
    // One point at the frame's second of the day. A speed above the y
    // range widens it in steps of ten per grid row (divisions * 10), and
    // the range never narrows again until ClearCurve.
    void AddSpeed(int64_t pts, uint32_t speedKmh);
    // 1 km/h, 2 mph, 3 knots (others km/h).
    void SetSpeedUnit(int unit);
    // Drops the points after the play position, given in seconds from the
    // group's start.
    void SetCurrentTime(int secondsFromStart);
    // The next speed starts a line of its own.
    void BreakLine() { m_series.BreakLine(); }

    const CDrawCurve& GetSeries() const { return m_series; }
    const CCurveClock& GetClock() const { return m_clock; }

protected:
    void DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end) override;
    void SetTimeRange(double begin, double end) override;
    QString FormatTimeText(double second, mfcx::Point point) override;

private:
    void SetYMax(int max);
    // The base maximum, widened in steps so that the shown value fits.
    int YMaxFor(double shown) const;

    CDrawCurve m_series;
    CCurveClock m_clock;
    int m_divisions = 5;
    int m_baseMax = 150;
    int m_yMax = 150; // the y range's top: the base, widened by high speeds
    int m_showSpecialSpeed = 0;
    double m_divisor = 1; // km/h per display unit
};
