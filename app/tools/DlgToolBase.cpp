#include "DlgToolBase.h"

#include <QKeyEvent>

bool CDlgToolBase::CreateHidden(QWidget* owner)
{
    if (!CreateModeless(owner)) return false;
    hide();
    if (owner != nullptr) move(owner->window()->geometry().center() - rect().center());
    return true;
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
