#pragma once

// The main window: the borderless, skinned dialog the application runs for
// the whole session. It hosts the title bar, the file panel (browsing) and
// the video panel (playing), of which one is shown at a time; it owns the
// folder search and the search session (SearchSession.h: what the last
// search found and the groups shown, one model that the panels observe).
// Otherwise it is a router: each panel does its own work and tells the main
// window what happened through the program's messages (WindowMessages.h).
//
// The search (QuendralDlg_Search.cpp): a folder or the folder of one file
// is searched on a worker; a new search replaces the session whole at once,
// and the findings that arrive fill it (those found so far first, then the
// whole, both WM_SEARCH_DONE). The panels redraw from the session. The
// loading notice stays up, and the filter off, while the search runs or a
// preview page loads; when the whole findings show nothing, the user is
// told why, with what could not be read.
//
// Thread: the user-interface thread. The search worker reaches it only
// through its posted findings.

#include "Dialog.h"
#include "FolderSearch.h"
#include "FrameInfoFeed.h"
#include "ReadingLoader.h"
#include "GMap.h"
#include "RecordingLists.h"
#include "SearchSession.h"
#include "WndChildBase.h"

#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAVPlayer;
class CDlgLoading;
class CDlgPanelFile;
class CDlgPanelVideo;
class CDlgTop;
class CImgBase;
class CReadProblemFeed;
class CRecordingCommands;
class QDragEnterEvent;
class QDropEvent;

class CQuendralDlg : public mfcx::Dialog
{
public:
    static constexpr UINT kFileOpenCommand = 57601;
    static constexpr UINT kSearchCommand = 32776;
    static constexpr int kCheckItems = 12;

    CQuendralDlg();
    ~CQuendralDlg() override;

    CDlgTop* GetTopBar() const { return m_top.get(); }
    CDlgPanelFile* GetPanelFile() const { return m_panelFile.get(); }
    CDlgPanelVideo* GetPanelVideo() const { return m_panelVideo.get(); }
    // The map of the video panel, which shows the playing vehicle.
    CGMap& GetMap() { return m_map; }
    // The picture empty video panes show; null when it did not load.
    CImgBase* GetBackgroundImage() const;
    const char* GetPluginName() const { return m_session.PluginName(); }
    bool IsMaximized() const { return isMaximized(); }
    // The loading popup is shown (while a search runs or a preview page
    // of its groups loads).
    bool IsLoadingVisible() const;
    bool IsFullScreen() const { return m_fullScreen; }

    // What the last search found and the groups the panels show.
    CSearchSession& GetSession() { return m_session; }
    const CSearchSession& GetSession() const { return m_session; }
    CRecGroupList& GetGroupList() { return m_session.Shown(); }
    // The captions of the search dialog's check items and their states.
    const std::array<QString, kCheckItems>& GetCheckCaptions() const { return m_captions; }
    std::array<int, kCheckItems>& GetCheckStates() { return m_checkStates; }

    // 0 the file panel, 1 the video panel.
    void ShowPanel(int panel);
    // The video view plays group `index` of the shown groups.
    void PlayGroupAt(int index);
    void ToggleFullScreen();
    // The video view opened a group with this file information.
    void LoadCurves(const _tagRecFileInfo* info);
    // The map is centred on the first GPS position of the player's group.
    void CenterMapOnFirstGps(CAVPlayer* player);
    // Playback stopped: the vehicle and its track leave the map, and the
    // group's frame information still on its way is dropped.
    void ClearPlayback();
    // The user moved the play position (seconds from the group's start)
    // at the time given (taken before the player was told): the track
    // starts again, the frame information still queued from before is
    // dropped, the speed and I/O curves drop what lies after the position,
    // and the curves break their lines there.
    void OnPlayPositionSet(int secondsFromStart, std::chrono::steady_clock::time_point setAt);
    // Play passed over time it did not play (a step to the next key
    // frame): no curve joins its readings across that time.
    void OnPlayJumped();

    // Searches the folder (folderMode true: a folder the user opened, its
    // days searched too; false: a day folder chosen in the day chooser).
    // False for an empty path.
    bool StartSearch(const std::string& folder, bool folderMode);
    // Searches the file's folder and plays the file's group when found; a
    // file that no format reads as a recording is searched as an image of a
    // recorder disk (its days and groups, as for a folder); tells the user
    // when neither reads it.
    void OpenSingleFile(const std::string& file);
    // The id of the search whose findings are awaited or shown (0: none).
    uint64_t GetSearchId() const { return m_search ? m_search->CurrentId() : 0; }
    CFolderSearch& GetFolderSearch() { return *m_search; }
    // What a restart opens again: the folder whose groups are shown, then the
    // first file of the group playing; empty when the session holds no
    // folder.
    std::vector<std::string> GetReopenArguments();

    // The folder chooser of the open-folder command: the folder or file (a
    // disk image) chosen (from the start folder given), or empty. The program's folder dialog
    // by default; tests set their own.
    using FolderChooser = std::function<std::string(const std::string& start)>;
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    // The legacy player's start: the folder handed to it; true when it
    // started. Tests set their own.
    using LegacyStarter = std::function<bool(const std::string& folder)>;
    void SetLegacyStarter(LegacyStarter starter) { m_startLegacy = std::move(starter); }

    // Copy and delete of the shown groups' recordings (the channel menu and
    // the lists' and panes' requests).
    CRecordingCommands& GetRecordingCommands() { return *m_recordings; }

    // The playing group's frame information arrives through the core's
    // callback PostFrameInfo with this window's id as its user pointer.
    CFrameInfoFeed& GetFrameInfoFeed() { return m_frameInfo; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnOK() override {}
    void OnCancel() override;
    bool OnCommand(UINT id, UINT code) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnTimer(UINT id) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    void OnLButtonUp(UINT flags, mfcx::Point point) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Layout();
    void OnFileOpen();
    void OnTopBarCommand(WPARAM id);
    void OnHandOver(WPARAM written);
    void OnPlayPending();
    void OnFilePanelRequest(WPARAM request, LPARAM index);
    void OnSettingsChanged();
    // Damage a reader passed over: the user's log, the mark on the groups
    // that hold the file, the notice on the panes that play it.
    void OnDamagedData(const ReadProblem& problem);
    // A reader does not play a track of a recording (a codec the player does
    // not decode): its panes tell it.
    void OnNotDecoded(const ReadProblem& problem);
    void InitMap();
    static void __stdcall OnMapMarker(int kind, const wchar_t* text, int x, int y, void* user);
    // A dropped path: a folder is searched, a file opened.
    void OpenDroppedPath(const std::string& path);
    // The find-file dialog over today, with the check items' captions and
    // states (QuendralDlg_Commands.cpp).
    void RunSearchDialog();

    // QuendralDlg_Recordings.cpp
    void MakeRecordingCommands();
    // WM_CHANNEL_MENU, WM_DELETE_RECORDING, WM_COPY_RECORDING; false for
    // another message.
    bool OnRecordingMessage(const mfcx::Msg& msg);

    // QuendralDlg_Search.cpp
    bool Search(SearchRequest request);
    void OnSearchDone(const mfcx::Msg& msg);
    // The whole findings taken: tells the user what a search that shows
    // nothing could not show, and why.
    void ReportSearchEnd();
    void HandToLegacyPlayer(const std::string& folder);
    // The filter panel's choice (the hours only when `hours`).
    GroupFilter PanelFilter(bool hours) const;
    // The filter of groups shown afresh (a new search or day): every hour,
    // which the panel's hour buttons then show too.
    GroupFilter NewGroupsFilter();
    // After the shown groups changed: the loading notice follows, and a
    // file opened by itself plays once its page is made.
    void AfterShown();
    // The loading notice and the filter panel: up and off while the search
    // runs or a preview page loads.
    void UpdateLoading();
    void OnCalendarSelect();
    void StopAll();

    // The search session; declared before the panels, which observe it
    // until they are destroyed.
    CSearchSession m_session;
    std::unique_ptr<CDlgTop> m_top;
    std::unique_ptr<CDlgPanelFile> m_panelFile;
    std::unique_ptr<CDlgPanelVideo> m_panelVideo;
    std::unique_ptr<CDlgLoading> m_loading;
    CImgBase* m_background = nullptr; // owned
    CGMap m_map; // freed in OnDestroy; made once shown, after the group's first pictures
    std::optional<std::chrono::steady_clock::time_point> m_mapShownAt; // the map's container first seen shown
    bool m_pictureSeen = false; // the group playing had decoded a picture at the look before
    std::optional<MapPosition> m_mapCentre; // a group's first position, told before the map was made
    std::unique_ptr<IFrameInfoView> m_viewInfo; // the video view, as the frame information sees it
    CWindowDrag m_drag;               // dragging the window by a free spot
    bool m_fullScreen = false;
    bool m_wasMaximized = false;      // the window's state before full screen
    bool m_closing = false;           // a close question is open
    std::array<QString, kCheckItems> m_captions;
    std::array<int, kCheckItems> m_checkStates{};

    // The search (its worker fills findings of its own).
    std::unique_ptr<CFolderSearch> m_search;
    std::string m_singleFile; // the file to play once its folder is searched

    // Hand-overs: 0 idle, 1 one runs, 2 one more arrived meanwhile.
    int m_handOverBusy = 0;

    FolderChooser m_chooseFolder;
    LegacyStarter m_startLegacy;

    CFrameInfoFeed m_frameInfo;
    std::unique_ptr<CReadingLoader> m_readingLoader;  // from OnInitDialog to OnDestroy: the playing group's readings
    std::unique_ptr<CRecordingCommands> m_recordings; // from OnInitDialog
    std::unique_ptr<CReadProblemFeed> m_damageFeed;    // from OnInitDialog to OnDestroy
};
