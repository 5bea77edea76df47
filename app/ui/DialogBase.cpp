#include "DialogBase.h"

#include "PathManager.h"
#include "QtConvert.h"

CDialogBase::CDialogBase(QWidget* parent) : mfcx::Dialog(parent)
{
    // Static texts draw on the dialog's face in the window text colour;
    // edits (read-only ones too) keep their base and text colours.
    const CPathManager::Colors& colours = CPathManager::Instance().GetColors();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, mfcx::ToQColor(colours.dlgPopupBaseCtrlBK));
    palette.setColor(QPalette::WindowText, mfcx::ToQColor(colours.dlgPopupBaseCtrlText));
    setPalette(palette);
}
