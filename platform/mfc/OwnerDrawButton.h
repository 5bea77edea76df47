#pragma once

// A push button that its class draws (DrawItem) in every state. A click is
// the command (control id, kCommandClicked) to the parent window. The check
// state is the owner's to set: a click does not change it. The button is
// hot while the mouse is over it (not while it is hidden), and repaints when
// that changes.

#include "Wnd.h"

#include <QAbstractButton>

namespace mfcx {

class OwnerDrawButton : public WndT<QAbstractButton>
{
public:
    // The state a button is drawn in.
    struct ItemState
    {
        Rect rect;     // the client rectangle
        bool selected; // pressed down
        bool focus;    // has the keyboard focus
        bool disabled;
        bool checked;
        bool hot; // the mouse is over it
    };

    explicit OwnerDrawButton(QWidget* parent = nullptr);

    void SetCheck(bool checked);
    bool GetCheck() const { return m_checked; }
    bool IsHot() const { return m_hot; }

protected:
    // Draws the whole button; the base draws nothing.
    virtual void DrawItem(DC& dc, const ItemState& state);
    void OnPaint(DC& dc) override;

    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetHot(bool hot);

    bool m_checked = false;
    bool m_hot = false;
};

} // namespace mfcx
