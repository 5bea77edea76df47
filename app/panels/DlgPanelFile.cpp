#include "DlgPanelFile.h"

#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "WindowMessages.h"

CDlgPanelFile::CDlgPanelFile(QWidget* parent) : mfcx::Dialog(parent)
{
}

void CDlgPanelFile::SetRecordDays(const std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupItem>& groups)
{
    m_date = FirstRecordDate(days, groups);
}

void CDlgPanelFile::GetTypeFilter(bool& normal, int& alarmMask) const
{
    normal = true;
    alarmMask = -1;
}

void CDlgPanelFile::LoadPreviews()
{
    mfcx::PostMsg(GetSafeHwnd(), WM_PREVIEW_PAGE_DONE);
}

LRESULT CDlgPanelFile::OnMessage(mfcx::Msg& msg)
{
    if (msg.message == WM_PREVIEW_PAGE_DONE) {
        if (mfcx::WndCore* parent = GetParentWnd()) mfcx::PostMsg(parent->GetSafeHwnd(), WM_RELOAD_PICKER);
        return 0;
    }
    return mfcx::Dialog::OnMessage(msg);
}

void CDlgPanelFile::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    FillRectByColor(dc, client, RGB(230, 230, 230));
    DrawRoundRectFrame(dc, client.left, client.top, client.right, client.bottom, 8, 8, RGB(127, 127, 127));
}
