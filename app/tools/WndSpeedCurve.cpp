/*
 * Keeps the speed curve's series, clock and y scale in step. Speeds arrive in km/h and are stored
 * unconverted, while the y range and its labels follow the display unit by dividing by m_divisor.
 * SetYMax sets the range and labels together, YMaxFor picks the range, and AddSpeed, SetSpeedUnit
 * and clearing all go through them.
 */
#include "WndSpeedCurve.h"

#include "CurveMath.h"
#include "Setting.h"

#include <algorithm>
#include <cmath>

CWndSpeedCurve::CWndSpeedCurve(QWidget* parent) : CWndCurveBase(parent)
{
    CSetting* setting = CSetting::GetInstance();
    m_showSpecialSpeed = setting->GetShowSpecialSpeed();
    // A nonzero special-speed setting gives four rows over 0 to 80, so YMaxFor widens in steps of
    // 40 instead of 50.
    if (m_showSpecialSpeed != 0) {
        m_divisions = 4;
        m_baseMax = 80;
    }
    m_series.SetYDivisions(m_divisions);
    SetSpeedUnit(setting->GetSpeedUnit()); // also sets the y range
}

void CWndSpeedCurve::SetYMax(int max)
{
    m_yMax = max;
    m_series.SetYRange(0, max);
    // Labels only rows 0 to divisions-1, and the 64-bit product keeps i*max from overflowing.
    // Example: max 200 with 5 divisions gives 0, 40, 80, 120, 160.
    for (int i = 0; i < m_divisions; ++i)
        m_series.SetYLabel(i, QString::number(static_cast<int>(static_cast<int64_t>(i) * max / m_divisions)));
}

void CWndSpeedCurve::SetFileInfo(const _tagRecFileInfo* info)
{
    if (info == nullptr) return;
    const bool moveView = CSetting::GetInstance()->GetSeekGraphs() != 0;
    const CCurveClock::Range range = m_clock.Load(*info, moveView);
    if (moveView) SetVisibleRange(range.begin, range.end);
    RefreshCursorText();
}

void CWndSpeedCurve::ClearCurve()
{
    m_series.Clear();
    SetYMax(m_baseMax);
    InvalidatePlot();
}

void CWndSpeedCurve::ClearRecording()
{
    ClearCurve();
    m_clock = CCurveClock();
    ShowWholeDay();
}

void CWndSpeedCurve::UpdateAxisText()
{
    const int begin = static_cast<int>(GetTimeScale().GetBegin());
    const int end = static_cast<int>(GetTimeScale().GetEnd());
    if (begin >= end) return;
    m_series.SetXRange(begin, end);
    InvalidateBody();
}

int CWndSpeedCurve::YMaxFor(double shown) const
{
    if (shown <= m_baseMax) return m_baseMax;
    const int step = m_divisions * 10;
    // Rounds the excess up to whole steps. Example: base 150, 5 divisions, step 50; a shown value
    // of 173 gives ceil(23/50)=1, so the result is 200.
    return m_baseMax + static_cast<int>(std::ceil((shown - m_baseMax) / step)) * step;
}

void CWndSpeedCurve::AddSpeed(int64_t pts, uint32_t speedKmh)
{
    const int second = m_clock.SecondOf(pts);
    // Clamped so that the cast to signed never goes negative.
    const int32_t speed = static_cast<int32_t>(std::min<uint32_t>(speedKmh, INT32_MAX));
    const int needed = YMaxFor(speed / m_divisor);
    if (needed > m_yMax) {
        SetYMax(needed);
        InvalidatePlot();
    }
    m_series.Append(second, speed);
    InvalidateBody();
}

void CWndSpeedCurve::SetSpeedUnit(int unit)
{
    QString text = QStringLiteral("km/h");
    double divisor = 1;
    if (unit == 2) {
        text = QStringLiteral("mph");
        divisor = 1.609;
    } else if (unit == 3) {
        text = QStringLiteral("kn");
        divisor = 1.852;
    }
    m_series.SetUnitText(text);
    m_series.SetDisplayDivisor(divisor);
    m_divisor = divisor;
    // The range fits the points in the new unit.
    int32_t highest = 0;
    for (const CDrawCurve::Point& point : m_series.GetPoints()) highest = std::max(highest, point.value);
    SetYMax(YMaxFor(highest / m_divisor));
    // Redraws only once the window exists, since the constructor also lands here.
    if (IsCreated()) InvalidatePlot();
}

void CWndSpeedCurve::SetCurrentTime(int secondsFromStart)
{
    // The clock turns seconds from the group's start into the day's second before the points after
    // it are dropped.
    m_series.TruncateAfter(m_clock.SecondOfPlay(secondsFromStart));
    InvalidateBody();
}

void CWndSpeedCurve::DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end)
{
    m_series.Draw(dc, body.left, body.top, body.right, body.bottom, static_cast<int>(begin), static_cast<int>(end));
}

void CWndSpeedCurve::SetTimeRange(double begin, double end)
{
    m_series.SetXRange(begin, end);
    InvalidateBody();
}

QString CWndSpeedCurve::FormatTimeText(double second, mfcx::Point)
{
    return m_clock.FormatTime(second);
}
