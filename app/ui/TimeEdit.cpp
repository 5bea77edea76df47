#include "TimeEdit.h"

#include <QKeyEvent>

void CTimeEdit::keyPressEvent(QKeyEvent* event)
{
    const QString before = text();
    QDateTimeEdit::keyPressEvent(event);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_enter) {
        event->accept();
        m_enter();
        return;
    }
    const QString typed = event->text();
    if (typed.size() != 1 || !typed.front().isDigit() || text() != before) return;
    // Refused: the section at the cursor holds all its digits (or would
    // hold no valid value with one more). The digit starts it anew.
    setSelectedSection(currentSection());
    QDateTimeEdit::keyPressEvent(event);
}
