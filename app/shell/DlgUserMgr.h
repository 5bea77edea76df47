#pragma once

// The user list popup: the names of the program's users (CUserMgr), and
// buttons to add a user, change a user's password and delete a user. Add
// and change password run the user-info popup (CDlgUserInfo) modally; a
// delete asks first, and refuses the administrator; the current user is
// never deleted. Hashes and passwords are never shown.
//
// Thread: the user-interface thread.

#include "CxTextButton.h"
#include "DlgPopupBase.h"

#include <QTableWidget>

#include <string>

class CDlgUserMgr : public CDlgPopupBase
{
public:
    static constexpr UINT kListId = 1239;
    static constexpr UINT kChangePasswordId = 1240;
    static constexpr UINT kDeleteId = 1257;
    static constexpr UINT kAddId = mfcx::kIdOk; // the add button is the popup's OK

    explicit CDlgUserMgr(QWidget* parent = nullptr);

    // The name of the selected row; empty when none is selected.
    std::string GetSelectedName() const;

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    bool OnCommand(UINT id, UINT code) override;
    // The add button.
    void OnOK() override;

private:
    // The list shows the users in list order, the first one selected.
    void FillList();
    void ChangePassword();
    void DeleteSelected();

    QTableWidget m_list;
    CCxTextButton m_add;
    CCxTextButton m_delete;
    CCxTextButton m_changePassword;
};
