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
    if (checked == m_checked) return;
    m_checked = checked;
    Invalidate();
}

void OwnerDrawButton::DrawItem(DC&, const ItemState&) {}

void OwnerDrawButton::OnPaint(DC& dc)
{
    DrawItem(dc, ItemState{GetClientRect(), isDown(), hasFocus(), !isEnabled(), m_checked});
}

} // namespace mfcx
