#include "DlgGoogleKey.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "Setting.h"

namespace {

constexpr mfcx::Size kSize(420, 220);
// The longest key the settings keep (as the buffer that reads it).
constexpr qsizetype kMaxKeyBytes = 259;

} // namespace

CDlgGoogleKey::CDlgGoogleKey(QWidget* parent) : CDlgPopupBase(parent), m_ok(this), m_cancel(this), m_key(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_key, kKeyId);
}

bool CDlgGoogleKey::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    SetTitle(CLanguage::GetInstance()->GetString(LangId::MapKeyTitle));
    CreateTextButton(m_ok, this, mfcx::kIdOk, LangId::Ok);
    CreateTextButton(m_cancel, this, mfcx::kIdCancel, LangId::Cancel);
    m_key.setPlainText(QString::fromStdString(CSetting::GetInstance()->GetGoogleKey()));
    m_key.setFocus();
    return false;
}

void CDlgGoogleKey::OnSizeClient(int width, int height)
{
    const int top = GetTitleHeight() + 1;
    m_key.setGeometry(16, top + 14, width - 32, height - top - 70);
    if (m_ok.IsCreated()) CenterButtonRow(this, {&m_ok, &m_cancel});
}

void CDlgGoogleKey::OnOK()
{
    QString text = m_key.toPlainText();
    text.remove(QChar('\r')).remove(QChar('\n'));
    const QByteArray key = text.trimmed().toUtf8();
    // A longer key would be refused when it is read back, and so be lost.
    if (key.size() > kMaxKeyBytes) {
        ShowMessageBox(LangId::MapKeyTooLong);
        return;
    }
    CSetting* setting = CSetting::GetInstance();
    setting->TakeFailedWrites(); // count this dialog's writes alone
    setting->SetGoogleKey(key.toStdString());
    if (setting->TakeFailedWrites() != 0) ShowMessageBox(LangId::SettingsNotSaved);
    EndDialog(mfcx::kIdOk);
}
