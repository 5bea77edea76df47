#pragma once

// The list view of the file panel, shown in place of the preview pages: a
// recording list and an alarm list in one place, switched by two tab
// buttons, and two buttons that ask the main window to open a folder or to
// run the search dialog. Clicks on the recording list reach the main window
// as WM_FILELIST_NOTIFY (1020 click, 1021 double click) with the row
// clicked (-1 for the empty area); after a double click the main window
// shows the video panel. Nothing fills the lists: they show their columns.
//
// Thread: the user-interface thread.

#include "CxTovinButton.h"
#include "Dialog.h"

#include <QObject>

class QTableWidget;

class CDlgFileList : public mfcx::Dialog
{
public:
    static constexpr UINT kAlarmListId = 1127;
    static constexpr UINT kRecordListId = 1128;
    static constexpr UINT kRecordTabId = 1129;
    static constexpr UINT kAlarmTabId = 1130;
    static constexpr UINT kFindFolderId = 1137;
    static constexpr UINT kFindFileId = 1138;
    // The commands posted to the main window.
    static constexpr UINT kOpenFolderCommand = 57601;
    static constexpr UINT kSearchDialogCommand = 32776;
    static constexpr WPARAM kVideoTab = 1114; // the title bar's button

    explicit CDlgFileList(QWidget* parent = nullptr);

    QTableWidget* GetRecordList() const { return m_recordList; }
    QTableWidget* GetAlarmList() const { return m_alarmList; }

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    bool OnCommand(UINT id, UINT code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowList(bool records);
    // The window the panel lives in: the main window; null when the panel
    // is a window of its own.
    mfcx::WndCore* MainWindow() const;
    void PostCommandToMain(UINT command);

    QTableWidget* m_recordList = nullptr; // child widgets, owned by Qt
    QTableWidget* m_alarmList = nullptr;
    CCxTovinButton m_recordTab{this};
    CCxTovinButton m_alarmTab{this};
};
