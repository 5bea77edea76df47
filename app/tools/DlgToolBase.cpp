#include "DlgToolBase.h"

#include <QKeyEvent>

#include <utility>

bool CDlgToolBase::CreateHidden(QWidget* owner)
{
    if (!CreateModeless(owner)) return false;
    hide();
    m_centreOnShow = true;
    return true;
}

void CDlgToolBase::showEvent(QShowEvent* event)
{
    // Centred on its owner's window as that stands when it is first shown:
    // an owner being made when this was (the batch list) had no place yet.
    // Where the user moves it later, it stays.
    if (std::exchange(m_centreOnShow, false) && parentWidget() != nullptr)
        move(parentWidget()->window()->geometry().center() - rect().center());
    CDlgPopupBase::showEvent(event);
}

void CDlgToolBase::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return;
    case Qt::Key_Escape:
        hide();
        return;
    default:
        CDlgPopupBase::keyPressEvent(event);
    }
}
