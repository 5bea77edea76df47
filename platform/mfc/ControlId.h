#pragma once

// Control ids of the plain Qt controls (labels, edits, check boxes, pickers,
// lists) that the program's dialogs hold beside their own windows, so that
// code finds every child control by its id as dialogs do.

#include "WinTypes.h"

class QWidget;

namespace mfcx {

// Gives the control its id (a window of the layer keeps it as its
// GetDlgCtrlID).
void SetControlId(QWidget* control, UINT id);
// The control's id; 0 when it has none.
UINT GetControlId(const QWidget* control);
// The direct child of the dialog with the id; null when there is none.
QWidget* GetDlgItem(const QWidget* dialog, UINT id);

} // namespace mfcx
