#pragma once

// The main window's panel in file mode, where the user browses what a
// search found: the day navigator at the left (401), the filter panel
// across the top, the preview pages and the file list in one place under
// it (one of them shown), and the recording strip along the bottom (402).
// It lays them out, relays the filter panel's requests to the main window
// (WM_FILE_PANEL_REQUEST) and draws a thin frame that stays open under the
// title bar's File tab.
//
// The panel observes the search session: the day navigator shows its days
// and date, the preview pages its shown groups (a new list loads its first
// page) with the files it left out, the recording strip the shown groups.
// The main window reads the chosen date, types and hours through the panel.
//
// Thread: the user-interface thread.

#include "Dialog.h"
#include "DlgFileList.h"
#include "DlgFileType.h"
#include "DlgPreview.h"
#include "RecordingLists.h"
#include "WndCalendar.h"
#include "WndChannelRecord.h"

#include <memory>
#include <string>
#include <vector>

class CSearchSession;

class CDlgPanelFile : public mfcx::Dialog
{
public:
    static constexpr UINT kCalendarId = 401;
    static constexpr UINT kChannelRecordId = 402;
    static constexpr UINT kFileListId = 159;
    static constexpr UINT kPreviewId = 160;
    static constexpr UINT kFilterId = 163;
    // WM_FILTER_COMMAND: wParam 1022 switches the view (lParam 1176 the
    // previews, 1177 the file list), 1023 opens the selected disk, 1024 and
    // 1025 apply the filter.
    static constexpr WPARAM kSwitchViewCommand = 1022;
    static constexpr WPARAM kOpenDiskCommand = 1023;
    static constexpr WPARAM kQueryCommand = 1024;
    static constexpr WPARAM kQueryAllCommand = 1025;
    static constexpr LPARAM kPreviewView = 1176;
    static constexpr LPARAM kFileListView = 1177;

    // The places of the panel's windows in its client rectangle. The
    // filter panel is 80 high, 114 with the alarm types shown, or what it
    // asks for when more; without the recording strip the day navigator
    // reaches down to 4 pixels above the bottom.
    struct Layout
    {
        mfcx::Rect calendar;
        mfcx::Rect filter;
        mfcx::Rect list; // the preview pages and the file list
        mfcx::Rect strip;
        bool stripShown = true;
    };
    static Layout LayoutFor(const mfcx::Rect& client, bool showAlarmType, bool showTimeChannel, int filterAsks);

    explicit CDlgPanelFile(QWidget* parent = nullptr);
    ~CDlgPanelFile() override;

    // The session the panel shows (not owned; it outlives the panel), once
    // after the panel is created.
    void SetSession(CSearchSession* session);

    // 0 the preview pages, 1 the file list.
    void SwitchView(int view);
    int GetView() const { return m_view; }
    // Enables or disables every control of the filter panel.
    void EnableFilter(bool enable);
    // The recorder disk chosen in the filter panel; empty for none.
    std::string GetSelectedDisk() const;
    CWndChannelRecord& GetChannelRecord() { return m_channelRecord; }
    CWndCalendar& GetCalendar() { return m_calendar; }
    CDlgFileType& GetFilter() { return *m_filter; }
    CDlgPreview& GetPreview() { return *m_preview; }
    // Made on first use, hidden until the list view is chosen.
    CDlgFileList& GetFileList();
    mfcx::WndCore& GetCalendarWnd() { return m_calendar; }
    mfcx::WndCore& GetFilterWnd() { return *m_filter; }
    mfcx::WndCore& GetPreviewWnd() { return *m_preview; }
    mfcx::WndCore& GetFileListWnd() { return GetFileList(); }

    // The day navigator's chosen date.
    RecDate GetDate() const { return m_calendar.GetDate(); }
    void SetDate(const RecDate& date) { m_calendar.SetDate(date.year, date.month, date.day); }
    SYSTEMTIME GetDayStart() const { return m_calendar.GetDayStart(); }
    SYSTEMTIME GetDayEnd() const { return m_calendar.GetDayEnd(); }
    // The filter panel: the recording types shown (normal recordings, and
    // alarm recordings by their alarm bits, -1 every alarm) and the hours
    // by bit (-1 every hour).
    void GetTypeFilter(bool& normal, int& alarmMask) const;
    int GetHourMask() const;
    // No hour button chosen, as at the start (groups shown afresh).
    void ShowEveryHour();

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    void Relayout();
    // The session's findings: its days and date, its plug-in, what it left
    // out.
    void ShowFindings();
    // The shown groups changed: the strip draws them, a new list loads its
    // first page of previews (its end told as WM_PREVIEW_PAGE_DONE).
    void OnShownChanged(int change);
    void DropSession();
    void OnFilterCommand(WPARAM command, LPARAM view);
    void PostToMain(UINT message, WPARAM wParam, LPARAM lParam);

    CDlgFileList m_fileList;                // a child once created (GetFileList)
    std::unique_ptr<CDlgPreview> m_preview; // made in OnInitDialog
    std::unique_ptr<CDlgFileType> m_filter; // likewise
    CWndCalendar m_calendar{this};
    CWndChannelRecord m_channelRecord{this};
    int m_view = 0;
    CSearchSession* m_session = nullptr; // not owned
    int m_sessionListener = 0;
    int m_shownListener = 0;
};

// Centres the window on `over`, or on the screen when `over` is null;
// nothing for a null window.
void CenterWindowOn(mfcx::WndCore* wnd, mfcx::WndCore* over);

// The frame the main window's panels draw where they meet the title bar:
// the lower corners' arcs, the top line open under the panel's own tab, and
// the bottom row of the other tab drawn in the bar's bottom colour. Tabs
// are in the panel's client coordinates; without a title bar (empty tab
// rectangles) the line runs across the whole width.
void DrawPanelCorners(mfcx::DC& dc, const mfcx::Rect& client);
void DrawTabJoin(mfcx::DC& dc, const mfcx::Rect& client, const mfcx::Rect& ownTab, const mfcx::Rect& otherTab);
// The title bar's tab (0 File, 1 Video) in the panel's client coordinates;
// empty when the main window has no visible title bar.
mfcx::Rect TitleTabIn(const mfcx::WndCore& panel, int tab);
