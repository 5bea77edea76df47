/*
 * A base window that draws a time axis over a day, a movable cursor marker with its time text, a
 * horizontal time slider and an optional vertical row slider. Subclasses draw the plot body
 * through virtual hooks: DrawCurve, SetTimeRange, FormatTimeText, DrawBackground, OnDblClkTime and
 * OnScrollRows. LayoutCurveWindow computes every rectangle from the client size; Layout stores
 * them and moves the axis and the sliders. m_scale holds the visible range, the cursor second and
 * the zoom level. Clicks, drags, the wheel and slider messages change it. UpdateCursor,
 * SetTimeRange and invalidations then carry the change to the marker, the subclass and the screen.
 */
#include "WndCurveBase.h"

#include "CurveMath.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "ImgBase.h"
#include "QtConvert.h"
#include "Setting.h"
#include "SkinNames.h"
#include "WindowMessages.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

constexpr COLORREF kFrameLine = RGB(0x7F, 0x7F, 0x7F);
constexpr COLORREF kBackgroundLow = RGB(0xE8, 0xE8, 0xE8);
constexpr COLORREF kCursorTextColour = RGB(0x20, 0x20, 0x20);
constexpr COLORREF kZoomLabelFace = RGB(0xFA, 0xFA, 0xFA);
constexpr COLORREF kZoomLabelEdge = RGB(0xCA, 0xCA, 0xCA);
constexpr int kSliderBand = 12;
constexpr int kRightMargin = 40;

// The height of a line of the interface font of 12 pixels, at least 14.
int MeasureTextHeight()
{
    const QFontMetrics metrics(CreateUiFont(12, 400));
    // The sample mixes Latin and CJK glyphs, so the measured box covers both scripts.
    return std::max(14, metrics.boundingRect(QStringLiteral("ABC中文")).height());
}

} // namespace

// Example: client 0,0,500,200, label width 60, text height 16, both sliders (bands 12) give plot
// 60,4,448,178, cursor text 60,4,448,20, axis band 60,20,448,40, body 60,44,448,178 and row slider
// 452,40,460,178.
CurveLayout LayoutCurveWindow(const mfcx::Rect& client, int labelWidth, int textHeight, bool timeSlider,
                              bool rowSlider)
{
    const int l = client.left;
    const int t = client.top;
    const int r = client.right;
    const int b = client.bottom;
    // A text height below 14 is raised to 14, the same floor MeasureTextHeight uses.
    const int h = std::max(14, textHeight);
    const int hb = timeSlider ? kSliderBand : 0;
    const int vb = rowSlider ? kSliderBand : 0;

    CurveLayout layout;
    layout.plotArea = mfcx::Rect(l, t, r - kRightMargin - vb, b - hb);
    layout.plot = mfcx::Rect(l + labelWidth, t + 4, r - kRightMargin - vb, b - 10 - hb);
    const mfcx::Rect& p = layout.plot;
    layout.cursorText = mfcx::Rect(p.left, t + 4, p.right, t + 4 + h);
    layout.axisBand = mfcx::Rect(p.left, t + 4 + h, p.right, t + 4 + h + 20);
    layout.topBand = mfcx::Rect(l, t, r - kRightMargin - vb, t + 4 + h + 20);
    layout.body = mfcx::Rect(p.left, layout.axisBand.bottom + 4, p.right, p.bottom);
    const int m = (p.left + p.right) / 2;
    // The zoom label is 60 pixels wide, centred on the plot and inset 10 pixels inside the body's
    // top and bottom.
    layout.zoomLabel = mfcx::Rect(m - 30, layout.body.top + 10, m + 30, layout.body.bottom - 10);
    layout.timeSliderArea = mfcx::Rect(l, b - hb, r, b);
    // A hidden slider keeps an empty rectangle, and Layout does not move it.
    if (timeSlider) layout.timeSlider = mfcx::Rect(l + 1, b - hb, r - 1, b - 2);
    if (rowSlider) {
        const int x = r - 36 - vb;
        layout.rowSlider = mfcx::Rect(x, layout.axisBand.bottom, x + vb - 4, p.bottom);
    }
    return layout;
}

CWndCurveBase::CWndCurveBase(QWidget* parent) : mfcx::Wnd(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    // The image object lives as long as the window; OnCreate only loads a file into it.
    m_cursorPicture = CImgBase::SCreateImage();
}

CWndCurveBase::~CWndCurveBase()
{
    CImgBase::SDeleteImage(m_cursorPicture);
}

int CWndCurveBase::OnCreate()
{
    if (mfcx::Wnd::OnCreate() == -1) return -1;
    m_textHeight = MeasureTextHeight();
    const std::string theme = CSetting::GetInstance()->GetThemePath();
    const auto path = [&theme](const char* name) { return theme + name; };

    m_timeSlider.Create(this, mfcx::Rect(), kTimeSliderId, true);
    m_timeSlider.SetNotify(GetSafeHwnd(), WM_SLIDER_POS_SET, WM_SLIDER_DRAGGING);
    m_timeSlider.SetThumbRatio(1.0);
    m_timeSlider.SetVertical(0);
    m_timeSlider.SetRange(0, kDaySeconds);
    m_timeSlider.LoadBackImages(path(SkinNames::kSliderBkLeft).c_str(), path(SkinNames::kSliderBkMid).c_str(),
                                path(SkinNames::kSliderBkRight).c_str());
    m_timeSlider.LoadThumbImages(path(SkinNames::kSliderThumbLeft).c_str(),
                                 path(SkinNames::kSliderThumbMid).c_str(),
                                 path(SkinNames::kSliderThumbRight).c_str());

    m_rowSlider.Create(this, mfcx::Rect(), kRowSliderId, true);
    // The row slider starts hidden; ShowRowSlider keeps m_rowSliderVisible in step with it.
    m_rowSlider.ShowWindow(false);
    m_rowSlider.SetNotify(GetSafeHwnd(), WM_SLIDER_POS_SET, WM_SLIDER_DRAGGING);
    m_rowSlider.SetThumbRatio(1.0);
    m_rowSlider.SetVertical(1);
    m_rowSlider.SetRange(0, 4);

    // When LoadFile returns 0 the image is freed; PaintWindow draws the marker only when HasPic is
    // nonzero.
    if (m_cursorPicture != nullptr && m_cursorPicture->LoadFile(path(SkinNames::kTimeScaleThumb).c_str()) == 0)
        m_cursorPicture->FreeImg();
    Layout();
    return 0;
}

void CWndCurveBase::OnDestroy()
{
    mfcx::Wnd::OnDestroy();
    // Hiding the zoom label also kills its timer.
    HideZoomLabel();
}

void CWndCurveBase::OnSize(int width, int height)
{
    mfcx::Wnd::OnSize(width, height);
    Layout();
}

void CWndCurveBase::Layout()
{
    const mfcx::Rect client = GetClientRect();
    // The last layout is kept before creation and while the client is empty.
    if (!IsCreated() || client.IsEmpty()) return;
    m_layout = LayoutCurveWindow(client, m_labelWidth, m_textHeight, m_timeSliderVisible != 0,
                                 m_rowSliderVisible != 0);
    const mfcx::Rect& band = m_layout.axisBand;
    // The axis is one pixel narrower on the right than its band.
    m_scale.SetAxisRect(mfcx::Rect(band.left, band.top, band.right - 1, band.bottom));
    if (m_timeSliderVisible != 0) m_timeSlider.MoveWindow(m_layout.timeSlider);
    if (m_rowSliderVisible != 0) m_rowSlider.MoveWindow(m_layout.rowSlider);
    // The cursor stays on its second: the axis it lies on may have moved
    // (a window first shown after its cursor was set, or resized).
    SetCursorX(m_scale.CursorToX());
    Invalidate();
}

void CWndCurveBase::SetCursorX(int x)
{
    const mfcx::Rect oldMark = m_cursorMark;
    m_cursorX = x;
    // The marker is 14 pixels wide, centred on x, and runs from the axis band's top to the plot's
    // bottom.
    m_cursorMark = mfcx::Rect(x - 7, m_layout.axisBand.top, x + 7, m_layout.plot.bottom);
    // The text stays inside the client, shifted in from whichever edge it
    // would cross.
    mfcx::Rect text(x - 80, m_layout.cursorText.top, x + 80, m_layout.cursorText.bottom);
    const mfcx::Rect client = GetClientRect();
    if (text.left < client.left) {
        // Example: x = 30 with client left 0 gives text left -50, shifted by 51 to span 1..161.
        text = text.Offset(client.left + 1 - text.left, 0);
    } else if (text.right > client.right) {
        text = text.Offset(client.right - 1 - text.right, 0);
    }
    m_cursorTextRect = text;
    // Both the old and the new marker areas are repainted, so the old marker is erased.
    InvalidateRect(oldMark);
    InvalidateRect(m_cursorMark);
    InvalidateCursorText();
}

void CWndCurveBase::InvalidateCursorText()
{
    // The text's patch reaches down into the axis band, and the labels it
    // leaves out reach past it: the band is drawn again whole, so that no
    // label keeps the part the patch covered. The text may stand over the
    // right margin.
    const mfcx::Rect& band = m_layout.topBand;
    InvalidateRect(mfcx::Rect(band.left, band.top, GetClientRect().right, band.bottom));
}

void CWndCurveBase::UpdateCursor()
{
    const int x = m_scale.CursorToX();
    // The marker is redrawn only when the cursor's pixel changes.
    if (x != m_cursorX) SetCursorX(x);
}

void CWndCurveBase::ClickInPlot(mfcx::Point point)
{
    // Clicks outside the plot leave the cursor alone; the marker moves to the point, then the
    // scale takes its second from it.
    if (!m_layout.plot.Contains(point)) return;
    SetCursorX(point.x);
    m_scale.SetCurrentFromPoint(point);
}

void CWndCurveBase::SetCursorTextFor(mfcx::Point point)
{
    QString text = FormatTimeText(m_scale.GetCursor(), point);
    // Unchanged text skips the band repaint.
    if (text == m_cursorText) return;
    m_cursorText = std::move(text);
    InvalidateCursorText();
}

void CWndCurveBase::RefreshCursorText()
{
    // No mouse point applies here, so (0,0) is passed; the base FormatTimeText ignores it.
    SetCursorTextFor(mfcx::Point(0, 0));
}

void CWndCurveBase::SetCursorSecond(int second)
{
    m_scale.SetCursor(second);
    UpdateCursor();
    RefreshCursorText();
}

void CWndCurveBase::InvalidatePlot()
{
    InvalidateRect(m_layout.plotArea);
    InvalidateRect(m_layout.topBand);
}

void CWndCurveBase::InvalidateBody()
{
    const mfcx::Rect& body = m_layout.body;
    // The 10 extra pixels reach down to the top of the time slider's band, below the plot's
    // bottom.
    InvalidateRect(mfcx::Rect(body.left, body.top, body.right, body.bottom + 10));
}

void CWndCurveBase::AfterRangeChange(bool fromSlider)
{
    UpdateCursor();
    // When the change came from the time slider, its thumb is not reset under the user's drag.
    if (!fromSlider) {
        m_timeSlider.SetThumbRatio(m_scale.GetSpanRatio());
        m_timeSlider.SetPos(static_cast<int>(m_scale.GetEnd()));
    }
    SetTimeRange(m_scale.GetBegin(), m_scale.GetEnd());
    InvalidatePlot();
}

void CWndCurveBase::ShowWholeDay()
{
    // The cursor stood on a second of the recording forgotten.
    m_scale.SetCursor(0);
    SetVisibleRange(0, kDaySeconds);
    RefreshCursorText();
}

void CWndCurveBase::SetVisibleRange(double begin, double end)
{
    m_scale.SetRange(begin, end);
    AfterRangeChange(false);
}

void CWndCurveBase::ScrollToSliderPos(int pos)
{
    // Positions at 99% or more of the day snap to the day's end, so the last view is reachable
    // despite integer positions.
    const int end = pos / static_cast<double>(kDaySeconds) >= 0.99 ? kDaySeconds : pos;
    m_scale.ScrollToEnd(end);
    AfterRangeChange(true);
}

void CWndCurveBase::ShowRowSlider(bool show)
{
    // Nothing happens when the state is unchanged; otherwise the layout is recomputed, since the
    // slider band narrows the plot.
    if ((m_rowSliderVisible != 0) == show) return;
    m_rowSliderVisible = show ? 1 : 0;
    m_rowSlider.ShowWindow(show);
    Layout();
    InvalidatePlot();
}

void CWndCurveBase::SetLabelWidth(int width)
{
    if (width == m_labelWidth) return;
    m_labelWidth = width;
    Layout();
    Invalidate();
}

void CWndCurveBase::ShowZoomLabel()
{
    // Hiding first restarts the timer, so repeated wheel steps keep the label up until
    // kZoomLabelMs after the last one.
    HideZoomLabel();
    m_zoomLabelVisible = 1;
    SetTimer(kZoomLabelTimer, kZoomLabelMs);
    InvalidateRect(m_layout.zoomLabel);
}

void CWndCurveBase::HideZoomLabel()
{
    KillTimer(kZoomLabelTimer);
    m_zoomLabelVisible = 0;
    InvalidateRect(m_layout.zoomLabel);
}

void CWndCurveBase::OnTimer(UINT id)
{
    if (id == kZoomLabelTimer) {
        HideZoomLabel();
        return;
    }
    mfcx::Wnd::OnTimer(id);
}

void CWndCurveBase::OnLButtonDown(UINT flags, mfcx::Point point)
{
    m_buttonDown = 1;
    // Focus moves here, so a row slider that had focus no longer takes the wheel.
    setFocus(Qt::MouseFocusReason);
    ClickInPlot(point);
    SetCursorTextFor(point);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndCurveBase::OnMouseMove(UINT flags, mfcx::Point point)
{
    // Dragging moves the cursor only while the button has been held since OnLButtonDown.
    if (m_buttonDown != 0) {
        ClickInPlot(point);
        SetCursorTextFor(point);
    }
    mfcx::Wnd::OnMouseMove(flags, point);
}

void CWndCurveBase::OnLButtonUp(UINT flags, mfcx::Point point)
{
    m_buttonDown = 0;
    mfcx::Wnd::OnLButtonUp(flags, point);
}

void CWndCurveBase::OnLButtonDblClk(UINT flags, mfcx::Point point)
{
    // The cursor second was already set from this point by the button-down that came before the
    // double click.
    if (m_layout.body.Contains(point)) OnDblClkTime(m_scale.GetCursor(), point);
    mfcx::Wnd::OnLButtonDblClk(flags, point);
}

bool CWndCurveBase::OnMouseWheel(UINT, int delta, mfcx::Point point)
{
    if (m_rowSliderVisible != 0 && m_rowSlider.hasFocus()) {
        // The wheel belongs to the focused row slider; one that came from
        // the slider itself has stepped it already.
        if (!m_layout.rowSlider.Contains(point)) m_rowSlider.WheelStep(delta);
        return true;
    }
    // A positive delta zooms in; zero or a negative delta zooms out.
    if (delta > 0) {
        m_scale.ZoomIn();
    } else {
        m_scale.ZoomOut();
    }
    UpdateCursor();
    ShowZoomLabel();
    // These are the same updates as AfterRangeChange(false), after the zoom label is shown.
    m_timeSlider.SetThumbRatio(m_scale.GetSpanRatio());
    m_timeSlider.SetPos(static_cast<int>(m_scale.GetEnd()));
    SetTimeRange(m_scale.GetBegin(), m_scale.GetEnd());
    InvalidatePlot();
    return true;
}

LRESULT CWndCurveBase::OnMessage(mfcx::Msg& msg)
{
    if (msg.message == WM_SLIDER_POS_SET) {
        if (msg.wParam == kTimeSliderId) {
            ScrollToSliderPos(static_cast<int>(msg.lParam));
        } else {
            // Any slider id other than the time slider's is treated as the row slider.
            OnScrollRows(static_cast<int>(msg.lParam));
        }
        return 0;
    }
    if (msg.message == WM_SLIDER_DRAGGING) {
        // A time-slider drag scrolls live; row-slider drags wait for the final position.
        if (msg.wParam == kTimeSliderId) ScrollToSliderPos(static_cast<int>(msg.lParam));
        return 0;
    }
    return mfcx::Wnd::OnMessage(msg);
}

void CWndCurveBase::OnPaint(mfcx::DC& dc)
{
    PaintWindow(dc);
}

void CWndCurveBase::PaintWindow(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    if (client.IsEmpty()) return;
    const CurveLayout& l = m_layout;
    DrawBackground(dc, client);
    FillSolidRect(dc, mfcx::Rect(l.body.left, l.body.top, l.body.left + 1, l.body.bottom), kFrameLine);
    FillSolidRect(dc, mfcx::Rect(l.body.right - 1, l.body.top, l.body.right, l.body.bottom), kFrameLine);
    // The marker and its time text, while the cursor lies on the plot. The
    // text stands on a white patch that reaches down to the axis labels'
    // baseline; the labels it would cross are left out whole, so that none
    // shows cut; the marker goes over the patch.
    const bool cursorShown = m_cursorX >= l.plot.left && m_cursorX <= l.plot.right;
    const bool textShown = cursorShown && !m_cursorText.isEmpty();
    // This first pass only measures the text, to build the patch the scale uses to leave out the
    // axis labels underneath it.
    dc.SaveDC();
    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.SelectFont(CreateUiFont(12, 400));
    mfcx::Rect patch;
    if (textShown) {
        const mfcx::Size extent = dc.GetTextExtent(m_cursorText);
        const int centre = (m_cursorTextRect.left + m_cursorTextRect.right) / 2;
        // The patch is the text's width plus 6 pixels and runs from the text's top down to 10
        // pixels into the axis band.
        patch = mfcx::Rect(centre - extent.cx / 2 - 3, m_cursorTextRect.bottom - extent.cy, centre + extent.cx / 2 + 3,
                           l.axisBand.top + 10);
    }
    dc.RestoreDC();
    m_scale.Draw(dc, l.axisBand, patch);
    // The subclass's body is drawn after the axis and before the patch and marker, so the marker
    // stays on top.
    DrawCurve(dc, l.body, m_scale.GetBegin(), m_scale.GetEnd());
    dc.SaveDC();
    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.SelectFont(CreateUiFont(12, 400));
    if (textShown) FillSolidRect(dc, patch, RGB(0xFF, 0xFF, 0xFF));
    if (cursorShown && m_cursorPicture != nullptr && m_cursorPicture->HasPic() != 0) {
        const QImage& image = *m_cursorPicture->GetImage();
        dc.StretchImage(m_cursorMark, image, mfcx::Rect(0, 0, image.width(), image.height()));
    }
    if (textShown) {
        dc.SetTextColor(kCursorTextColour);
        dc.DrawText(m_cursorText, m_cursorTextRect, mfcx::kTextSingleLine | mfcx::kTextBottom | mfcx::kTextCenter);
    }
    if (m_zoomLabelVisible != 0) {
        const mfcx::Rect& z = l.zoomLabel;
        const mfcx::Pen pen = dc.SelectPen(mfcx::Pen{kZoomLabelEdge, 1, mfcx::PenStyle::Solid});
        FillRoundRect(dc, z.left, z.top, z.right, z.bottom, 8, 8, kZoomLabelFace);
        dc.SelectPen(pen);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.DrawText(m_scale.GetLevelLabel(), z, mfcx::kTextSingleLine | mfcx::kTextVCenter | mfcx::kTextCenter);
    }
    dc.RestoreDC();
}

void CWndCurveBase::DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double, double)
{
    // Without an override the body is only framed.
    DrawRoundRectFrame(dc, body.left, body.top, body.right, body.bottom, 7, 7, RGB(0, 0, 0));
}

void CWndCurveBase::SetTimeRange(double, double) {}

QString CWndCurveBase::FormatTimeText(double second, mfcx::Point)
{
    const int s = static_cast<int>(second);
    // Example: 3725 seconds gives 01:02:05.
    return QString::asprintf("%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
}

void CWndCurveBase::DrawBackground(mfcx::DC& dc, const mfcx::Rect& client)
{
    // The top 40% of the client is white, and the rest fades from white to kBackgroundLow.
    const int split = client.top + static_cast<int>(client.Height() * 0.4);
    FillSolidRect(dc, mfcx::Rect(client.left, client.top, client.right, split), RGB(0xFF, 0xFF, 0xFF));
    GradientFillV(dc, mfcx::Rect(client.left, split, client.right, client.bottom), RGB(0xFF, 0xFF, 0xFF),
                  kBackgroundLow);
}

void CWndCurveBase::OnDblClkTime(double, mfcx::Point) {}

void CWndCurveBase::OnScrollRows(int) {}
