/*
 * CWindowDrag moves a top-level window by the cursor's travel in screen coordinates. Press records
 * the starting point, each Step moves the target by the difference from the last point, and
 * Release makes a last step. CWndChildBase feeds its own mouse events to a CWindowDrag for its
 * top-level window and cancels the drag when it is hidden or loses the focus.
 */
#include "WndChildBase.h"

#include "QtConvert.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

QPoint HeldToScreen(QPoint cursor)
{
    // With more than one screen the cursor is not held. On a single screen spanning x 0 to 1919, a
    // cursor at x 2000 counts as 1919, so further travel to the right stops moving the window.
    if (QGuiApplication::screens().size() > 1) return cursor;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return cursor;
    const QRect area = screen->geometry();
    return QPoint(std::clamp(cursor.x(), area.left(), area.right()),
                  std::clamp(cursor.y(), area.top(), area.bottom()));
}

} // namespace

void CWindowDrag::Press(QWidget* target, const mfcx::WndCore& by, mfcx::Point point)
{
    // A press during a running drag is ignored, so the first target and starting point stay.
    if (m_target != nullptr || target == nullptr || target->isMaximized()) return;
    m_target = target;
    m_last = HeldToScreen(mfcx::ToQPoint(by.ClientToScreen(point)));
}

void CWindowDrag::Move(const mfcx::WndCore& by, UINT flags, mfcx::Point point)
{
    // The flags must equal the left button alone, so holding another button or a modifier stops
    // the stepping.
    if (flags == mfcx::kMouseLeft) Step(mfcx::ToQPoint(by.ClientToScreen(point)));
}

bool CWindowDrag::Release(const mfcx::WndCore& by, mfcx::Point point)
{
    if (m_target == nullptr) return false;
    Step(mfcx::ToQPoint(by.ClientToScreen(point)));
    m_target = nullptr;
    return true;
}

void CWindowDrag::Step(QPoint cursor)
{
    if (m_target == nullptr) return;
    const QPoint now = HeldToScreen(cursor);
    m_target->move(m_target->pos() + (now - m_last));
    m_last = now;
}

void CWndChildBase::OnLButtonDown(UINT flags, mfcx::Point point)
{
    QWidget* parent = window();
    // When this window is its own top-level window, no drag starts.
    if (parent != this) m_drag.Press(parent, *this, point);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndChildBase::OnMouseMove(UINT flags, mfcx::Point point)
{
    m_drag.Move(*this, flags, point);
    mfcx::Wnd::OnMouseMove(flags, point);
}

void CWndChildBase::OnLButtonUp(UINT flags, mfcx::Point point)
{
    // The focus is taken back after a drag, since losing it cancels any later drag.
    if (m_drag.Release(*this, point)) setFocus();
    mfcx::Wnd::OnLButtonUp(flags, point);
}

void CWndChildBase::hideEvent(QHideEvent* event)
{
    m_drag.Cancel();
    mfcx::Wnd::hideEvent(event);
}

void CWndChildBase::focusOutEvent(QFocusEvent* event)
{
    m_drag.Cancel();
    mfcx::Wnd::focusOutEvent(event);
}
