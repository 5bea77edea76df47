#pragma once

// The status items the curve tree shows: three groups of entries, each
// entry checked unless the settings store hides it (the speed curve, 2002,
// is always shown and has no box). Every check change is stored at once
// in the store's hidden items (a group stands for all its entries) and
// sent to the owner (the main window) as WM_STATUS_ITEMS_CHANGED, so the
// curve tree follows before OK is pressed; nothing is undone on Cancel.
//
// Thread: the user-interface thread.

#include "CxButton.h"
#include "DGTreeCtrl.h"
#include "DlgPopupBase.h"

#include <vector>

class CDlgStautsWndSetup : public CDlgPopupBase
{
public:
    static constexpr UINT kTreeId = 1211;

    // The owner is the window told of changes (a window of the layer).
    explicit CDlgStautsWndSetup(QWidget* owner = nullptr);

    // The entries of a group (1000, 1001, 1002), or the id itself.
    static std::vector<int> EntriesOf(int id);

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    CCxButton m_ok;
    CDGTreeCtrl m_tree;
};
