#pragma once

// The base of the tool dialogs the video view keeps hidden until asked for
// (clip and convert, batch conversion, GPS export): made hidden as a window
// of its own beside its owner, centred on it when first shown; Enter does nothing and
// Escape hides it at once while its work goes on.
//
// Thread: the user-interface thread.

#include "DlgPopupBase.h"

class CDlgToolBase : public CDlgPopupBase
{
public:
    explicit CDlgToolBase(QWidget* parent = nullptr) : CDlgPopupBase(parent) {}

    // False when the window could not be made.
    bool CreateHidden(QWidget* owner);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_centreOnShow = false;
};
