// The main window's commands that run a dialog of their own.

#include "QuendralDlg.h"

#include "DlgSearchFile.h"

void CQuendralDlg::RunSearchDialog()
{
    // Today from its first to its last second, local time.
    const QDate today = QDate::currentDate();
    CDlgSearchFile dialog(this);
    dialog.SetTimeRange(QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59)));
    dialog.SetIOAlarmNames(std::vector<QString>(m_captions.begin(), m_captions.end()),
                           std::vector<int>(m_checkStates.begin(), m_checkStates.end()));
    // The dialog keeps what the user chose; nothing searches with it yet.
    dialog.DoModal();
}
