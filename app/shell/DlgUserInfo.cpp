/*
 * Runs the user-info popup in one of two modes. SetMode and SetUserName, called before DoModal,
 * decide the title, the name shown and whether the name can be edited. OnOK validates the fields,
 * hashes the password and stores name and hash through CUserMgr::AddUser in either mode. It then
 * keeps the name and hash for the caller, who reads them after a kIdOk answer.
 */
#include "DlgUserInfo.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "UserMgr.h"

namespace {

constexpr mfcx::Size kSize(360, 210);
constexpr int kLabelWidth = 130;
constexpr int kRowHeight = 24;
constexpr int kRowStep = 34;

} // namespace

CDlgUserInfo::CDlgUserInfo(QWidget* parent)
    : CDlgPopupBase(parent), m_nameLabel(this), m_passwordLabel(this), m_confirmLabel(this), m_nameEdit(this),
      m_password(this), m_confirm(this), m_ok(this), m_cancel(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_nameLabel, kNameLabelId);
    mfcx::SetControlId(&m_passwordLabel, kPasswordLabelId);
    mfcx::SetControlId(&m_confirmLabel, kConfirmLabelId);
    mfcx::SetControlId(&m_nameEdit, kNameId);
    mfcx::SetControlId(&m_password, kPasswordId);
    mfcx::SetControlId(&m_confirm, kConfirmId);
    for (QLineEdit* field : {&m_nameEdit, &m_password, &m_confirm})
        field->setMaxLength(static_cast<int>(CUserMgr::kMaxNameLength));
    m_password.setEchoMode(QLineEdit::Password);
    m_confirm.setEchoMode(QLineEdit::Password);
}

bool CDlgUserInfo::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(m_mode == kChangePassword ? LangId::ChangePasswordTitle : LangId::AddUserTitle));
    m_nameLabel.setText(language->GetString(LangId::UserName));
    m_passwordLabel.setText(language->GetString(LangId::Password));
    m_confirmLabel.setText(language->GetString(LangId::ConfirmPassword));
    CreateTextButton(m_ok, this, mfcx::kIdOk, LangId::Ok);
    CreateTextButton(m_cancel, this, mfcx::kIdCancel, LangId::Cancel);
    m_nameEdit.setText(QString::fromStdString(m_name));
    m_nameEdit.setEnabled(m_mode != kChangePassword);
    // Focus goes to the first field the user can edit.
    if (m_mode == kChangePassword) {
        m_password.setFocus();
    } else {
        m_nameEdit.setFocus();
    }
    return false;
}

void CDlgUserInfo::OnSizeClient(int width, int height)
{
    const int top = GetTitleHeight() + 16;
    QLabel* labels[] = {&m_nameLabel, &m_passwordLabel, &m_confirmLabel};
    QLineEdit* fields[] = {&m_nameEdit, &m_password, &m_confirm};
    for (int row = 0; row < 3; ++row) {
        const int y = top + row * kRowStep;
        labels[row]->setGeometry(20, y, kLabelWidth, kRowHeight);
        // Rows sit 34 pixels apart; a 360-pixel width gives fields 190 pixels wide, starting at x
        // 150.
        fields[row]->setGeometry(20 + kLabelWidth, y, width - 40 - kLabelWidth, kRowHeight);
    }
    if (m_ok.IsCreated()) CenterButtonRow(this, {&m_ok, &m_cancel});
    (void)height;
}

void CDlgUserInfo::OnOK()
{
    const std::string name = m_nameEdit.text().toStdString();
    const QString password = m_password.text();
    // An empty field, the confirmation included, is refused before the two passwords are compared.
    if (name.empty() || password.isEmpty() || m_confirm.text().isEmpty()) {
        ShowMessageBox(LangId::FieldEmpty);
        return;
    }
    if (password != m_confirm.text()) {
        ShowMessageBox(LangId::PasswordsDiffer);
        return;
    }
    // Only the hash goes on; the plain text is not kept in a member.
    const std::string hash = CUserMgr::HashPassword(password.toStdString());
    // Any other mode value skips the store but still closes with the name and hash.
    if (m_mode == kAdd || m_mode == kChangePassword) {
        // A full list keeps the popup open.
        if (!CUserMgr::GetInstance()->AddUser(name, hash)) return;
        ShowMessageBox(LangId::UserSaved);
    }
    // In add mode this is the typed name; in change-password mode the field holds the given name,
    // which could not be edited.
    m_name = name;
    m_hash = hash;
    m_password.clear();
    m_confirm.clear();
    EndDialog(mfcx::kIdOk);
}
