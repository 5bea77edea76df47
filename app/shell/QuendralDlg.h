#pragma once

// The main window: the modal dialog the application runs for the whole
// session. So far it is an empty frame that takes the hand-overs of later
// starts.

#include "Dialog.h"
#include "FrameInfoFeed.h"

class CQuendralDlg : public mfcx::Dialog
{
public:
    CQuendralDlg();

    // The playing group's frame information arrives through the core's
    // callback PostFrameInfo with this window's id as its user pointer.
    CFrameInfoFeed& GetFrameInfoFeed() { return m_frameInfo; }

protected:
    bool OnInitDialog() override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    void OnHandOver(WPARAM written);

    CFrameInfoFeed m_frameInfo;
};
