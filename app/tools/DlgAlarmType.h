#pragma once

// The alarm types the file list shows: a tree under "Alarm type" with the
// alarms and each alarm type 1..31 that has a name in the language file,
// checked as the mask given says. OK makes the mask: bit 0 (normal
// recordings) always, plus the bit of every checked type; -1 (all types)
// when no type is left unchecked.
//
// Thread: the user-interface thread.

#include "CxButton.h"
#include "DGTreeCtrl.h"
#include "DlgPopupBase.h"

class CDlgAlarmType : public CDlgPopupBase
{
public:
    static constexpr UINT kTreeId = 1211;

    explicit CDlgAlarmType(QWidget* parent = nullptr);

    // Before the dialog runs: bit i for alarm type i, -1 for all.
    void SetAlarmMask(int mask) { m_alarmMask = mask; }
    // After OK.
    int GetAlarmMask() const { return m_alarmMask; }

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;
    void OnOK() override;

private:
    CCxButton m_ok;
    CDGTreeCtrl m_tree;
    int m_alarmMask = 1;
};
