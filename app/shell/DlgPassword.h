#pragma once

// The password prompt, asked while a recording to be opened is locked: a
// password field (bullets, 32 characters at most) and a box that tells
// whether the password is remembered ([PASSWORD] SAVE). OK hands the
// password to the settings store and answers kIdOk; Cancel stores nothing.
//
// Thread: the user-interface thread.

#include "CxTextButton.h"
#include "DlgPopupBase.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

class CDlgPassword : public CDlgPopupBase
{
public:
    static constexpr UINT kPasswordId = 1098;
    static constexpr UINT kRememberId = 1099;
    static constexpr UINT kLockedTextId = 1102;
    static constexpr UINT kPasswordLabelId = 1103;
    static constexpr int kMaxLength = 32;

    explicit CDlgPassword(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    void OnOK() override;

private:
    CCxTextButton m_ok;
    CCxTextButton m_cancel;
    QLabel m_lockedText;
    QLabel m_passwordLabel;
    QLineEdit m_password;
    QCheckBox m_remember;
};
