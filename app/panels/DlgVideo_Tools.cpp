// The video view's tool dialogs: clip and convert.

#include "DlgConvert.h"
#include "DlgVideo.h"
#include "QuendralDlg.h"
#include "RecGroupList.h"

void CDlgVideo::CreateToolDialogs()
{
    m_convert = std::make_unique<CDlgConvert>();
    if (!m_convert->CreateHidden(this)) m_convert.reset();
}

void CDlgVideo::ShowConvertDialog()
{
    if (!m_convert) return;
    m_convert->show();
    m_convert->raise();
    const _tagRecGroupItem* group = GetCurrentGroup();
    if (group == nullptr) return;
    if (const CQuendralDlg* main = MainWnd()) m_convert->SetSearchResult(main->GetPluginName(), &main->GetGroupsFound());
    m_convert->SetSource(reinterpret_cast<const _tagRecGroup&>(*group), m_terminal);
}

bool CDlgVideo::IsConverting() const
{
    return m_convert && m_convert->IsConverting();
}
