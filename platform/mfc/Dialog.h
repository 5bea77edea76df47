#pragma once

// A dialog window: modal (DoModal), modeless (CreateModeless), or a child
// panel inside another window (Create). OnInitDialog runs once the window
// exists; OnOK and OnCancel are what Enter, Esc, closing the window and the
// commands kIdOk and kIdCancel do, and a dialog replaces them to keep
// itself open (child panels replace both with empty handlers).

#include "Wnd.h"

#include <QDialog>

namespace mfcx {

// The answers of a dialog (also the command ids of its OK and Cancel).
enum DialogResult : int
{
    kIdOk = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
};

class Dialog : public WndT<QDialog>
{
public:
    // The parent owns a modal or modeless dialog and is its window's owner.
    explicit Dialog(QWidget* parent = nullptr);

    // Runs the dialog until EndDialog; answers the value given to it. The
    // window is destroyed (OnDestroy) before this returns. -1 when the
    // dialog runs already.
    int DoModal();
    // Shows the dialog as a window of its own beside its owner and returns
    // at once. False when it exists already.
    bool CreateModeless(QWidget* owner);
    // Ends a modal run with the result; hides a modeless or child dialog.
    void EndDialog(int result);

protected:
    // Answers whether the focus was left to the framework.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(kIdOk); }
    virtual void OnCancel() { EndDialog(kIdCancel); }

    int OnCreate() override;
    // kIdOk runs OnOK, kIdCancel runs OnCancel.
    bool OnCommand(UINT id, UINT code) override;
    // Enter without modifiers is the OK command (an edit that takes Enter
    // itself keeps it).
    void keyPressEvent(QKeyEvent* event) override;

    // Qt's accept and reject (Enter on a default button, Esc, closing the
    // window) go through OnOK and OnCancel.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }
};

} // namespace mfcx
