/*
 * Routes key presses in the main window. CAppKeys filters every application event and handles
 * Escape, F1 and F11 itself while the main window is the active modal widget. It hands keys aimed
 * inside the video panel to HandlePlayerKey. That function skips widgets that take typed text and
 * posts the mapped player command to the video view; a key that maps to 0 is swallowed without a
 * post.
 */
#include "AppKeys.h"

#include "DlgPanelVideo.h"
#include "Message.h"
#include "QuendralDlg.h"
#include "WindowMessages.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// True for editors that need keys such as space, arrows, Home and End themselves; a combo box
// counts only when it is editable.
bool TakesText(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
        qobject_cast<const QTextEdit*>(widget) != nullptr || qobject_cast<const QPlainTextEdit*>(widget) != nullptr)
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo != nullptr && combo->isEditable();
}

// The command of a player key; 0 for a key taken without a command, -1 for
// a key that is not the player's.
int PlayerCommand(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Space:
        return 1115;
    case Qt::Key_PageUp:
        return 1149;
    case Qt::Key_PageDown:
        return 1148;
    case Qt::Key_Left:
        return 1145;
    case Qt::Key_Right:
        return 1144;
    case Qt::Key_Up:
        return 5175;
    case Qt::Key_Down:
        return 5176;
    case Qt::Key_M:
        return 1125;
    case Qt::Key_S:
        // Only Ctrl+S gives a command; a plain S is taken without one.
        return (modifiers & Qt::ControlModifier) != 0 ? 1116 : 0;
    case Qt::Key_Home:
    case Qt::Key_End:
        return 0;
    default:
        return -1;
    }
}

} // namespace

bool HandlePlayerKey(const QKeyEvent& key, const QWidget* focus, HWND videoView)
{
    // Only presses are handled, and a focused text widget keeps all its keys, so typing a space in
    // a field never reaches the player.
    if (key.type() != QEvent::KeyPress || (focus != nullptr && TakesText(focus))) return false;
    const int command = PlayerCommand(key.key(), key.modifiers());
    if (command < 0) return false;
    if (command > 0) mfcx::PostMsg(videoView, WM_PLAY_CONTROL, static_cast<WPARAM>(command), 0);
    return true;
}

CAppKeys::CAppKeys(CQuendralDlg& mainWnd) : m_mainWnd(mainWnd)
{
    // Installed on the application, so it sees key events before the widgets of the main window
    // do.
    qApp->installEventFilter(this);
}

bool CAppKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    // Keys aimed at other top-level windows pass through untouched.
    if (target->window() != &m_mainWnd) return false;
    // Another modal window above the main window has the keys.
    if (QApplication::activeModalWidget() != &m_mainWnd) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        // Escape leaves full screen first; it sends Cancel only when the window is not full
        // screen.
        if (m_mainWnd.IsFullScreen()) {
            m_mainWnd.ToggleFullScreen();
        } else {
            m_mainWnd.SendCommand(mfcx::kIdCancel);
        }
        return true;
    case Qt::Key_F1:
        // F1 is swallowed with no action.
        return true;
    case Qt::Key_F11:
        m_mainWnd.ToggleFullScreen();
        return true;
    default:
        break;
    }
    CDlgPanelVideo* panel = m_mainWnd.GetPanelVideo();
    // Player keys apply only when the target lies inside the video panel; elsewhere, arrows and
    // space keep their usual use.
    if (panel == nullptr || !panel->isAncestorOf(target)) return false;
    return HandlePlayerKey(*key, target, panel->GetVideoView().GetSafeHwnd());
}
