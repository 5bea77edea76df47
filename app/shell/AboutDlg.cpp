/*
 * Builds the about box. The constructor sets fonts, control ids and text layout, and OnInitDialog
 * creates the OK button and fills in the title, version and text. OnSizeClient and OnDrawClient
 * then place the labels and paint the icon at fixed offsets below the title bar. The version shown
 * comes from ver.ini when it holds one, else from the build.
 */
#include "AboutDlg.h"

#include "ControlId.h"
#include "GlobalFont.h"
#include "ImgBase.h"
#include "IniFile.h"
#include "Language.h"
#include "ModulePath.h"
#include "PathManager.h"
#include "UserFolders.h"

namespace {

constexpr mfcx::Size kSize(380, 180);
constexpr mfcx::Size kButtonSize(80, 26);
constexpr int kIconSide = 48;
constexpr size_t kMaxVersion = 258;

} // namespace

QString GetVerIniVersion(const std::string& programFolder)
{
    const std::string path = CUserFolders::ReadablePath(programFolder, "ver.ini");
    // A missing or unreadable file becomes an empty CIniFile, so it and a missing key both give an
    // empty version.
    const std::optional<std::string> value = CIniFile::Load(path).value_or(CIniFile{}).GetValue("FILE", "VERSION");
    // A value longer than kMaxVersion bytes is dropped, not cut.
    if (!value || value->size() > kMaxVersion) return {};
    return QString::fromStdString(*value);
}

QString GetProgramFileVersion()
{
    return QStringLiteral(ZV_PROGRAM_VERSION);
}

CAboutDlg::CAboutDlg(QWidget* parent) : CDlgPopupBase(parent), m_ok(this), m_version(this), m_text(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_version, kVersionId);
    mfcx::SetControlId(&m_text, kTextId);
    m_version.setFont(CGlobalFont::Instance().GetTitleFont());
    m_text.setWordWrap(true);
    m_text.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool CAboutDlg::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    m_ok.Create(this, mfcx::Rect(mfcx::Point(), kButtonSize), mfcx::kIdOk);
    m_ok.SetImages(nullptr, nullptr);
    SetTitle(language->GetString(LangId::About));
    QString version = GetVerIniVersion(GetAppPath());
    if (version.isEmpty()) version = GetProgramFileVersion();
    m_version.setText(version);
    m_text.setText(language->GetString(LangId::AboutText));
    m_ok.SetWindowText(language->GetString(LangId::Ok));
    return true;
}

void CAboutDlg::OnSizeClient(int width, int height)
{
    const int top = GetTitleHeight() + 1;
    // The labels start right of the icon: a 24 margin, the 48 icon and a 20 gap give 92, matching
    // the icon drawn at x 24 in OnDrawClient.
    const int left = 24 + kIconSide + 20;
    m_version.setGeometry(left, top + 20, width - left - 24, 26);
    m_text.setGeometry(left, top + 50, width - left - 24, 44);
    // Skipped until OnInitDialog creates the button, so an earlier resize moves only the labels.
    if (m_ok.IsCreated()) {
        const mfcx::Size button = m_ok.GetWindowRect().GetSize();
        MoveTo((width - button.cx) / 2, height - 12 - button.cy, &m_ok);
    }
}

void CAboutDlg::OnDrawClient(mfcx::DC& dc)
{
    CImgBase* icon = CPathManager::Instance().GetDlgIcon(kIconSide);
    if (icon != nullptr && icon->HasPic() != 0)
        icon->Draw(&dc.Painter(), 24, GetTitleHeight() + 1 + 20, kIconSide, kIconSide, nullptr);
}
