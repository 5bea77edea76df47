/*
 * Asks whether the player should open its recording files. On OK it associates each extension in
 * kStartExtensions and shows one message if any association could not be written. The ask-at-start
 * box writes its setting from its click handler, so that setting is kept whether the dialog ends
 * with OK or Cancel.
 */
#include "DlgRelation.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "Setting.h"

namespace {

constexpr mfcx::Size kSize(400, 190);
constexpr const char* kStartExtensions[] = {".264", ".avi", ".grec", ".h264", ".mdv", ".mdvx"};

} // namespace

CDlgRelation::CDlgRelation(QWidget* parent)
    : CDlgPopupBase(parent), m_ok(this), m_cancel(this), m_question(this), m_askAtStart(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_question, kQuestionId);
    mfcx::SetControlId(&m_askAtStart, kAskAtStartId);
    m_question.setWordWrap(true);
    QObject::connect(&m_askAtStart, &QCheckBox::clicked, [](bool checked) {
        CSetting* setting = CSetting::GetInstance();
        // Taking the count first clears earlier failures, so the check after SetAutoCheck sees
        // only this write.
        setting->TakeFailedWrites();
        setting->SetAutoCheck(checked ? 1 : 0);
        if (setting->TakeFailedWrites() != 0) ShowMessageBox(LangId::SettingsNotSaved);
    });
}

bool CDlgRelation::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(LangId::AssociationTitle));
    m_question.setText(language->GetString(LangId::AssociationQuestion));
    m_askAtStart.setText(language->GetString(LangId::AssociationCheckAtStart));
    m_askAtStart.setChecked(CSetting::GetInstance()->m_autoCheck != 0);
    CreateTextButton(m_ok, this, mfcx::kIdOk, LangId::Ok);
    CreateTextButton(m_cancel, this, mfcx::kIdCancel, LangId::Cancel);
    return true;
}

void CDlgRelation::OnSizeClient(int width, int height)
{
    const int top = GetTitleHeight() + 1;
    m_question.setGeometry(24, top + 14, width - 48, 44);
    m_askAtStart.setGeometry(24, top + 66, width - 48, 22);
    // The height is unused because every row is placed from the top.
    if (m_ok.IsCreated()) CenterButtonRow(this, {&m_ok, &m_cancel});
    (void)height;
}

void CDlgRelation::OnOK()
{
    bool written = true;
    for (const char* extension : kStartExtensions)
        written = CSetting::GetInstance()->SetFileRelation(extension, true) && written;
    if (!written) ShowMessageBox(LangId::AssociationsNotSaved);
    EndDialog(mfcx::kIdOk);
}
