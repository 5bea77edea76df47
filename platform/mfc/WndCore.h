#pragma once

// What every window of the program has, whatever Qt widget it is made of:
// a window id, a control id, the create and destroy steps, timers by id,
// messages, and the hooks its class overrides (paint, size, mouse, wheel,
// keys). WndT joins it to a Qt widget class; Wnd, Dialog and
// OwnerDrawButton are the windows the program derives from.
//
// Life: a window is constructed, then created (Create, or the dialog's
// DoModal and CreateModeless), which gives it its window id and runs
// OnCreate; DestroyWindow runs OnDestroy, then destroys the created child
// windows, then gives up the window id and the timers and hides the widget.
// The C++ object stays; its owner deletes it (a member window with its
// owner, a heap window by the owner's delete or by its Qt parent, never
// both). Deleting a created window destroys its created children first,
// with their OnDestroy; its own OnDestroy runs only through DestroyWindow.
//
// Hooks that stand for a default behaviour (mouse buttons, wheel, keys)
// keep it when the override calls the base class's hook, as a window
// procedure passes a message on; an override that does not call it
// replaces the default. The default of a mouse button is the widget's own
// handling, and the press stays with this window; the default of the wheel
// and of keys passes them on to the parent widget.
//
// Thread: everything here runs on the user-interface thread, but PostMsg
// (Message.h) may address the window id from any thread.

#include "Geometry.h"
#include "Message.h"

#include <QString>
#include <Qt>

#include <map>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace mfcx {

class DC;

// Mouse state handed to the mouse hooks; combine with |.
enum MouseFlags : UINT
{
    kMouseLeft = 0x1,
    kMouseRight = 0x2,
    kMouseShift = 0x4,
    kMouseControl = 0x8,
    kMouseMiddle = 0x10,
};

// A notification code of OnCommand: a button was clicked (also the code of
// a menu command).
inline constexpr UINT kCommandClicked = 0;

class WndCore
{
public:
    virtual ~WndCore();
    WndCore(const WndCore&) = delete;
    WndCore& operator=(const WndCore&) = delete;

    // The window this is, as a Qt widget.
    QWidget* Widget() const { return m_widget; }
    // The window of a widget, when the widget is one; else null.
    static WndCore* FromWidget(QWidget* widget);
    // The window of a window id of this process; null for an unknown id or
    // one that is no window of the layer. User-interface thread.
    static WndCore* FromHandle(HWND wnd);
    WndCore* GetParentWnd() const;

    // A child window at `rect` (client coordinates of the parent) with the
    // control id. False, and the window destroyed again, when OnCreate
    // answers -1; false also when the window exists already.
    bool Create(QWidget* parent, const RECT& rect, UINT id, bool visible = true);
    void DestroyWindow();
    // Created and not yet destroyed.
    bool IsCreated() const { return m_hwnd != nullptr; }
    // The window id while created; null before and after.
    HWND GetSafeHwnd() const { return m_hwnd; }
    UINT GetDlgCtrlID() const { return m_id; }
    void SetDlgCtrlID(UINT id) { m_id = id; }

    // Geometry: client rectangles start at (0, 0); the window rectangle is
    // in screen coordinates; MoveWindow takes the parent's client
    // coordinates (the screen's for a top-level window).
    Rect GetClientRect() const;
    Rect GetWindowRect() const;
    void MoveWindow(const RECT& rect, bool repaint = true);
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;

    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void SetWindowText(const QString& text);
    QString GetWindowText() const;

    // Paints the window (or the rectangle) at the next turn of the event
    // loop; UpdateWindow paints what is pending at once.
    void Invalidate();
    void InvalidateRect(const RECT& rect);
    void UpdateWindow();

    // OnTimer(id) every `milliseconds` from now on; setting an id again
    // restarts it with the new period. Timers end with the window.
    void SetTimer(UINT id, UINT milliseconds);
    void KillTimer(UINT id);

    // A message handled at once, on the calling (user-interface) thread.
    LRESULT SendMsg(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // A command from a child control or a menu: OnCommand.
    bool SendCommand(UINT id, UINT code = kCommandClicked) { return OnCommand(id, code); }

protected:
    explicit WndCore(QWidget* self);

    // 0 to go on, -1 to fail the creation.
    virtual int OnCreate() { return 0; }
    virtual void OnDestroy() {}
    virtual void OnPaint(DC& dc);
    virtual void OnSize(int width, int height);
    virtual void OnTimer(UINT id);
    // Points are client coordinates; flags are MouseFlags.
    virtual void OnLButtonDown(UINT flags, Point point);
    virtual void OnLButtonUp(UINT flags, Point point);
    virtual void OnLButtonDblClk(UINT flags, Point point);
    virtual void OnRButtonDown(UINT flags, Point point);
    virtual void OnRButtonUp(UINT flags, Point point);
    virtual void OnRButtonDblClk(UINT flags, Point point);
    virtual void OnMouseMove(UINT flags, Point point);
    // delta in steps of 120 per notch, positive away from the user. True
    // when handled.
    virtual bool OnMouseWheel(UINT flags, int delta, Point point);
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    // key is a Qt::Key.
    virtual void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    virtual void OnKeyUp(int key, Qt::KeyboardModifiers modifiers);
    // Posted and sent messages. The message, with its payload, is the
    // handler's until it returns. The base runs WM_COMMAND as OnCommand.
    virtual LRESULT OnMessage(Msg& msg);
    // True when handled.
    virtual bool OnCommand(UINT id, UINT code);

    // Creates the window where its widget stands (a top-level dialog): the
    // window id, then OnCreate; shown when `visible`. False as Create is.
    bool CreateInPlace(bool visible);

    // For WndT: each answers whether the widget's default handling runs.
    bool RouteMousePress(QMouseEvent* event);
    bool RouteMouseRelease(QMouseEvent* event);
    bool RouteMouseDoubleClick(QMouseEvent* event);
    bool RouteMouseMove(QMouseEvent* event);
    bool RouteWheel(QWheelEvent* event);
    bool RouteKeyPress(QKeyEvent* event);
    bool RouteKeyRelease(QKeyEvent* event);
    // The default of the wheel: the parent widget gets it (a window's own
    // wheel stops there).
    void PassWheelToParent(QWheelEvent* event);
    void RoutePaint();
    void RouteResize(int width, int height);
    // True when the event was the layer's (a message or a timer) and is done.
    bool RouteLayerEvent(QEvent* event);
    // The widget is going: destroys the created children and releases the
    // window id and timers, without running this window's OnDestroy.
    void ReleaseBeforeDelete();

    // Called by a hook's base version: the default handling runs.
    void RunDefault() { m_runDefault = true; }

private:
    using ButtonHook = void (WndCore::*)(UINT, Point);
    template <typename Hook> bool RouteWithDefault(Hook hook);
    bool RouteButton(QMouseEvent* event, ButtonHook left, ButtonHook right);
    void Register();
    void DeliverPendingResize();
    void Release();
    void DestroyCreatedChildren();

    QWidget* const m_widget; // this window's widget; set once
    HWND m_hwnd = nullptr;   // while created
    UINT m_id = 0;
    std::map<UINT, int> m_timers; // timer id -> Qt timer id
    bool m_runDefault = false;    // set by a base hook during routing
    bool m_destroying = false;    // inside DestroyWindow
};

} // namespace mfcx
