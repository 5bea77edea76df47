/*
 * Turns the Qt button's state into an ItemState on each paint and hands it to DrawItem. A click
 * becomes a kCommandClicked command with this control's id, sent to the parent window only when
 * one exists. Enter and leave events set the hot flag, which SetHot repaints at once.
 */
#include "OwnerDrawButton.h"

namespace mfcx {

OwnerDrawButton::OwnerDrawButton(QWidget* parent) : WndT<QAbstractButton>(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        WndCore* parentWnd = GetParentWnd();
        if (parentWnd != nullptr) parentWnd->SendCommand(GetDlgCtrlID(), kCommandClicked);
    });
}

void OwnerDrawButton::SetCheck(bool checked)
{
    // An unchanged check state returns before Invalidate, so repeated calls cause no extra
    // repaint.
    if (checked == m_checked) return;
    m_checked = checked;
    Invalidate();
}

void OwnerDrawButton::DrawItem(DC&, const ItemState&) {}

void OwnerDrawButton::OnPaint(DC& dc)
{
    DrawItem(dc, ItemState{GetClientRect(), isDown(), hasFocus(), !isEnabled(), m_checked, m_hot});
}

void OwnerDrawButton::SetHot(bool hot)
{
    if (hot == m_hot) return;
    m_hot = hot;
    repaint();
}

void OwnerDrawButton::enterEvent(QEvent* event)
{
    SetHot(true);
    WndT<QAbstractButton>::enterEvent(event);
}

void OwnerDrawButton::leaveEvent(QEvent* event)
{
    SetHot(false);
    WndT<QAbstractButton>::leaveEvent(event);
}

// A hidden button is under no mouse: it must not show up hot again.
void OwnerDrawButton::hideEvent(QHideEvent* event)
{
    m_hot = false;
    WndT<QAbstractButton>::hideEvent(event);
}

} // namespace mfcx
