#include "DlgGoogleKey.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "Setting.h"

#include <QUrl>

namespace {

constexpr mfcx::Size kSize(420, 220);
constexpr int kNoteHeight = 48;
// The longest key the settings keep (as the buffer that reads it).
constexpr qsizetype kMaxKeyBytes = 259;

// What the user should know of a login in the tile address: the user and
// the host it signs in to, never the password; empty without a login.
QString LoginNote()
{
    const QUrl address(QString::fromStdString(CSetting::GetInstance()->GetTileUrl()).trimmed());
    if (address.userName().isEmpty()) return {};
    const LangId text = address.scheme() == QLatin1String("https") ? LangId::MapTileLogin : LangId::MapTileLoginInClear;
    return CLanguage::GetInstance()->GetString(text).arg(address.host(), address.userName(QUrl::FullyDecoded));
}

} // namespace

CDlgGoogleKey::CDlgGoogleKey(QWidget* parent)
    : CDlgPopupBase(parent), m_ok(this), m_cancel(this), m_key(this), m_loginNote(this)
{
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_key, kKeyId);
    mfcx::SetControlId(&m_loginNote, kLoginNoteId);
    m_loginNote.setWordWrap(true);
    m_loginNote.setTextFormat(Qt::PlainText);
    m_loginNote.setText(LoginNote());
    m_loginNote.setVisible(!m_loginNote.text().isEmpty());
    resize(kSize.cx, kSize.cy + (m_loginNote.text().isEmpty() ? 0 : kNoteHeight));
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
    const int note = m_loginNote.text().isEmpty() ? 0 : kNoteHeight;
    m_key.setGeometry(16, top + 14, width - 32, height - top - 70 - note);
    m_loginNote.setGeometry(16, height - 56 - note, width - 32, note);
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
