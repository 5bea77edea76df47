#include "AppKeys.h"

#include "QuendralDlg.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool TakesText(QWidget* widget)
{
    if (qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
        qobject_cast<QTextEdit*>(widget) != nullptr || qobject_cast<QPlainTextEdit*>(widget) != nullptr)
        return true;
    const auto* combo = qobject_cast<QComboBox*>(widget);
    return combo != nullptr && combo->isEditable();
}

} // namespace

CAppKeys::CAppKeys(CQuendralDlg& mainWnd) : m_mainWnd(mainWnd)
{
    qApp->installEventFilter(this);
}

bool CAppKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != &m_mainWnd) return false;
    // Another modal window above the main window has the keys.
    const bool mainEnabled = QApplication::activeModalWidget() == &m_mainWnd;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Escape:
        if (!mainEnabled) return false;
        m_mainWnd.SendCommand(mfcx::kIdCancel);
        return true;
    case Qt::Key_F1:
        return true;
    case Qt::Key_F11:
        return mainEnabled;
    case Qt::Key_Space:
        return mainEnabled && !TakesText(target);
    default:
        return false;
    }
}
