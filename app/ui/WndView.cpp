/*
 * Paints the overlay window of a channel pane and passes its mouse input on to that pane. Paint
 * goes through an off-screen memory DC, and nothing is drawn while the pane has no owner dialog.
 * Each mouse point is turned into the pane's coordinates before the pane's handler gets it.
 */
#include "WndView.h"

#include "DlgVideo.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "ImgBase.h"
#include "MemDCEx.h"
#include "QuendralDlg.h"
#include "WndVideo.h"

CWndView::CWndView(CWndVideo* pane) : mfcx::Wnd(pane), m_pane(pane)
{
}

void CWndView::OnSize(int width, int height)
{
    mfcx::Wnd::OnSize(width, height);
    // Set again on every resize so the region follows the new client size.
    SetWindowRoundRgn(this, 5, 5);
}

void CWndView::OnPaint(mfcx::DC& dc)
{
    const CDlgVideo* owner = m_pane->GetOwnerDlg();
    if (owner == nullptr) return;
    const mfcx::Rect client = GetClientRect();
    CMemDCEx mem(dc, &client);
    // Black only while the dialog is open and this pane's channel exists: with 4 channels, channel
    // 3 gets black and channel 4 gets the background.
    if (owner->IsOpen() && m_pane->GetChannel() < owner->GetChannelCount()) {
        FillRectByColor(mem, client, RGB(0, 0, 0));
        return;
    }
    CImgBase* background = m_pane->GetMainWnd() != nullptr ? m_pane->GetMainWnd()->GetBackgroundImage() : nullptr;
    if (background != nullptr) background->Draw(&mem.Painter(), client, nullptr);
}

mfcx::Point CWndView::ToPane(mfcx::Point point) const
{
    // Maps from this window's client coordinates to the pane's, so the pane sees the same point
    // whichever child was clicked.
    const QPoint inPane = mapTo(m_pane, QPoint(point.x, point.y));
    return {inPane.x(), inPane.y()};
}

void CWndView::OnLButtonDown(UINT flags, mfcx::Point point)
{
    m_pane->LeftPress(ToPane(point));
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndView::OnLButtonUp(UINT flags, mfcx::Point point)
{
    m_pane->EndPanning();
    mfcx::Wnd::OnLButtonUp(flags, point);
}

void CWndView::OnLButtonDblClk(UINT, mfcx::Point)
{
    // Not passed on: the widget's default would take it for one more press.
    m_pane->DoubleClick();
}

void CWndView::OnRButtonDown(UINT flags, mfcx::Point point)
{
    // A right press also counts as a press, before the menu opens at the same point.
    m_pane->LeftPress(ToPane(point));
    m_pane->ContextMenu(ToPane(point));
    mfcx::Wnd::OnRButtonDown(flags, point);
}

void CWndView::OnMouseMove(UINT flags, mfcx::Point point)
{
    m_pane->MouseMove(ToPane(point));
    mfcx::Wnd::OnMouseMove(flags, point);
}
