/*
 * A grey rounded frame that holds an inner window or, in its place, a notice. A non-empty notice
 * hides the inner window and is painted as wrapped text; an empty notice shows the window again.
 */
#include "WndFrame.h"

#include "GdiHelpers.h"
#include "MemDCEx.h"

#include <algorithm>

void CWndFrame::SetNotice(const QString& text)
{
    m_notice = text;
    m_inner.ShowWindow(text.isEmpty());
    Invalidate();
}

HWND CWndFrame::GetInnerHwnd() const
{
    // Before the frame is created there is no inner handle, so null is returned.
    return IsCreated() ? m_inner.GetSafeHwnd() : nullptr;
}

int CWndFrame::OnCreate()
{
    return m_inner.Create(this, mfcx::Rect(), kInnerId) ? 0 : -1;
}

void CWndFrame::OnSize(int width, int height)
{
    mfcx::Wnd::OnSize(width, height);
    const mfcx::Rect client = GetClientRect();
    if (!m_inner.IsCreated() || client.IsEmpty()) return;
    // The inner window starts one pixel left of and above the client area.
    m_inner.MoveWindow(mfcx::Rect(client.left - 1, client.top - 1, client.right - 3, client.bottom - 3));
    // The rounded region is set again after each resize, because it depends on the size.
    SetWindowRoundRgn(this, 5, 5);
}

void CWndFrame::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    CMemDCEx mem(dc, &client);
    mem.FillSolidRect(client, RGB(242, 242, 242));
    DrawRoundRectFrame(mem, client.left, client.top, client.right - 1, client.bottom - 1, 8, 8, RGB(127, 127, 127));
    if (m_notice.isEmpty()) return;
    mem.SetBkMode(mfcx::BkMode::Transparent);
    mem.SelectFont(CreateUiFont(14, 400));
    mem.SetTextColor(RGB(96, 96, 96));
    // Word-wrapped from just above the middle, which a line or two fills.
    mfcx::Rect text = client.Deflate(12, 12);
    // For a client area 200 pixels high, the text starts at max(12, 80) = 80.
    text.top = std::max(text.top, client.top + client.Height() / 2 - 20);
    mem.DrawText(m_notice, text, mfcx::kTextCenter | mfcx::kTextWordBreak | mfcx::kTextNoPrefix);
}
