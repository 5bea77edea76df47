#pragma once

// The find-file dialog: a drive, a day folder on it ("****-**-**"), a time
// range, and the I/O and event rows of interest with an "all" row. OK
// checks the choice (a drive that holds something; a start not after the
// end) and keeps it in the dialog: the chosen folder, the times and the
// row checks. The main window runs it and uses nothing of it afterwards.
//
// Each change of the drive or folder hands the chosen folder to the
// folder-search hook with an empty I/O name record (the main window's
// entry starts nothing), then names the I/O rows from that record, an
// empty name as "I/O_<n>".
//
// Drives are the mount points of the local disks (GetLocalDrives); paths
// use '/'.
//
// Thread: the user-interface thread.

#include "AVFileContract.h"
#include "Dialog.h"
#include "TimeEdit.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

class CDlgSearchFile : public mfcx::Dialog
{
public:
    static constexpr UINT kDriveId = 1056;
    static constexpr UINT kFolderId = 1091;
    static constexpr UINT kRowsId = 1093;
    static constexpr UINT kStartId = 1057;
    static constexpr UINT kEndId = 1058;

    // The main window's folder search: the folder and the I/O names it fills.
    using FolderSearch = std::function<void(const std::string& folder, _tagIOName& names)>;

    explicit CDlgSearchFile(QWidget* parent = nullptr);

    // Before the dialog runs: the row names and their checks (1 checked).
    void SetIOAlarmNames(const std::vector<QString>& names, const std::vector<int>& states);
    void SetTimeRange(const QDateTime& start, const QDateTime& end);
    void SetFolderSearch(FolderSearch search) { m_folderSearch = std::move(search); }
    // The drives offered; the local disks' mount points unless set.
    void SetDrives(std::vector<std::string> drives) { m_drives = std::move(drives); }

    // After OK.
    const std::string& GetChosenPath() const { return m_chosenPath; }
    const std::vector<int>& GetCheckStates() const { return m_checkStates; }
    const QDateTime& GetStart() const { return m_start; }
    const QDateTime& GetEnd() const { return m_end; }
    const std::vector<std::string>& GetDayFolders() const { return m_dayFolders; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillFolders();
    void RefreshIONames();
    std::string ChosenPath() const;
    void OnRowChanged(QTreeWidgetItem* row);

    QLabel m_driveLabel;
    QComboBox m_drive;
    QLabel m_folderLabel;
    QComboBox m_folder;
    QLabel m_startLabel;
    CTimeEdit m_startTime;
    QLabel m_endLabel;
    CTimeEdit m_endTime;
    QLabel m_rowsLabel;
    QTreeWidget m_rows;
    QPushButton m_ok;
    QPushButton m_cancel;

    QDateTime m_start;
    QDateTime m_end;
    std::vector<QString> m_names;
    std::vector<int> m_checkStates;
    std::vector<std::string> m_drives;
    std::vector<std::string> m_dayFolders;
    std::string m_chosenPath;
    FolderSearch m_folderSearch;
    bool m_allChecked = false; // the all row was checked through the list
    bool m_filling = false;    // rows change by the dialog's own hand
};
