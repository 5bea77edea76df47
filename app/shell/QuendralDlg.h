#pragma once

// The main window: the modal dialog the application runs for the whole
// session. So far it is an empty frame that takes the hand-overs of later
// starts.

#include "Dialog.h"

class CQuendralDlg : public mfcx::Dialog
{
public:
    CQuendralDlg();

protected:
    bool OnInitDialog() override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    void OnHandOver(WPARAM written);
};
