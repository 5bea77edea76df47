#pragma once

// Dragging a top-level window by the mouse. CWindowDrag moves a window by
// the cursor's travel between a press and its release; CWndChildBase is a
// child window by which the user drags its top-level window (the popup
// title bar). A drag ends at the release, and also when the window is
// hidden or loses the focus, so no lost release leaves it dragging.
//
// While one screen is attached the cursor's travel is held to that screen,
// so a window cannot be dragged out of reach.
//
// Thread: the user-interface thread.

#include "Wnd.h"

class CWindowDrag
{
public:
    // The mouse hooks of the window `by`, at a point of its client area:
    // a left press starts dragging `target` unless a drag runs or the
    // target is maximised; a move with the left button alone held moves the
    // target by the cursor's travel since the last step; the release makes
    // a last step and ends the drag (true when one ended).
    void Press(QWidget* target, const mfcx::WndCore& by, mfcx::Point point);
    void Move(const mfcx::WndCore& by, UINT flags, mfcx::Point point);
    bool Release(const mfcx::WndCore& by, mfcx::Point point);
    // Over without a last step.
    void Cancel() { m_target = nullptr; }
    bool IsDragging() const { return m_target != nullptr; }

private:
    void Step(QPoint cursor);

    QWidget* m_target = nullptr; // while dragging
    QPoint m_last;               // the cursor at the last step
};

class CWndChildBase : public mfcx::Wnd
{
public:
    using mfcx::Wnd::Wnd;

protected:
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    void OnLButtonUp(UINT flags, mfcx::Point point) override;
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CWindowDrag m_drag;
};
