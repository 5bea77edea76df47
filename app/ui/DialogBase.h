#pragma once

// The base of the skinned dialogs: the dialog's background and its static
// texts take the theme's control colours (CPathManager: the control
// background and the control text colour). A read-only edit keeps its own
// colours.

#include "Dialog.h"

class CDialogBase : public mfcx::Dialog
{
public:
    explicit CDialogBase(QWidget* parent = nullptr);
};
