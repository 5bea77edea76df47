/*
 * Joins a Qt widget to the program's window model: a window id registered for messages, a control
 * id, timers by id, and virtual hooks that the Route functions call from the widget's events.
 * Create or CreateInPlace registers the id and then runs OnCreate. DestroyWindow runs OnDestroy,
 * destroys the created children, and then releases the id and timers. Each routing step clears
 * m_runDefault, runs a hook and reports whether a base hook set the flag, which tells WndT to run
 * the Qt default. Posted messages and timer ticks arrive through RouteLayerEvent.
 */
#include "WndCore.h"

#include "DC.h"
#include "MsgEvent.h"
#include "QtConvert.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>

#include <utility>
#include <vector>

namespace mfcx {

namespace {

// The window behind a widget is found through this property, so that
// FromWidget needs no cast across the two base classes of WndT.
constexpr const char* kWndProperty = "mfcx.wnd";

// Only the left, right and middle buttons and the Shift and Control modifiers are mapped; any
// other button or modifier adds nothing.
UINT MouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton) flags |= kMouseLeft;
    if (buttons & Qt::RightButton) flags |= kMouseRight;
    if (buttons & Qt::MiddleButton) flags |= kMouseMiddle;
    if (modifiers & Qt::ShiftModifier) flags |= kMouseShift;
    if (modifiers & Qt::ControlModifier) flags |= kMouseControl;
    return flags;
}

UINT MouseFlagsOf(const QMouseEvent* event)
{
    return MouseFlagsOf(event->buttons(), event->modifiers());
}

} // namespace

WndCore::WndCore(QWidget* self) : m_widget(self)
{
    // The pointer is stored as void* so FromWidget can read it back from any widget, and a widget
    // without the property yields null.
    m_widget->setProperty(kWndProperty, QVariant::fromValue(static_cast<void*>(this)));
}

WndCore::~WndCore() = default;

WndCore* WndCore::FromWidget(QWidget* widget)
{
    if (widget == nullptr) return nullptr;
    return static_cast<WndCore*>(widget->property(kWndProperty).value<void*>());
}

WndCore* WndCore::FromHandle(HWND wnd)
{
    return wnd != nullptr ? FromWidget(static_cast<QWidget*>(GetWindowNative(wnd))) : nullptr;
}

WndCore* WndCore::GetParentWnd() const
{
    return FromWidget(m_widget->parentWidget());
}

void WndCore::Register()
{
    // Each message sent to the id becomes a Msg with no payload and goes to OnMessage.
    m_hwnd = RegisterWindow(m_widget, [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        Msg msg{message, wParam, lParam, nullptr};
        OnMessage(msg);
    });
    // The registered client size starts at the widget's current size, and RouteResize keeps it in
    // step.
    SetWindowClientSize(m_hwnd, m_widget->width(), m_widget->height());
}

void WndCore::Release()
{
    for (const auto& [id, qtId] : m_timers)
        m_widget->killTimer(qtId);
    m_timers.clear();
    // Queued messages go with the id; posted events go with the widget.
    UnregisterWindow(std::exchange(m_hwnd, nullptr));
}

void WndCore::DestroyCreatedChildren()
{
    // Created children are gathered before any of them is destroyed, so the loop works on a fixed
    // list while their hooks run.
    std::vector<WndCore*> children;
    for (QWidget* child : m_widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        WndCore* wnd = FromWidget(child);
        if (wnd != nullptr && wnd->IsCreated()) children.push_back(wnd);
    }
    for (WndCore* child : children)
        child->DestroyWindow();
}

bool WndCore::Create(QWidget* parent, const RECT& rect, UINT id, bool visible)
{
    if (IsCreated()) return false;
    // The widget is reparented only when the parent differs, and its geometry is set before
    // creation so OnCreate sees the final rectangle.
    if (parent != m_widget->parentWidget()) m_widget->setParent(parent);
    m_widget->setGeometry(ToQRect(rect));
    m_id = id;
    return CreateInPlace(visible);
}

bool WndCore::CreateInPlace(bool visible)
{
    if (IsCreated()) return false;
    Register();
    // The window id exists by now, so a failing OnCreate is undone by DestroyWindow, which also
    // runs OnDestroy and releases the id.
    if (OnCreate() == -1) {
        DestroyWindow();
        return false;
    }
    // When Qt holds a resize back, OnSize runs here with the set size before the widget is shown.
    DeliverPendingResize();
    // A window made hidden stays hidden when its parent shows.
    if (visible) {
        m_widget->show();
    } else {
        m_widget->hide();
    }
    return true;
}

void WndCore::DestroyWindow()
{
    // m_destroying stops a DestroyWindow call made again from OnDestroy or from a child from
    // repeating these steps.
    if (!IsCreated() || m_destroying) return;
    m_destroying = true;
    // OnDestroy runs while the children and the window id still exist, and the children go before
    // the id is released.
    OnDestroy();
    DestroyCreatedChildren();
    Release();
    m_widget->hide();
    m_destroying = false;
}

void WndCore::ReleaseBeforeDelete()
{
    // On deletion this window's OnDestroy does not run, but each created child still gets its full
    // DestroyWindow.
    if (!IsCreated()) return;
    DestroyCreatedChildren();
    Release();
}

Rect WndCore::GetClientRect() const
{
    return Rect(0, 0, m_widget->width(), m_widget->height());
}

Rect WndCore::GetWindowRect() const
{
    // Combines the global position of the widget's top-left corner with the widget's size.
    return Rect(ToPoint(m_widget->mapToGlobal(QPoint(0, 0))), ToSize(m_widget->size()));
}

void WndCore::MoveWindow(const RECT& rect, bool repaint)
{
    m_widget->setGeometry(ToQRect(rect));
    DeliverPendingResize();
    if (repaint) m_widget->update();
}

// A hidden widget learns its new size only when it is shown; a window hears
// of it at once, as it is moved.
void WndCore::DeliverPendingResize()
{
    if (!m_widget->testAttribute(Qt::WA_PendingResizeEvent)) return;
    m_widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    QResizeEvent event(m_widget->size(), QSize());
    QApplication::sendEvent(m_widget, &event);
}

Point WndCore::ClientToScreen(Point p) const
{
    return ToPoint(m_widget->mapToGlobal(ToQPoint(p)));
}

Point WndCore::ScreenToClient(Point p) const
{
    return ToPoint(m_widget->mapFromGlobal(ToQPoint(p)));
}

void WndCore::ShowWindow(bool show)
{
    m_widget->setVisible(show);
}

bool WndCore::IsWindowVisible() const
{
    return m_widget->isVisible();
}

void WndCore::EnableWindow(bool enable)
{
    m_widget->setEnabled(enable);
}

bool WndCore::IsWindowEnabled() const
{
    return m_widget->isEnabled();
}

void WndCore::SetWindowText(const QString& text)
{
    m_widget->setWindowTitle(text);
    // A child's title shows nowhere but on the controls that draw it (the
    // skinned buttons): it is their name to screen readers.
    if (!m_widget->isWindow()) m_widget->setAccessibleName(text);
}

QString WndCore::GetWindowText() const
{
    return m_widget->windowTitle();
}

void WndCore::Invalidate()
{
    m_widget->update();
}

void WndCore::InvalidateRect(const RECT& rect)
{
    m_widget->update(ToQRect(rect));
}

void WndCore::UpdateWindow()
{
    m_widget->repaint();
}

void WndCore::SetTimer(UINT id, UINT milliseconds)
{
    // Killing the timer first makes a repeated id restart with the new period. When startTimer
    // answers 0, the id is left with no timer.
    KillTimer(id);
    const int qtId = m_widget->startTimer(static_cast<int>(milliseconds));
    if (qtId != 0) m_timers[id] = qtId;
}

void WndCore::KillTimer(UINT id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    m_widget->killTimer(it->second);
    m_timers.erase(it);
}

LRESULT WndCore::SendMsg(UINT message, WPARAM wParam, LPARAM lParam)
{
    Msg msg{message, wParam, lParam, nullptr};
    // The message is handled synchronously by OnMessage with no payload, and the result is
    // whatever OnMessage returns.
    return OnMessage(msg);
}

void WndCore::OnPaint(DC&) {}

void WndCore::OnSize(int, int) {}

void WndCore::OnTimer(UINT) {}

void WndCore::OnLButtonDown(UINT, Point)
{
    // Each base mouse and key hook only marks the default, so an override that skips the base call
    // replaces Qt's handling.
    RunDefault();
}

void WndCore::OnLButtonUp(UINT, Point)
{
    RunDefault();
}

void WndCore::OnLButtonDblClk(UINT, Point)
{
    RunDefault();
}

void WndCore::OnRButtonDown(UINT, Point)
{
    RunDefault();
}

void WndCore::OnRButtonUp(UINT, Point)
{
    RunDefault();
}

void WndCore::OnRButtonDblClk(UINT, Point)
{
    RunDefault();
}

void WndCore::OnMouseMove(UINT, Point)
{
    RunDefault();
}

bool WndCore::OnMouseWheel(UINT, int, Point)
{
    // The wheel's base hook asks for the default but still reports the wheel as not handled.
    RunDefault();
    return false;
}

void WndCore::OnKeyDown(int, Qt::KeyboardModifiers)
{
    RunDefault();
}

void WndCore::OnKeyUp(int, Qt::KeyboardModifiers)
{
    RunDefault();
}

LRESULT WndCore::OnMessage(Msg& msg)
{
    // A posted command reaches the window as a command from a child does.
    if (msg.message == WM_COMMAND)
        OnCommand(static_cast<UINT>(msg.wParam & 0xFFFF), static_cast<UINT>((msg.wParam >> 16) & 0xFFFF));
    // Every message answers 0, WM_COMMAND included. wParam carries the control id in its low 16
    // bits and the code in its high 16, so 0x00010064 gives id 100 and code 1.
    return 0;
}

bool WndCore::OnCommand(UINT, UINT)
{
    return false;
}

// A hook runs with the flag cleared and answers whether its base version
// asked for the default; the flag of an outer routing (a hook that runs a
// nested event loop) survives.
template <typename Hook> bool WndCore::RouteWithDefault(Hook hook)
{
    // Example: a hook runs a nested event loop that routes another event. The inner call saves the
    // outer flag, returns its own flag and restores the outer one, so the outer answer is kept.
    const bool outer = std::exchange(m_runDefault, false);
    hook();
    return std::exchange(m_runDefault, outer);
}

bool WndCore::RouteButton(QMouseEvent* event, ButtonHook left, ButtonHook right)
{
    const Point point = ToPoint(event->pos());
    const UINT flags = MouseFlagsOf(event);
    return RouteWithDefault([&] {
        // Buttons other than left and right run no hook and take the default.
        if (event->button() == Qt::LeftButton) {
            (this->*left)(flags, point);
        } else if (event->button() == Qt::RightButton) {
            (this->*right)(flags, point);
        } else {
            RunDefault();
        }
    });
}

bool WndCore::RouteMousePress(QMouseEvent* event)
{
    return RouteButton(event, &WndCore::OnLButtonDown, &WndCore::OnRButtonDown);
}

bool WndCore::RouteMouseRelease(QMouseEvent* event)
{
    return RouteButton(event, &WndCore::OnLButtonUp, &WndCore::OnRButtonUp);
}

bool WndCore::RouteMouseDoubleClick(QMouseEvent* event)
{
    return RouteButton(event, &WndCore::OnLButtonDblClk, &WndCore::OnRButtonDblClk);
}

bool WndCore::RouteMouseMove(QMouseEvent* event)
{
    return RouteWithDefault([&] { OnMouseMove(MouseFlagsOf(event), ToPoint(event->pos())); });
}

bool WndCore::RouteWheel(QWheelEvent* event)
{
    // Only the vertical angle delta reaches the hook, and the point is rounded to whole pixels.
    const UINT flags = MouseFlagsOf(event->buttons(), event->modifiers());
    return RouteWithDefault(
        [&] { OnMouseWheel(flags, event->angleDelta().y(), ToPoint(event->position().toPoint())); });
}

void WndCore::PassWheelToParent(QWheelEvent* event)
{
    QWidget* parent = m_widget->parentWidget();
    // The wheel stops at a top-level widget. Otherwise its position is remapped into the parent's
    // coordinates and every other field is copied unchanged.
    if (parent == nullptr || m_widget->isWindow()) return;
    const QPointF position = m_widget->mapToParent(event->position().toPoint());
    QWheelEvent passed(position, event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                       event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                       event->source());
    QApplication::sendEvent(parent, &passed);
}

bool WndCore::RouteKeyPress(QKeyEvent* event)
{
    return RouteWithDefault([&] { OnKeyDown(event->key(), event->modifiers()); });
}

bool WndCore::RouteKeyRelease(QKeyEvent* event)
{
    return RouteWithDefault([&] { OnKeyUp(event->key(), event->modifiers()); });
}

void WndCore::RoutePaint()
{
    // A DC is built on the widget for each paint event and lives only for the hook's call.
    DC dc(m_widget);
    OnPaint(dc);
}

void WndCore::RouteResize(int width, int height)
{
    // Before creation and after release there is no id, so only OnSize runs.
    if (m_hwnd != nullptr) SetWindowClientSize(m_hwnd, width, height);
    OnSize(width, height);
}

bool WndCore::RouteLayerEvent(QEvent* event)
{
    // Message events are always consumed, even when they are dropped, so Qt's own handler never
    // receives them.
    if (event->type() == MsgEvent::Type()) {
        // A message that arrives after DestroyWindow is dropped, as it is
        // for an id that is gone; its payload goes with the event.
        if (IsCreated()) OnMessage(static_cast<MsgEvent*>(event)->GetMsg());
        return true;
    }
    if (event->type() == QEvent::Timer) {
        const int qtId = static_cast<QTimerEvent*>(event)->timerId();
        // Timer ids are found by scanning the map. A Qt timer that SetTimer did not start returns
        // false and goes on to the widget's own handling.
        for (const auto& [id, timer] : m_timers) {
            if (timer == qtId) {
                OnTimer(id);
                return true;
            }
        }
    }
    return false;
}

} // namespace mfcx
