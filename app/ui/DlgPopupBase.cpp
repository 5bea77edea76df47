/*
 * Builds a frameless popup on CDialogBase. OnCreate makes the title bar child, keeping it only if
 * Create succeeds, then calls the derived OnCreateClient hook before the base OnCreate. OnSize
 * places the bar, calls OnSizeClient and, unless the theme is flat, gives the window a rounded
 * region; OnPaint draws the theme frame and then OnDrawClient. Mouse events feed m_drag before the
 * base handlers, and hiding cancels it.
 */
#include "DlgPopupBase.h"

#include "GdiHelpers.h"
#include "GlobalFont.h"
#include "PathManager.h"
#include "Region.h"
#include "WndPopoTitle.h"

// Half-scaled height: at 144 DPI, ScaleByDpi(30) is 45, so the bar is (30 + 45) / 2 = 37 pixels.
CDlgPopupBase::CDlgPopupBase(QWidget* parent) : CDialogBase(parent), m_titleHeight(ScaleByDpiHalf(30))
{
    setWindowFlag(Qt::FramelessWindowHint);
}

CDlgPopupBase::~CDlgPopupBase() = default;

void CDlgPopupBase::SetTitle(const QString& text)
{
    SetWindowText(text);
    // The bar draws the window text, so it must repaint; before OnCreate no bar exists and only
    // the text changes.
    if (m_title) m_title->Invalidate();
}

void CDlgPopupBase::MoveTo(int x, int y, QWidget* control)
{
    if (control == nullptr) return;
    control->move(x, y);
    control->update();
}

int CDlgPopupBase::OnCreate()
{
    if (!m_title) {
        auto title = std::make_unique<CWndPopoTitle>(this);
        title->SetHeight(m_titleHeight);
        const int width = GetClientRect().Width();
        // A bar that cannot be made is left out; the popup works without it.
        if (title->Create(this, mfcx::Rect(1, 1, width - 1, 1 + m_titleHeight), kTitleId)) m_title = std::move(title);
    }
    // The hook runs before the base OnCreate and so can already use GetTitleBar.
    OnCreateClient();
    return CDialogBase::OnCreate();
}

void CDlgPopupBase::OnDestroy()
{
    CDialogBase::OnDestroy();
    // The base runs first, then the bar is destroyed and released, so GetTitleBar is null
    // afterwards.
    if (m_title) m_title->DestroyWindow();
    m_title.reset();
}

void CDlgPopupBase::OnSize(int width, int height)
{
    CDialogBase::OnSize(width, height);
    // The bar spans x 1 to width - 1, inside the 1-pixel frame, at the height it was given.
    if (m_title) m_title->MoveWindow(mfcx::Rect(1, 1, width - 1, 1 + m_title->GetHeight()));
    OnSizeClient(width, height);
    if (!CPathManager::Instance().IsFlatDesign()) SetRoundRectRgn(this, 0, 0, width + 1, height + 1, 6, 6);
    Invalidate();
}

void CDlgPopupBase::OnPaint(mfcx::DC& dc)
{
    CPathManager::Instance().DrawPopupFrame(dc, GetClientRect());
    OnDrawClient(dc);
}

// The face is the popup's caption: pressing a free spot of it drags the
// popup, as its title bar does.
void CDlgPopupBase::OnLButtonDown(UINT flags, mfcx::Point point)
{
    m_drag.Press(this, *this, point);
    CDialogBase::OnLButtonDown(flags, point);
}

void CDlgPopupBase::OnMouseMove(UINT flags, mfcx::Point point)
{
    m_drag.Move(*this, flags, point);
    CDialogBase::OnMouseMove(flags, point);
}

void CDlgPopupBase::OnLButtonUp(UINT flags, mfcx::Point point)
{
    m_drag.Release(*this, point);
    CDialogBase::OnLButtonUp(flags, point);
}

void CDlgPopupBase::hideEvent(QHideEvent* event)
{
    // A drag pressed before hiding would otherwise survive into the next showing.
    m_drag.Cancel();
    CDialogBase::hideEvent(event);
}
