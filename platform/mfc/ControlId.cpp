/*
 * Gives plain Qt widgets a numeric control id, stored as a dynamic property. Where
 * WndCore::FromWidget finds a WndCore for the widget, that window's own dialog control id is used
 * instead. GetDlgItem scans only a dialog's direct children and compares their ids.
 */
#include "ControlId.h"

#include "WndCore.h"

#include <QVariant>
#include <QWidget>

namespace mfcx {

namespace {

constexpr const char* kIdProperty = "mfcx.id";

} // namespace

void SetControlId(QWidget* control, UINT id)
{
    if (control == nullptr) return;
    if (WndCore* wnd = WndCore::FromWidget(control)) {
        wnd->SetDlgCtrlID(id);
    } else {
        // Stored as a UINT in a QVariant. A widget that was never given an id has an invalid
        // property, which toUInt turns into 0 in GetControlId.
        control->setProperty(kIdProperty, id);
    }
}

UINT GetControlId(const QWidget* control)
{
    if (control == nullptr) return 0;
    if (const WndCore* wnd = WndCore::FromWidget(const_cast<QWidget*>(control))) return wnd->GetDlgCtrlID();
    return control->property(kIdProperty).toUInt();
}

QWidget* GetDlgItem(const QWidget* dialog, UINT id)
{
    // Id 0 means no id, so it never matches a child.
    if (dialog == nullptr || id == 0) return nullptr;
    // Only direct children are searched, in Qt's child order, and the first child with the id
    // wins.
    for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (GetControlId(child) == id) return child;
    }
    return nullptr;
}

} // namespace mfcx
