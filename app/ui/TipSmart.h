#pragma once

// Tool tips for a dialog's buttons: each shows the button's text on hover.
// Qt shows and hides the tips itself, so no message needs passing on.
//
// Thread: the user-interface thread.

#include <QString>

class QWidget;

class CTipSmart
{
public:
    // Every button among the dialog's own children gets its current text as
    // its tip (an empty text, an empty tip).
    void AddButtonTips(QWidget* dialog);
    // The window's tip: the text, or for null the window's current text.
    // Nothing for a null window.
    void AddTip(QWidget* window, const QString* text);

    // A button's text: its caption as the user sees it written on it.
    static QString ButtonText(const QWidget* window);

private:
    QWidget* m_dialog = nullptr; // the dialog served; not owned
};
