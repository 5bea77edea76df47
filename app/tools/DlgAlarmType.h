#pragma once

// The alarm types the file list shows: a tree under "Alarm type" with the
// alarms, each alarm type 1..31 that has a name in the language file, and
// the other alarms: those whose kind the recorder does not name (bit 0 of a
// group's alarm mask) and those of a type without a name here. Each entry is
// checked as the mask given says (the other alarms when the mask has any of
// their bits). OK makes the mask: the bits of every checked entry; -1 (all
// types) when no entry is left unchecked. So every alarm recording is of
// some entry, and one whose type the recorder does not name stays shown
// unless its entry is unchecked.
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

    // Before the dialog runs: bit i for alarm type i (bit 0 alarms of no
    // named type), -1 for all.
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
