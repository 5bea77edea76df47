// The video view's settings dialog and the panes' mouse modes.

#include "ConfigDlg.h"
#include "DlgVideo.h"
#include "QuendralDlg.h"
#include "RecGroupList.h"
#include "WindowMessages.h"

void CDlgVideo::PrepareConfigDialog(CConfigDlg& dialog)
{
    // A choice of 1, 2 or 3 gives one, four or nine panes. Any other value gives sixteen.
    dialog.SetSplitHandler([this](int wndNum) {
        switch (wndNum) {
        case 1: SetSplit1(); break;
        case 2: SetSplit4(); break;
        case 3: SetSplit9(); break;
        default: SetSplit16(); break;
        }
    });
    if (m_list != nullptr) dialog.SetGroupList(&m_list->Items());
}

void CDlgVideo::ShowConfigDialog()
{
    CConfigDlg settings(window());
    PrepareConfigDialog(settings);
    if (settings.DoModal() != mfcx::kIdOk) return;
    // Other views are told of the change only when the dialog closed with OK.
    if (CQuendralDlg* main = MainWnd()) main->SendMsg(WM_SETTINGS_CHANGED, 0, 0);
}

void CDlgVideo::SetMouseMode(int mode)
{
    m_mouseMode = mode;
    m_ctrlBar.ShowMouseMode(mode);
    UpdateCursor();
}

void CDlgVideo::UpdateCursor()
{
    // The panes' cursors are set only when the mode changed since the last call.
    if (m_cursorMode == m_mouseMode) return;
    m_cursorMode = m_mouseMode;
    const QCursor cursor = CWndVideo::MouseModeCursor(m_mouseMode);
    for (const auto& pane : m_panes) {
        if (pane) pane->setCursor(cursor);
    }
}
