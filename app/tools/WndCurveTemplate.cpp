/*
 * Sets up and draws the fourth curve page. The constructor gives each of the eight series the
 * whole day as its x range, plus its fixed y range, grid rows and row labels from kScales.
 * OnCreate loads the round event mark from the theme. DrawCurve narrows every series to the
 * visible range, then draws either the event grid and marks (modes 2000 and 2001) or the one
 * series SeriesForMode picks. SetFileInfo and ClearRecording set or clear the day whose events get
 * marks, and every setter repaints.
 */
#include "WndCurveTemplate.h"

#include "BindImage.h"
#include "CurveMath.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "Setting.h"
#include "SkinNames.h"

#include <QFontMetrics>

namespace {

// The y scale of each series: range, grid rows, and the label of row i as
// first + step * i.
struct SeriesScale
{
    int mode;
    int min;
    int max;
    int divisions;
    int labelFirst;
    int labelStep;
};

// One entry per series, in m_series order; for mode 3001 rows 0..9 are labelled -10 + 6 * row, so
// -10, -4, 2 up to 44.
constexpr SeriesScale kScales[CWndCurveTemplate::kSeriesCount] = {
    {2004, 0, 9, 8, 1, 1},         {3001, -10, 50, 10, -10, 6}, {3002, 0, 400, 5, 0, 80},
    {4001, 0, 10, 5, 0, 2},        {4002, 0, 10000, 10, 0, 1000}, {4003, 0, 80, 8, 0, 10},
    {4004, 0, 5000, 5, 0, 1000},   {4005, 0, 10000, 5, 0, 2000},
};

constexpr COLORREF kGridColour = RGB(0xAE, 0xAE, 0xAE);
constexpr int kEventRows = 9;
constexpr int kMarkSize = 22;

} // namespace

CWndCurveTemplate::CWndCurveTemplate(QWidget* parent) : CWndCurveBase(parent)
{
    for (int i = 0; i < kSeriesCount; ++i) {
        const SeriesScale& scale = kScales[i];
        CDrawCurve& series = m_series[static_cast<size_t>(i)];
        series.SetXRange(0, kDaySeconds);
        series.SetYRange(scale.min, scale.max);
        series.SetYDivisions(scale.divisions);
        for (int row = 0; row < scale.divisions; ++row)
            series.SetYLabel(row, QString::number(scale.labelFirst + scale.labelStep * row));
    }
}

int CWndCurveTemplate::OnCreate()
{
    if (CWndCurveBase::OnCreate() == -1) return -1;
    m_eventPicture =
        LoadImgByFileA((CSetting::GetInstance()->GetThemePath() + SkinNames::kRoundPoint).c_str(), 1);
    return 0;
}

int CWndCurveTemplate::SeriesForMode(int mode)
{
    // 2005 is checked before the table search and shares series 1, the series of mode 3001.
    if (mode == 2005) return 1;
    for (int i = 0; i < kSeriesCount; ++i)
        if (kScales[i].mode == mode) return i;
    return -1;
}

void CWndCurveTemplate::SetFileInfo(const _tagRecFileInfo* info)
{
    if (info == nullptr) return;
    m_eventYear = info->start.wYear;
    m_eventMonth = info->start.wMonth;
    m_eventDay = info->start.wDay;
    InvalidatePlot();
}

void CWndCurveTemplate::ClearRecording()
{
    m_eventYear = m_eventMonth = m_eventDay = 0;
    InvalidatePlot();
}

void CWndCurveTemplate::SetMode(int mode)
{
    m_mode = mode;
    Invalidate();
}

void CWndCurveTemplate::SetEventList(const std::vector<_tagRecEvent>& events)
{
    m_events = events;
    Invalidate();
}

void CWndCurveTemplate::DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end)
{
    // Every series is narrowed to the visible range before drawing, even when the event view is
    // shown instead.
    for (CDrawCurve& series : m_series) series.SetXRange(begin, end);
    if (m_mode == 2000 || m_mode == 2001) {
        DrawEvents(dc, body, begin, end);
        return;
    }
    const int shown = SeriesForMode(m_mode);
    if (shown >= 0)
        m_series[static_cast<size_t>(shown)].Draw(dc, body.left, body.top, body.right, body.bottom,
                                                  static_cast<int>(begin), static_cast<int>(end));
}

void CWndCurveTemplate::DrawEvents(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end)
{
    // An empty body or an empty or reversed range draws nothing, not even the grid.
    if (body.IsEmpty() || begin >= end) return;
    // Row i lies i steps above the bottom edge and is labelled i, for i from 0 to 8; a 180-pixel
    // body gives 20-pixel steps.
    const double step = body.Height() / static_cast<double>(kEventRows);
    dc.SaveDC();
    dc.SelectFont(CreateUiFont(12, 700));
    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.SetTextColor(RGB(0, 0, 0));
    const int textHeight = QFontMetrics(dc.GetFont()).boundingRect(QStringLiteral("ABC中文")).height();
    for (int i = 0; i < kEventRows; ++i) {
        const int y = static_cast<int>(body.bottom - i * step);
        dc.DrawText(QString::number(i),
                    mfcx::Rect(body.left - 40, y + textHeight / 2 - textHeight, body.left - 2, y + textHeight / 2),
                    mfcx::kTextSingleLine | mfcx::kTextVCenter | mfcx::kTextRight);
        DrawLine(dc, POINT{body.left, y}, POINT{body.right, y}, kGridColour, mfcx::PenStyle::Solid);
    }
    dc.RestoreDC();
    if (m_events.empty() || m_eventPicture == nullptr || m_eventPicture->HasPic() == 0) return;
    const QImage& picture = *m_eventPicture->GetImage();
    // With a 222-pixel body the stagger step is (222 - 22) / 20 = 10 pixels.
    const int spread = (body.Height() - kMarkSize) / 20;
    const int centre = (body.top + body.bottom) / 2;
    for (size_t k = 0; k < m_events.size(); ++k) {
        const SYSTEMTIME& time = m_events[k].time;
        // Only events dated on the day SetFileInfo gave get a mark; events outside the visible
        // seconds are skipped next.
        if (time.wYear != m_eventYear || time.wMonth != m_eventMonth || time.wDay != m_eventDay) continue;
        const int second = StartSecondOfDay(time);
        if (second < begin || second > end) continue;
        // For the offset that follows, k 0 gives 0, k 1 gives one spread up, and k 2 to 5 give two
        // to five spreads down; the pattern repeats every six events.
        const int x = ValueToX(body, second, begin, end);
        // Neighbouring marks are staggered up and down so that they stay apart.
        const int offset = static_cast<int>(k % 6) * (k / 2 != 0 ? 1 : -1) * spread;
        const int left = x - kMarkSize / 2; // the mark is centred on its time
        // The picture is scaled into a 22-pixel square whose bottom edge lies at centre plus
        // offset.
        dc.StretchImage(mfcx::Rect(left, centre + offset - kMarkSize, left + kMarkSize, centre + offset), picture,
                        mfcx::Rect(0, 0, picture.width(), picture.height()));
    }
}
