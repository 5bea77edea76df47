/*
 * Builds the password prompt. The constructor sets the control ids, the bullets, the 32-character
 * limit and the remember box from the stored choice. OnInitDialog adds the texts and the OK and
 * Cancel buttons. OnOK checks the typed password and hands it to the settings store, the only step
 * that writes anything.
 */
#include "DlgPassword.h"

#include "ControlId.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "Setting.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest password the store keeps, in bytes.
constexpr size_t kMaxPasswordBytes = 36;
constexpr mfcx::Size kSize(360, 200);
constexpr mfcx::Size kButtonSize(80, 26);

} // namespace

CDlgPassword::CDlgPassword(QWidget* parent)
    : CDlgPopupBase(parent), m_ok(this), m_cancel(this), m_lockedText(this), m_passwordLabel(this), m_password(this),
      m_remember(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_lockedText, kLockedTextId);
    mfcx::SetControlId(&m_passwordLabel, kPasswordLabelId);
    mfcx::SetControlId(&m_password, kPasswordId);
    mfcx::SetControlId(&m_remember, kRememberId);
    m_lockedText.setWordWrap(true);
    m_password.setEchoMode(QLineEdit::Password);
    // The limit counts characters, while the store counts UTF-8 bytes: 32 characters of three
    // bytes each make 96 bytes, which OnOK refuses.
    m_password.setMaxLength(kMaxLength);
    m_remember.setChecked(CSetting::GetInstance()->GetPasswordSave() != 0);
}

bool CDlgPassword::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(LangId::PasswordTitle));
    m_lockedText.setText(language->GetString(LangId::PasswordLocked));
    m_passwordLabel.setText(language->GetString(LangId::Password));
    m_remember.setText(language->GetString(LangId::RememberPassword));
    for (const auto& [button, id, text] : {std::tuple{&m_ok, UINT{mfcx::kIdOk}, LangId::Ok},
                                           std::tuple{&m_cancel, UINT{mfcx::kIdCancel}, LangId::Cancel}}) {
        button->Create(this, mfcx::Rect(mfcx::Point(), kButtonSize), id);
        button->SetImages(nullptr, nullptr);
        button->SetWindowText(language->GetString(text));
    }
    m_password.setFocus();
    return false;
}

void CDlgPassword::OnSizeClient(int width, int height)
{
    // Rows start one pixel below the title bar.
    const int top = GetTitleHeight() + 1;
    m_lockedText.setGeometry(24, top + 14, width - 48, 34);
    m_passwordLabel.setGeometry(24, top + 58, 88, 24);
    m_password.setGeometry(112, top + 58, width - 136, 24);
    m_remember.setGeometry(112, top + 90, width - 136, 20);
    // The buttons exist only after OnInitDialog, so earlier resizes skip the row.
    if (m_ok.IsCreated()) CenterButtonRow(this, {&m_ok, &m_cancel});
    (void)height;
}

void CDlgPassword::OnOK()
{
    // Measured in UTF-8, the bytes copied into the entry, for the byte check below.
    const QByteArray password = m_password.text().toUtf8();
    if (password.isEmpty()) {
        ShowMessageBox(LangId::PasswordEmpty);
        return;
    }
    // The store keeps 36 bytes: a longer password would be cut short and
    // fail for no visible reason.
    if (static_cast<size_t>(password.size()) > kMaxPasswordBytes) {
        ShowMessageBox(LangId::PasswordTooLong);
        return;
    }
    // The entry is value-initialised, so the bytes past the password stay zero; the size check
    // above keeps the copy within 36 bytes.
    CSetting::PasswordEntry entry{};
    std::memcpy(entry.data(), password.constData(), static_cast<size_t>(password.size()));
    CSetting* setting = CSetting::GetInstance();
    // The choice comes first, so that the store knows whether the password
    // may reach the disk.
    setting->SetPasswordSave(m_remember.isChecked() ? 1 : 0);
    setting->AddPassword(entry);
    // The plain password is cleared from the field before the box closes.
    m_password.clear();
    EndDialog(mfcx::kIdOk);
}
