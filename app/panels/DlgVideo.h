#pragma once

// The multi-channel video view: sixteen channel panes laid out by a pane
// arrangement, and one player that drives the playback core. It plays a
// group of the main window's group list (up to 16 channels on one clock,
// channel i in pane i), plays the next group at the end (or the first again
// with the LOOP setting), and stops. The panes ask it for the play state
// and hand it their commands (active pane, layouts, mirroring, full
// screen, delete and copy requests). The control bar under the panes sends
// it its commands (WM_PLAY_CONTROL with the command id, as the player keys
// do) and the moves of its position and volume bars.
//
// Thread: the user-interface thread. The core's end callback only posts.

#include "AVPlayer.h"
#include "ArrangeWindow.h"
#include "Dialog.h"
#include "DlgCtrlBar.h"
#include "FrameInfoFeed.h"
#include "PaintCache.h"
#include "ReadProblems.h"
#include "Setting.h"
#include "WndVideo.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CConfigDlg;
class CDlgConvert;
class CDlgConvertBatch;
class CGPSExport;
class CQuendralDlg;
class CRecGroupList;

class CDlgVideo : public mfcx::Dialog
{
public:
    static constexpr int kPaneCount = 16;
    static constexpr UINT kFirstPaneId = 1101;
    // While a group is open, the clock, the position bar and what follows
    // the picture (curve cursors, the map's vehicle) are brought up to the
    // picture on screen this often: within a picture's interval of it.
    static constexpr UINT kPlayTimer = 20;
    static constexpr UINT kPlayTimerMs = 40;

    explicit CDlgVideo(QWidget* parent = nullptr);
    ~CDlgVideo() override;

    // The groups it plays: the search session's shown groups, kept by
    // reference (they outlive the view). A new list stops playing and makes
    // its first group the current one.
    void SetGroupList(CRecGroupList* list);
    // The day's groups of the search (the clip dialog's search result; not
    // owned, they outlive the view).
    void SetDayGroups(const std::vector<const _tagRecGroupItem*>* groups) { m_dayGroups = groups; }
    // The view shows no group: playing stops, the control bar forgets the
    // group's times and the tool dialogs the recording (ForgetToolSources).
    void ForgetGroup();
    // Another folder is shown: the batch queue's jobs of the one before go.
    void ForgetFolder();
    const CRecGroupList* GetFileList() const { return m_list; }
    int GetCurFileIndex() const { return m_current; }
    // The core's end callback (on its clock thread): posts WM_PLAY_END,
    // stamped with the steady clock, to the view whose id is the user value.
    static int __stdcall OnEndCallback(int code, void* user);
    // The current group; null when the index is outside the list.
    const _tagRecGroupItem* GetCurrentGroup() const;
    // Channels of the current group (0 without one).
    int GetChannelCount() const;
    void SetPluginName(const char* name) { m_player.SetPluginName(name); }
    CAVPlayer& GetPlayer() { return m_player; }
    bool IsOpen() const { return m_player.IsOpen(); }

    // Plays group `index` of the list; false for an index outside it or a
    // group that cannot be opened (the user is told unless a password was
    // refused). The parent hears of the group chosen (WM_VIDEO_GROUP_CHOSEN).
    // The panes are laid out for the group's channels; where play moves on
    // by itself (`playingOn`: the group before ended), a split the user
    // chose stays while it shows every channel of the group.
    bool PlayFileAt(int index, bool playingOn = false);
    // Plays the first group holding the file (the exact path first, then
    // the path in another letter case); false when none holds it.
    bool PlayFileByPath(const char* path);
    void StopPlay();
    const _tagTerminalInfo& GetTerminalInfo() const { return m_terminal; }
    const _tagRecFileInfo& GetFileInfo() const { return m_fileInfo; }
    bool IsFullScreen() const { return m_fullScreen; }
    void SetFullScreen(bool on);

    // Panes.
    CWndVideo* GetVideoWnd(int index);
    // Pane i becomes the active pane (the red border); the sound follows it
    // while a group plays with sound on.
    void SetActiveWnd(int index);
    int GetActiveIndex() const { return m_active; }
    // Pane i alone, or back to the grid.
    void ToggleMaximizeWnd(int index);
    void RefitAllWnds();
    // Layout code 10 shows the active pane alone; other codes lay out the
    // grid.
    void ArrangeWnds(int code);
    void SetSplit1();
    void SetSplit4();
    void SetSplit9();
    void SetSplit16();
    const CArrangeWindow& GetArrangement() const { return m_arrange; }

    // Mirroring of channels, kept across groups.
    void ToggleMirror(int channel);
    bool IsMirrored(int channel) const;
    bool AreAllMirrored() const;
    void ToggleMirrorAll();
    // The main window's full screen.
    void ToggleFullScreen();
    // Asks the main window to delete or copy the file of the channel slot
    // of the current group (WM_DELETE_RECORDING, WM_COPY_RECORDING, with
    // the slot's channel and file).
    void RequestDelete(int slot);
    void RequestCopy(int slot);

    // The rectangle the panes share.
    mfcx::Rect VideoArea() const;
    CDlgCtrlBar& GetCtrlBar() { return m_ctrlBar; }

    // Commands (DlgVideo_Commands.cpp). OnPlayControl runs the command of a
    // control bar button, a rate-menu item or a player key.
    void OnPlayControl(UINT id);
    // Pauses or plays on; plays the current group when none is open.
    void TogglePlayPause();
    // One picture step, paused: the next picture, the next key frame, or
    // the key frame before the picture shown. While the group plays
    // backward every step goes back a key frame, as play does. The play
    // time and its text follow the picture shown at once.
    enum class FrameStep
    {
        Next,
        NextKey,
        BackKey,
    };
    void StepFrame(FrameStep step);
    void UpdatePlayButton();
    void PlayNextGroup();
    void PlayPrevGroup();
    // Rate steps -6..6; without a group the rate goes back to step 0.
    void SpeedUp();
    void SlowDown();
    void SetRateIndex(int step);
    int GetPlayRate() const { return m_player.GetPlayRate(); }
    void ToggleSound();
    void SetSoundOn(bool on);
    bool IsSoundOn() const { return m_soundOn; }
    // The volume bar's position becomes the player's volume (0: sound off).
    void ApplyVolume();
    // Moves the volume bar by a tenth of its range (up when `up`).
    void StepVolume(bool up);
    // The active pane's digital zoom one step in or out.
    void StepZoom(bool in);
    // Channel i shows only `rect` (picture pixels), or the whole picture
    // again when it showed a rectangle.
    void ToggleZoomRect(int channel, const RECT* rect);
    bool IsZoomRectApplied(int channel) const;
    // The clip marks of this view (-1 when not set).
    void GetClipMarks(int& start, int& end) const;

    // The settings and the panes' mouse (DlgVideo_Panes.cpp). The settings
    // dialog, modal; after OK the main window hears WM_SETTINGS_CHANGED.
    void ShowConfigDialog();
    // Gives the settings dialog this view's pane split and group list.
    void PrepareConfigDialog(CConfigDlg& dialog);
    // The panes' mouse mode: 0 normal (a press on a zoomed pane pans it),
    // 1 zoom in, 2 zoom out (a press zooms the pane one step); the control
    // bar shows it on its zoom buttons, the panes by their cursor.
    void SetMouseMode(int mode);
    int GetMouseMode() const { return m_mouseMode; }
    void UpdateCursor();

    // The tool dialogs (DlgVideo_Tools.cpp), made hidden with the view. The
    // clip and convert dialog shown with the current group.
    void ShowConvertDialog();
    // The batch queue when it holds jobs, else the clip and convert dialog.
    void ShowConvertOrBatch();
    // The GPS export dialog shown with the current group.
    void ShowGpsExport();
    // A clip mark at the play time: the first sets the clip's start, the
    // second its end and queues the clip in the batch dialog.
    void MarkClip();
    // Whether the clip and convert dialog converts or the batch runs.
    bool IsConverting() const;
    // The program's end: the tool dialogs go, and the outputs they write
    // stop (removed when unfinished).
    void EndTools();
    // The group that plays or stands on screen; null when none is open.
    const _tagRecGroup* GroupOnScreen() const;
    // Made on first use (hidden); null where one cannot be made.
    CDlgConvert* GetConvertDialog();
    CDlgConvertBatch* GetBatchDialog();
    CGPSExport* GetGpsExportDialog();
    // The sound channel's picture as JPEG, shown by the capture popup, then
    // saved where the user chooses.
    void Capture();
    // The channel's picture into a temporary base name (base + ".jpg" and
    // base + ".bmp"); false, and the base emptied, when nothing was written.
    bool CaptureToTemp(int channel, std::string& base);
    // Every channel of the group: the pictures written, each with its slot.
    struct CapturedPicture
    {
        std::string base;
        int slot;
    };
    std::vector<CapturedPicture> CaptureAll();
    // The picture report over the captured channels, with the vehicle's
    // speed, direction and place as the frame information told them last.
    void CaptureReport();
    // The vehicle as the reading of the picture on screen tells it (the
    // main window's frame information feeds it, as it shows it on the map);
    // none without a reading, and forgotten when playback stops, so a group
    // without GPS shows none of another group's.
    void SetVehicle(const std::optional<VehicleReading>& vehicle) { m_vehicle = vehicle; }
    const std::optional<VehicleReading>& GetVehicle() const { return m_vehicle; }
    // The recorder's time of the picture shown: the group's start plus the
    // play time in whole seconds.
    SYSTEMTIME GetPictureTime();
    // The time stamp of the picture shown: the group's begin plus the play
    // time.
    int64_t GetPicturePts();
    // The vehicle's speed in the display unit ("55.6 km/h"); empty without
    // a reading.
    QString GetSpeedText() const;
    std::string GetLongitude() const { return m_vehicle ? m_vehicle->position.longitude : std::string(); }
    std::string GetLatitude() const { return m_vehicle ? m_vehicle->position.latitude : std::string(); }
    // Plays the group holding the time (seconds since 1970 of the recorder's
    // clock), else the nearest within 300 s, from that time; false when
    // none is near or it cannot be opened.
    bool SeekToTime(int64_t time);
    // Refreshes the position bar and the play-time text; the main window's
    // frame information follows the picture shown (ShowPicturePosition).
    void UpdatePlayTime();

    // On-screen texts (DlgVideo_Osd.cpp), each cleared while its setting is
    // off: the driver and plate lines from the group's terminal texts; the
    // status and alarm-input lines from a 28-byte vehicle status block.
    void ShowDriverOsd();
    void ShowPlateOsd();
    void ShowStatusOsd(const uint8_t* status);
    void ShowIoAlarmOsd(const uint8_t* status);
    // "driver name, driver id"; the ACC state and the signals on; the names
    // of the active alarm inputs ("I/O_n" for an unnamed one).
    static QString DriverOsdText(const _tagTerminalInfo& terminal);
    static QString StatusOsdText(const uint8_t* status);
    static QString IoAlarmOsdText(const uint8_t* status, const _tagIOName& names);
    // A reader passed over damaged data in the file: each pane of the
    // playing group that plays from it shows, at its top right, the channel
    // and the recorder's time when playing met the damage (from the first
    // to the last time while more follows), until it has met none for
    // kDamageNoticeSeconds. Nothing for a file the group does not hold.
    void ShowDamageNotice(const std::string& path);
    // A reader does not play a track of the file (a codec the player does
    // not decode): each pane of the playing group that plays from it shows,
    // at its top right, the channel and `why` for kDamageNoticeSeconds.
    void ShowNotDecodedNotice(const std::string& path, const QString& why);
    // The file was cut short (`cut` the reader's reason, its first figure
    // the ms of pictures that remain): each pane of the playing group that
    // plays from it tells the cut, what remains and the recorder's time the
    // recording ends, for kDamageNoticeSeconds of play from where it was
    // told (the group's start) and from as long before the cut to as long
    // after it; the control bar marks the cut under its position bar while
    // the group plays.
    void ShowCutNotice(const std::string& path, const ReadReason& cut);
    // The notice pane `slot` shows; empty for none.
    QString GetDamageNotice(int slot) const;
    static constexpr int kDamageNoticeSeconds = 10;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;
    void OnTimer(UINT id) override;

private:
    bool PlayFiles(const _tagRecGroup& group, bool playingOn);
    // The channel whose sound plays: the active pane's when the group has
    // it, else 0.
    int SoundChannel() const;
    void OnVideoInitDraw(int channel);
    // An end posted before the group playing opened belongs to one closed
    // since (the user picked another group): it is dropped.
    void OnPlayEnd(int64_t postedAt);
    void OnProgress(UINT message, WPARAM bar, LPARAM position);
    // Ends a quick seek: the pause state and sound as before the drag.
    void EndQuickSeek();
    // Plays on from ms after the group's start: the play-time text and the
    // main window (map track, frame information, curves) follow.
    void SetPlayPosition(int ms);
    // The picture at ms of play is on screen: the frame information shows
    // it (the curves' cursors there, the vehicle's reading of it) and the
    // cut notices follow it.
    void ShowPicturePosition(int ms);
    void ShowOsdLine(int line, const QString& text, const CSetting::OsdText& place, COLORREF colour);
    // No recording on screen: the clip and GPS export dialogs forget theirs
    // (unless they run), the control bar shows no clip marks.
    void ForgetToolSources();
    // Another recording on screen: the dialogs shown with one take it
    // (unless they run), the control bar shows its clip marks.
    void FollowGroupInTools();
    struct DamageNotice;
    // Shows on each pane that plays from the file its notice, as `update`
    // words it from the pane's channel (from 1).
    void ShowPaneNotice(const std::string& path, const std::function<void(int channel, DamageNotice&)>& update);
    // Clears the damage notices met no damage for their time (each play
    // timer tick).
    void ExpireDamageNotices();
    // The cut notices as the play position ms has them (each play timer
    // tick and seek).
    void ShowCutNotices(int ms);
    // The pane's notice line shows its damage notice, else its cut notice
    // near the play position, else nothing.
    void ShowNoticeLine(int slot);
    // Playing stopped: no notice and no cut mark stay.
    void ForgetNotices();
    void Layout();
    void PlaceCtrlBar();
    bool BarShown() const;
    CQuendralDlg* MainWnd() const;

    std::array<std::unique_ptr<CWndVideo>, kPaneCount> m_panes;
    CArrangeWindow m_arrange;
    CPaintCache m_face;
    std::array<bool, kPaneCount> m_mirrored{};
    int m_active = 0;
    bool m_fullScreen = false;
    bool m_soundOn = true;
    CAVPlayer m_player;
    _tagTerminalInfo m_terminal{};
    _tagRecFileInfo m_fileInfo{};
    CRecGroupList* m_list = nullptr; // not owned
    const std::vector<const _tagRecGroupItem*>* m_dayGroups = nullptr; // not owned
    int m_listener = 0;              // the id of this view's listener on m_list
    int m_current = 0;
    int64_t m_openedAt = 0; // the steady clock when the group playing opened
    // The play time and pause state the timer told last (-1: none since the
    // group opened).
    int m_toldMs = -1;
    bool m_toldPaused = false;
    int m_layoutCode = 20; // the layout asked for last
    int m_chosenLayout = 0; // the split the user chose for the group playing; 0 none
    CDlgCtrlBar m_ctrlBar; // made without a parent: Create makes it a child, not a window
    std::array<bool, kPaneCount> m_zoomRect{};
    int m_mouseMode = 0;
    int m_cursorMode = 0; // the mode the panes' cursor shows
    // The tool dialogs: windows of their own, made hidden by OnInitDialog
    // (null when one could not be made).
    std::unique_ptr<CDlgConvert> m_convert;
    std::unique_ptr<CDlgConvertBatch> m_batch;
    std::unique_ptr<CGPSExport> m_gpsExport;
    // Clip marking.
    int m_marksMade = 0;  // jobs this view queued
    bool m_markOpen = false;
    int m_clipStart = -1; // seconds; -1 unset
    int m_clipEnd = -1;
    // The vehicle of the picture on screen, as the frame information shows it.
    std::optional<VehicleReading> m_vehicle;
    // Quick seek, from the press on the position bar to its release.
    bool m_quickSeek = false;
    bool m_pausedBeforeSeek = false;
    int64_t m_lastSeekMs = -1000; // steady clock of the last drag step taken
    // The notices (damage met, parts not played, cuts), by pane; cleared
    // when playing stops.
    struct DamageNotice
    {
        QString text;
        QString from; // the recorder's time of the first damage met
        std::chrono::steady_clock::time_point lastMet;
    };
    std::map<int, DamageNotice> m_damageNotices;
    struct CutNotice
    {
        QString text;
        int toldAtMs; // the play position when it was told
        int endMs;    // where the file's pictures end, from the group's start
        // Whether the pane tells it at the play position.
        bool Near(int ms) const;
    };
    std::map<int, CutNotice> m_cutNotices;
    std::map<int, QString> m_paneNotices; // what each pane's notice line shows
    int m_noticeMs = 0;                   // the play position the notices follow
};
