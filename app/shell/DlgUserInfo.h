#pragma once

// The user-info popup of the user list: a user name, a password and its
// confirmation (16 characters each, the passwords shown as bullets). In
// add mode the name is typed; in change-password mode it is the name given
// and cannot be changed. OK refuses an empty field and a confirmation that
// differs from the password, then stores the user's password hash in the
// user list (CUserMgr::AddUser), says so and closes; a list that is full
// keeps the popup open.
//
// The password never leaves the popup: after a stored OK the fields are
// emptied and only the hash is kept (GetHash).
//
// Thread: the user-interface thread.

#include "CxTextButton.h"
#include "DlgPopupBase.h"

#include <QLabel>
#include <QLineEdit>

#include <string>

class CDlgUserInfo : public CDlgPopupBase
{
public:
    enum Mode
    {
        kAdd = 0,
        kChangePassword = 1,
    };
    static constexpr UINT kNameLabelId = 1241;
    static constexpr UINT kPasswordLabelId = 1242;
    static constexpr UINT kConfirmLabelId = 1243;
    static constexpr UINT kNameId = 1244;
    static constexpr UINT kPasswordId = 1245;
    static constexpr UINT kConfirmId = 1246;

    explicit CDlgUserInfo(QWidget* parent = nullptr);

    // Before the popup runs.
    void SetMode(int mode) { m_mode = mode; }
    void SetUserName(const std::string& name) { m_name = name; }
    // After OK: the name and the hash of the password stored for it.
    const std::string& GetUserName() const { return m_name; }
    const std::string& GetHash() const { return m_hash; }

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    void OnOK() override;

private:
    int m_mode = kAdd;
    std::string m_name;
    std::string m_hash;
    QLabel m_nameLabel;
    QLabel m_passwordLabel;
    QLabel m_confirmLabel;
    QLineEdit m_nameEdit;
    QLineEdit m_password;
    QLineEdit m_confirm;
    CCxTextButton m_ok;
    CCxTextButton m_cancel;
};
