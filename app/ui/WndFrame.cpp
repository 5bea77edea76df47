#include "WndFrame.h"

#include "GdiHelpers.h"
#include "MemDCEx.h"

HWND CWndFrame::GetInnerHwnd() const
{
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
    SetWindowRoundRgn(this, 5, 5);
}

void CWndFrame::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    CMemDCEx mem(dc, &client);
    mem.FillSolidRect(client, RGB(242, 242, 242));
    DrawRoundRectFrame(mem, client.left, client.top, client.right - 1, client.bottom - 1, 8, 8, RGB(127, 127, 127));
}
