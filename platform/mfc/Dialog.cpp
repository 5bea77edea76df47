#include "Dialog.h"

#include <QKeyEvent>

namespace mfcx {

Dialog::Dialog(QWidget* parent) : WndT<QDialog>(parent) {}

int Dialog::DoModal()
{
    if (IsCreated()) return -1;
    // The id and OnInitDialog come before the window shows, as they do for
    // a child or modeless dialog.
    if (!CreateInPlace(false)) return kIdCancel;
    const int result = exec();
    DestroyWindow();
    return result;
}

bool Dialog::CreateModeless(QWidget* owner)
{
    if (IsCreated()) return false;
    // A dialog window of the owner, so it stays in front of it; the hints
    // the dialog set (a frameless popup draws its own title) are kept.
    setParent(owner, (windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    if (!CreateInPlace(false)) return false;
    show();
    return true;
}

void Dialog::EndDialog(int result)
{
    QDialog::done(result);
}

int Dialog::OnCreate()
{
    OnInitDialog();
    return 0;
}

bool Dialog::OnCommand(UINT id, UINT code)
{
    if (id == kIdOk) {
        OnOK();
        return true;
    }
    if (id == kIdCancel) {
        OnCancel();
        return true;
    }
    return WndT<QDialog>::OnCommand(id, code);
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
        if (RouteKeyPress(event)) OnCommand(kIdOk, kCommandClicked);
        event->accept();
        return;
    }
    WndT<QDialog>::keyPressEvent(event);
}

} // namespace mfcx
