/*
 * Draws and drives a scroll slider whose position lives in m_min..m_max, with m_min always 0 after
 * SetRange, and whose thumb length is m_thumbShare of the track. Presses, drags and wheel steps
 * work out a position, store it with SetPos and post a notification. Painting turns the stored
 * position into a share of the range and places the thumb from that share. The static helpers read
 * only their arguments, so OnPaint and the mouse handlers share one calculation.
 */
#include "WndPickerSlider.h"

#include "GdiHelpers.h"

#include <QCursor>

#include <algorithm>

namespace {

constexpr COLORREF kTrackColour = RGB(242, 242, 242);
constexpr COLORREF kThumbFill = RGB(195, 218, 233);
constexpr COLORREF kThumbEdge = RGB(176, 202, 218);

} // namespace

CWndPickerSlider::CWndPickerSlider(QWidget* parent) : mfcx::Wnd(parent)
{
    // Click focus lets a press take the keyboard focus; OnLButtonDown also asks for it explicitly.
    setFocusPolicy(Qt::ClickFocus);
}

void CWndPickerSlider::SetRange(int a, int b)
{
    // The first argument only gates the change: a 5, b 40 gives the range 0..40, while a 40, b 40
    // leaves the range as it was. The current position is not clamped again here.
    if (b <= a) return;
    m_min = 0;
    m_max = b;
}

void CWndPickerSlider::SetPos(int value)
{
    if (value == m_pos) return;
    // For example, 150 in the range 0..100 stores 100.
    m_pos = std::clamp(value, m_min, m_max);
    Invalidate();
}

void CWndPickerSlider::SetVertical(int vertical)
{
    if (vertical == m_vertical) return;
    m_vertical = vertical;
    Invalidate();
}

void CWndPickerSlider::SetThumbRatio(double share)
{
    // For example, 1.5 becomes 0.99, and 0 or a negative share becomes 0.01; a share such as 0.005
    // is kept as it is.
    if (share > 0.99) share = 0.99;
    if (share <= 0.00001) share = 0.01;
    if (share == m_thumbShare) return;
    m_thumbShare = share;
    Invalidate();
}

void CWndPickerSlider::SetNotify(HWND window, UINT first, UINT second)
{
    m_notify = window;
    m_firstMessage = first;
    m_secondMessage = second;
}

void CWndPickerSlider::Notify(UINT message) const
{
    // wParam carries the control id and lParam the stored, already clamped position; posting does
    // not wait for the receiver.
    if (m_notify != nullptr && message != 0)
        mfcx::PostMsg(m_notify, message, GetDlgCtrlID(), static_cast<LPARAM>(m_pos));
}

int CWndPickerSlider::ThumbLength(const mfcx::Rect& client, double share, bool vertical)
{
    // For example, a vertical client 200 high at share 0.3 gives max(50, 58) = 58; at share 0.1
    // the floor of 50 wins.
    if (vertical) return std::max(50, static_cast<int>(client.Height() * share - 2));
    return std::max(20, static_cast<int>(client.Width() * share - 2));
}

mfcx::Rect CWndPickerSlider::ThumbRect(const mfcx::Rect& client, double share, double positionShare,
                                       bool vertical)
{
    const int length = ThumbLength(client, share, vertical);
    if (vertical) {
        // The top slides over the track length less the thumb's own length. With height 200,
        // length 58 and position share 0.25: (200 − 58) × 0.25 = 35.5, so the top is 35. The min
        // keeps the bottom inside.
        int top = static_cast<int>((client.Height() - length) * positionShare + client.top);
        top = std::min(top, client.bottom - length);
        return mfcx::Rect(0, top, client.Width(), top + length);
    }
    // Horizontally the position share places the thumb's centre, and the thumb is shifted back
    // inside when it would stick out at either end.
    const int centre = static_cast<int>(client.Width() * positionShare + client.left);
    int left = centre - length / 2;
    int right = centre + length / 2;
    if (left < 0) {
        left = 0;
        right = length;
    } else if (right > client.right) {
        right = client.right;
        left = client.right - length;
    }
    const int height = client.Height();
    return mfcx::Rect(left, client.top, right, client.top + height);
}

int CWndPickerSlider::PosFromPoint(const mfcx::Rect& client, double share, bool vertical, mfcx::Point point,
                                   int min, int max)
{
    const int length = ThumbLength(client, share, vertical);
    const int near = vertical ? client.top : client.left;
    const int far = vertical ? client.bottom : client.right;
    const int at = vertical ? point.y : point.x;
    // An empty track has no positions, so 0 is returned.
    if (far - near <= 0) return 0;
    // With width 200 and share 0.5 the thumb is 98. A point at 160 reaches 160 + 49 ≥ 200 and
    // returns the maximum; a point at 100 maps to 100 / 200 × 100 = 50 in 0..100.
    if (at > far || at + length / 2 >= far) return max;
    const int pos = static_cast<int>(static_cast<double>(at - near) / (far - near) * (max - min) + min);
    return std::clamp(pos, min, max);
}

void CWndPickerSlider::DrawTrack(mfcx::DC& dc, const mfcx::Rect& rect, bool)
{
    FillSolidRect(dc, rect, kTrackColour);
}

void CWndPickerSlider::DrawThumb(mfcx::DC& dc, const mfcx::Rect& thumb, bool vertical)
{
    const int corner = vertical ? 6 : 8;
    // A pen of the fill colour keeps the filled shape's outline the same colour; the edge colour
    // is drawn afterwards as a separate frame.
    const mfcx::Pen pen = dc.SelectPen(mfcx::Pen{kThumbFill, 1, mfcx::PenStyle::Solid});
    FillRoundRect(dc, thumb.left, thumb.top, thumb.right, thumb.bottom, corner, corner, kThumbFill);
    dc.SelectPen(pen);
    DrawRoundRectFrame(dc, thumb.left, thumb.top, thumb.right, thumb.bottom, corner, corner, kThumbEdge);
}

void CWndPickerSlider::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    if (client.IsEmpty()) return;
    // For example, position 25 in 0..100 gives 0.25; an empty range draws the thumb at the start.
    const double positionShare = m_max > m_min ? static_cast<double>(m_pos - m_min) / (m_max - m_min) : 0;
    DrawTrack(dc, client, IsVertical());
    DrawThumb(dc, ThumbRect(client, m_thumbShare, positionShare, IsVertical()), IsVertical());
}

void CWndPickerSlider::OnLButtonDown(UINT flags, mfcx::Point point)
{
    setFocus(Qt::MouseFocusReason);
    if (m_cursorId != 0) setCursor(Qt::ClosedHandCursor);
    m_dragging = 1;
    // The press posts the first notification even when the position did not change.
    SetPos(PosFromPoint(GetClientRect(), m_thumbShare, IsVertical(), point, m_min, m_max));
    Notify(m_firstMessage);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndPickerSlider::OnMouseMove(UINT flags, mfcx::Point point)
{
    if (m_dragging != 0) {
        SetPos(PosFromPoint(GetClientRect(), m_thumbShare, IsVertical(), point, m_min, m_max));
        Notify(m_secondMessage);
    }
    mfcx::Wnd::OnMouseMove(flags, point);
}

void CWndPickerSlider::OnLButtonUp(UINT flags, mfcx::Point point)
{
    m_dragging = 0;
    if (m_cursorId != 0) unsetCursor();
    mfcx::Wnd::OnLButtonUp(flags, point);
}

void CWndPickerSlider::WheelStep(int delta)
{
    if (delta == 0) return;
    // Only the sign of delta counts. At position 0 a positive delta asks for −1, which is below
    // the minimum, so nothing changes and nothing is posted.
    const int next = delta > 0 ? m_pos - 1 : m_pos + 1;
    if (next < m_min || next > m_max) return;
    SetPos(next);
    Notify(m_firstMessage);
}

bool CWndPickerSlider::OnMouseWheel(UINT flags, int delta, mfcx::Point point)
{
    WheelStep(delta);
    // The wheel goes on to the parent, which decides whether it also acts.
    return mfcx::Wnd::OnMouseWheel(flags, delta, point);
}
