#include "QuendralDlg.h"

#include "AVPlay.h"
#include "BrowseFolder.h"
#include "DlgLoading.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgTop.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "ImgBase.h"
#include "Language.h"
#include "LegacyPlayer.h"
#include "LogMgr.h"
#include "MapLibrary.h"
#include "MsgBox.h"
#include "ReadProblemFeed.h"
#include "ReadProblemText.h"
#include "RecordingCommands.h"
#include "RecordingLists.h"
#include "Region.h"
#include "Setting.h"
#include "SkinNames.h"
#include "SystemHelpers.h"
#include "TimeHelpers.h"
#include "WinTime.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <chrono>
#include <filesystem>

namespace {

constexpr int kInitialWidth = 1280;
constexpr int kInitialHeight = 760;
constexpr int kPanelTop = 60;
constexpr UINT kMapLoadTimer = 1;
constexpr UINT kMapLoadMs = 200;
// The map is made when its container first shows (not in full screen, nor
// while ShowMap hides it or the file panel shows), and not before the group
// playing shows its first pictures: loading its library and making its
// window on this thread would otherwise hold back their paint. Looked at
// every kMapStartMs: a first picture decoded is painted before the next
// look, when the map is made; made kMapLatest after it first showed at the
// latest.
constexpr UINT kMapStartTimer = 2;
constexpr UINT kMapStartMs = 100;
constexpr auto kMapLatest = std::chrono::seconds(10);

// Whether a channel of the open group decoded a picture (its size is known
// from its first picture on).
bool AnyPictureDecoded(CAVPlayer& player)
{
    for (int channel = 0; channel < AVPLAY_MAX_CHANNELS; ++channel) {
        int width = 0;
        int height = 0;
        if (player.GetVideoSize(channel, &width, &height) && width > 0) return true;
    }
    return false;
}

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// The video view as the frame information sees it: the vehicle of the
// picture on screen (for the picture report), the OSD lines and the
// recorder's texts.
class VideoFrameInfo : public IFrameInfoView
{
public:
    explicit VideoFrameInfo(CDlgVideo& video) : m_video(video) {}
    void ShowIoAlarmOsd(const _tagStatusInfo& status) override
    {
        m_video.ShowIoAlarmOsd(reinterpret_cast<const uint8_t*>(&status));
    }
    void ShowStatusOsd(const _tagStatusInfo& status) override
    {
        m_video.ShowStatusOsd(reinterpret_cast<const uint8_t*>(&status));
    }
    _tagTerminalInfo GetTerminalInfo() const override { return m_video.GetTerminalInfo(); }
    void SetVehicle(const std::optional<VehicleReading>& vehicle) override { m_video.SetVehicle(vehicle); }

private:
    CDlgVideo& m_video;
};

} // namespace

CQuendralDlg::CQuendralDlg() : m_background(CImgBase::SCreateImage())
{
    CSetting* setting = CSetting::GetInstance();
    for (int i = 0; i < 8; ++i) m_captions[i] = QString("I/O_%1").arg(i + 1);
    m_captions[8] = Text(LangId::SpeedEvent);
    m_captions[9] = Text(LangId::SensorEvent);
    m_captions[10] = Text(LangId::VideoLossEvent);
    m_captions[11] = Text(LangId::MotionEvent);
    for (int i = 0; i < kCheckItems; ++i) m_checkStates[i] = setting->GetCheckState(i + 1);
    if (m_background != nullptr) m_background->LoadFile((setting->GetThemePath() + SkinNames::kVideoBk).c_str());
    m_chooseFolder = [this](const std::string& start) {
        CBrowseFolder picker;
        return picker.SelectFolderOrFile(QString::fromStdString(start).toStdWString().c_str(), GetSafeHwnd())
            .toStdString();
    };
    m_startLegacy = [](const std::string& folder) {
        return StartLegacyPlayer(CSetting::GetInstance()->GetAppPath(), folder);
    };
}

CQuendralDlg::~CQuendralDlg()
{
    CImgBase::SDeleteImage(m_background);
}

bool CQuendralDlg::IsLoadingVisible() const
{
    return m_loading != nullptr && m_loading->IsWindowVisible();
}

CImgBase* CQuendralDlg::GetBackgroundImage() const
{
    return m_background != nullptr && m_background->HasPic() ? m_background : nullptr;
}

bool CQuendralDlg::OnInitDialog()
{
    setObjectName("ZorvanePlayer");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetWindowText(QString::fromStdString(CSetting::GetInstance()->GetAppTitle()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(std::min(kInitialWidth, screen.width()), std::min(kInitialHeight, screen.height()));
    setGeometry(QRect(screen.center() - QPoint(size.width() / 2, size.height() / 2), size));

    m_search = std::make_unique<CFolderSearch>(GetSafeHwnd(), WM_SEARCH_DONE);
    m_damageFeed = std::make_unique<CReadProblemFeed>(GetSafeHwnd());
    MakeRecordingCommands();
    m_panelFile = std::make_unique<CDlgPanelFile>();
    m_panelFile->Create(this, mfcx::Rect(), 158, false);
    m_panelVideo = std::make_unique<CDlgPanelVideo>();
    m_panelVideo->Create(this, mfcx::Rect(), 157, true);
    CDlgVideo& video = m_panelVideo->GetVideoView();
    for (int i = 0; i < CDlgVideo::kPaneCount; ++i) video.GetVideoWnd(i)->SetMainWnd(this);
    // The panels observe the session and redraw from it.
    m_panelFile->SetSession(&m_session);
    m_panelVideo->SetSession(&m_session);
    m_panelFile->GetCalendar().SetBusyCheck([this] { return IsLoadingVisible(); });
    // The recording strip's double click seeks in the video view.
    m_panelFile->GetChannelRecord().SetNotifyWindow(video.GetSafeHwnd());
    // The playing group's frame information: posted by the core's thread to
    // this window (the view registers it for each group), fed from here to
    // the view, the curves and the map.
    m_viewInfo = std::make_unique<VideoFrameInfo>(video);
    CDlgCurve& curves = m_panelVideo->GetCurvePanel();
    m_frameInfo.SetTargets({m_viewInfo.get(), &curves.GetSpeedCurve(), &curves.GetSensorCurve(), &curves.GetIOCurve(),
                            &m_map});
    // At a group's first pause or step, the readings of its first channel's
    // file are read, so that the vehicle shows the reading of any picture.
    m_readingLoader = std::make_unique<CReadingLoader>(GetSafeHwnd(), WM_FRAME_READINGS);
    m_frameInfo.SetReadingsWanted([this, view = &video](uint64_t generation) {
        const _tagRecGroupItem* group = view->GetCurrentGroup();
        if (group != nullptr && group->count > 0)
            m_readingLoader->Start(generation, view->GetPlayer().GetPluginName(), group->path[0], group->channel[0]);
    });
    m_top = std::make_unique<CDlgTop>();
    m_top->Create(this, mfcx::Rect(), 147, true);
    m_loading = std::make_unique<CDlgLoading>();
    m_loading->CreateModeless(this);
    m_loading->HideLoading();
    SetTimer(kMapStartTimer, kMapStartMs);
    setWindowState(windowState() | Qt::WindowMaximized);
    Layout();

    CSetting* setting = CSetting::GetInstance();
    if (!setting->GetStartFolder().empty()) {
        m_singleFile = setting->GetStartFile();
        StartSearch(setting->GetStartFolder(), true);
    } else if (!setting->GetStartFile().empty()) {
        OpenSingleFile(setting->GetStartFile());
    }
    // The file tab is chosen at start.
    m_top->SendCommand(CDlgTop::kFileTab);
    setAcceptDrops(true);
    for (int i = 0; i < kCheckItems; ++i) {
        if (m_captions[i].isEmpty()) m_captions[i] = QString("IO_%1").arg(i);
    }
    CLogMgr::GetInstance()->Write(2, "The main window is open");
    return true;
}

void CQuendralDlg::InitMap()
{
    int type = 0;
    int zoom = 0;
    std::string page;
    std::string longitude;
    std::string latitude;
    CSetting::GetInstance()->GetMapSettings(type, page, longitude, latitude, zoom);
    if (m_mapCentre) {
        longitude = m_mapCentre->longitude;
        latitude = m_mapCentre->latitude;
    }
    CWndFrame& frame = m_panelVideo->GetMapFrame();
    if (CMapLibrary::GetInstance().Load() == nullptr) {
        frame.SetNotice(Text(LangId::MapUnavailable));
        return;
    }
    const bool made = m_map.InitMap(type, frame.GetInnerHwnd(), longitude, latitude, zoom);
    CLogMgr::GetInstance()->Write(
        2, made ? "The map is made (map type %d)" : "The map could not be made (map type %d)", type);
    if (!made) return;
    m_map.SetMarkerCallback(&CQuendralDlg::OnMapMarker);
    SetTimer(kMapLoadTimer, kMapLoadMs);
}

void __stdcall CQuendralDlg::OnMapMarker(int, const wchar_t* text, int, int, void*)
{
    // Another map type needs a restart: the main window closes without
    // asking (the restart request skips the question).
    if (!CGMap::ChangeMapType(text)) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* main = dynamic_cast<CQuendralDlg*>(widget)) main->close();
    }
}

void CQuendralDlg::OnTimer(UINT id)
{
    if (id == kMapStartTimer) {
        if (!m_panelVideo->GetMapFrame().IsWindowVisible()) return;
        const auto now = std::chrono::steady_clock::now();
        if (!m_mapShownAt) m_mapShownAt = now;
        CDlgVideo& video = m_panelVideo->GetVideoView();
        const bool awaited = !m_singleFile.empty() || (video.IsOpen() && !m_pictureSeen);
        m_pictureSeen = video.IsOpen() && AnyPictureDecoded(video.GetPlayer());
        if (awaited && now - *m_mapShownAt < kMapLatest) return;
        KillTimer(kMapStartTimer);
        InitMap();
        return;
    }
    if (id == kMapLoadTimer) {
        if (m_map.IsLoadComplete()) {
            m_map.ShowToolbar();
            KillTimer(kMapLoadTimer);
            CLogMgr::GetInstance()->Write(2, "The map is loaded");
        }
        return;
    }
    mfcx::Dialog::OnTimer(id);
}

void CQuendralDlg::OnDestroy()
{
    // A conversion takes the most of the machine: it stops first, or on a
    // busy core the rest of the end (the map's threads among it) waits for
    // it until the windows go.
    if (m_panelVideo) m_panelVideo->GetVideoView().EndTools();
    m_damageFeed.reset();
    StopAll();
    // Waits for every search worker, so none is inside a plug-in when the
    // core unloads them.
    m_search.reset();
    if (m_loading) {
        m_loading->DestroyWindow();
        m_loading.reset();
    }
    KillTimer(kMapStartTimer);
    KillTimer(kMapLoadTimer);
    m_frameInfo.SetTargets({});
    m_frameInfo.SetReadingsWanted({});
    m_readingLoader.reset();
    m_map.FreeMap();
    CSetting* setting = CSetting::GetInstance();
    for (int i = 0; i < kCheckItems; ++i) setting->SetCheckState(i + 1, m_checkStates[i]);
    mfcx::Dialog::OnDestroy();
}

void CQuendralDlg::StopAll()
{
    if (m_search) m_search->Stop();
    if (m_panelVideo) m_panelVideo->GetVideoView().StopPlay();
    if (m_panelFile) m_panelFile->GetPreview().StopPreviewThread();
}

void CQuendralDlg::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    Layout();
}

void CQuendralDlg::Layout()
{
    if (!m_panelVideo || !m_top) return;
    const mfcx::Rect client = GetClientRect();
    const mfcx::Rect area = client.Deflate(1, 1);
    if (area.IsEmpty()) return;
    if (m_fullScreen) {
        m_top->ShowWindow(false);
        m_panelVideo->SetFullScreen(true);
        m_panelVideo->MoveWindow(area);
    } else {
        m_top->MoveWindow(mfcx::Rect(area.left, area.top, area.right, area.top + CDlgTop::kHeight));
        m_top->ShowWindow(true);
        m_panelVideo->SetFullScreen(false);
        const mfcx::Rect panel(area.left, kPanelTop, area.right, kPanelTop + area.bottom - (kPanelTop + 1));
        m_panelFile->MoveWindow(panel);
        m_panelVideo->MoveWindow(panel);
    }
    mfcx::SetWindowRgn(this, mfcx::RoundRectRgn(mfcx::Rect(0, 0, client.right + 1, client.bottom + 1), 6, 6));
}

void CQuendralDlg::OnPaint(mfcx::DC& dc)
{
    FillRectByColor(dc, GetClientRect(), RGB(127, 127, 127));
}

void CQuendralDlg::ShowPanel(int panel)
{
    if (panel != 0 && panel != 1) return;
    m_panelFile->ShowWindow(panel == 0);
    m_panelVideo->ShowWindow(panel == 1);
    // The keys go to the panel shown (the player keys to the video view).
    if (panel == 1) {
        m_panelVideo->GetVideoView().setFocus();
    } else {
        m_panelFile->setFocus();
    }
}

void CQuendralDlg::PlayGroupAt(int index)
{
    m_panelVideo->GetVideoView().PlayFileAt(index);
}

void CQuendralDlg::ToggleFullScreen()
{
    m_fullScreen = !m_fullScreen;
    // The window itself covers the screen while its panels show full screen.
    if (m_fullScreen) {
        m_wasMaximized = isMaximized();
        showFullScreen();
    } else if (m_wasMaximized) {
        showMaximized();
    } else {
        showNormal();
    }
    Layout();
}

void CQuendralDlg::LoadCurves(const _tagRecFileInfo* info)
{
    if (!m_panelVideo->IsWindowVisible()) m_top->SelectVideoTab();
    if (info != nullptr) m_frameInfo.StartGroup(*info);
    CDlgCurve& curves = m_panelVideo->GetCurvePanel();
    const RecDate date = m_panelFile->GetDate();
    // The sensor curve starts again with the group.
    curves.GetSensorCurve().ClearSamples();
    if (date.year != 0) curves.GetSensorCurve().SetDate(date.year, date.month, date.day);
    curves.GetSensorCurve().SetFileInfo(info);
    CWndSpeedCurve& speed = curves.GetSpeedCurve();
    speed.ClearCurve();
    speed.SetFileInfo(info);
    speed.UpdateAxisText();
    curves.GetCurveTemplate().SetFileInfo(info);
    CWndIO& io = curves.GetIOCurve();
    io.ClearStates();
    io.SetFileInfo(info);
    io.ResetTimeRange();
}

void CQuendralDlg::CenterMapOnFirstGps(CAVPlayer* player)
{
    _tagGpsInfo gps{};
    if (player == nullptr || !player->ReadFirstGPSInfo(0, &gps)) return;
    CSetting* setting = CSetting::GetInstance();
    const auto position = MapCoordinates(gps, setting->GetMapType(), setting->GetFixGps());
    if (!position) return;
    // A map made later starts there.
    if (!m_map.HasMap()) m_mapCentre = position;
    m_map.SetCenter(position->longitude, position->latitude);
}

void CQuendralDlg::ClearPlayback()
{
    if (m_readingLoader) m_readingLoader->Stop();
    m_frameInfo.DropQueued(GetSafeHwnd());
    m_map.DeleteVehicle(0);
    m_map.DeleteTrack();
}

void CQuendralDlg::OnPlayPositionSet(int secondsFromStart, std::chrono::steady_clock::time_point setAt)
{
    m_map.ClearTrack();
    m_frameInfo.DropPostedBefore(setAt);
    CDlgCurve& curves = m_panelVideo->GetCurvePanel();
    curves.GetSpeedCurve().SetCurrentTime(secondsFromStart);
    curves.GetIOCurve().SetCurrentTime(secondsFromStart);
    OnPlayJumped();
}

void CQuendralDlg::OnPlayJumped()
{
    CDlgCurve& curves = m_panelVideo->GetCurvePanel();
    curves.GetSpeedCurve().BreakLine();
    curves.GetSensorCurve().BreakLine();
    curves.GetIOCurve().BreakLines();
}

bool CQuendralDlg::OnCommand(UINT id, UINT code)
{
    if (id == kFileOpenCommand) {
        OnFileOpen();
        return true;
    }
    if (id == kSearchCommand) {
        RunSearchDialog();
        return true;
    }
    return mfcx::Dialog::OnCommand(id, code);
}

LRESULT CQuendralDlg::OnMessage(mfcx::Msg& msg)
{
    switch (msg.message) {
    case WM_SEARCH_DONE:
        OnSearchDone(msg);
        return 0;
    case WM_CALENDAR_SELECT:
        if (msg.wParam == 1026) OnCalendarSelect();
        return 0;
    case WM_TOP_BAR_COMMAND:
        OnTopBarCommand(msg.wParam);
        return 0;
    case WM_FILELIST_NOTIFY:
        if (msg.wParam == 1021) PlayGroupAt(static_cast<int>(msg.lParam));
        return 0;
    case WM_PREVIEW_NOTIFY:
        if (msg.wParam == 1002) PlayGroupAt(static_cast<int>(msg.lParam));
        return 0;
    case WM_PLAY_GROUP:
        PlayGroupAt(static_cast<int>(msg.wParam));
        return 0;
    case WM_FILE_PANEL_REQUEST:
        OnFilePanelRequest(msg.wParam, msg.lParam);
        return 0;
    case WM_STOP_ALL:
        StopAll();
        return 0;
    case WM_LOAD_PICKER:
        m_panelVideo->LoadPicker();
        return 0;
    case WM_RELOAD_PICKER:
        // A preview page is done (the picker shows its pictures as they
        // come).
        OnPlayPending();
        return 0;
    case WM_PICKER_SEL_CHANGED:
        // The picker's choice: its page of previews.
        m_panelFile->GetPreview().ShowPreviewID(static_cast<int>(msg.wParam));
        return 0;
    case WM_PLAY_PENDING:
        OnPlayPending();
        return 0;
    case WM_SETTINGS_CHANGED:
        OnSettingsChanged();
        return 0;
    case WM_STATUS_ITEMS_CHANGED:
        m_panelVideo->GetCurvePanel().GetTree().Reload();
        return 0;
    case WM_HANDOVER:
        OnHandOver(msg.wParam);
        return 0;
    case WM_READ_PROBLEM:
        if (const auto* problem = msg.Payload<ReadProblem>()) {
            if (problem->kind == ReadProblemKind::NotDecoded) OnNotDecoded(*problem);
            else OnDamagedData(*problem);
        }
        return 0;
    default:
        if (m_frameInfo.OnMessage(msg) || OnRecordingMessage(msg)) return 0;
        return mfcx::Dialog::OnMessage(msg);
    }
}

void CQuendralDlg::OnTopBarCommand(WPARAM id)
{
    if (id != CDlgTop::kFileTab && id != CDlgTop::kVideoTab) return;
    const int tab = id == CDlgTop::kVideoTab ? 1 : 0;
    ShowPanel(tab);
    m_top->SelectTab(tab);
    m_top->Invalidate();
}

void CQuendralDlg::OnPlayPending()
{
    // A file opened by itself plays; the groups of a folder wait for the
    // user's choice in the file panel.
    if (!m_singleFile.empty()) {
        m_panelVideo->GetVideoView().PlayFileByPath(m_singleFile.c_str());
        m_singleFile.clear();
        m_top->SelectVideoTab();
    }
    UpdateLoading();
}

void CQuendralDlg::OnFilePanelRequest(WPARAM request, LPARAM index)
{
    if (request == 1027) {
        const std::string disk = m_panelFile->GetSelectedDisk();
        if (disk.empty()) return;
        // A mount point of a local disk is not a folder the user opened.
        const std::vector<std::string> roots = GetLocalDrives();
        if (std::find(roots.begin(), roots.end(), disk) == roots.end()) CSetting::GetInstance()->SetLastFolder(disk);
        StartSearch(disk, true);
    } else if (request == 1032) {
        // lParam: the shown group to drop + 1, or 0 to apply the filter.
        if (index == 0) {
            m_session.ApplyFilter(PanelFilter(true));
        } else {
            m_session.RemoveShown(static_cast<int>(index) - 1);
        }
        AfterShown();
    }
}

void CQuendralDlg::OnSettingsChanged()
{
    m_panelVideo->CheckLayout();
    Layout();
    CDlgVideo& video = m_panelVideo->GetVideoView();
    video.ShowDriverOsd();
    video.ShowPlateOsd();
    m_panelVideo->GetCurvePanel().GetSpeedCurve().SetSpeedUnit(CSetting::GetInstance()->GetSpeedUnit());
}

void CQuendralDlg::OnDamagedData(const ReadProblem& problem)
{
    CLogMgr::GetInstance()->Write(3, "The recording is damaged: %s", DescribeReadProblem(problem).c_str());
    // A cut is told as a cut, with what remains, not as damage met there.
    if (problem.reason.code == ReasonCode::CutShort) {
        m_session.MarkCut(problem.path);
        m_panelVideo->GetVideoView().ShowCutNotice(problem.path, problem.reason);
    } else {
        m_session.MarkDamaged(problem.path);
        m_panelVideo->GetVideoView().ShowDamageNotice(problem.path);
    }
}

void CQuendralDlg::OnNotDecoded(const ReadProblem& problem)
{
    CLogMgr::GetInstance()->Write(3, "A track of the recording is not played: %s", DescribeReadProblem(problem).c_str());
    m_panelVideo->GetVideoView().ShowNotDecodedNotice(problem.path, ReadReasonText(problem.reason));
}

void CQuendralDlg::OnFileOpen()
{
    CLogMgr::GetInstance()->Write(2, "CQuendralDlg::OnFileOpen()");
    const std::string chosen = m_chooseFolder ? m_chooseFolder(CSetting::GetInstance()->GetLastFolder()) : std::string();
    // A folder is searched; a file (an image of a recorder disk) opens as a
    // dropped one does.
    if (!chosen.empty()) OpenDroppedPath(chosen);
}

void CQuendralDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CQuendralDlg::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    event->acceptProposedAction();
    activateWindow();
    // Only the first of several dropped paths is opened.
    OpenDroppedPath(urls.front().toLocalFile().toStdString());
}

void CQuendralDlg::OpenDroppedPath(const std::string& path)
{
    std::error_code error;
    if (!path.empty() && std::filesystem::is_directory(path, error)) {
        std::string folder = path;
        if (folder.back() != '/') folder += '/';
        CSetting::GetInstance()->SetLastFolder(folder);
        StartSearch(folder, true);
        return;
    }
    OpenSingleFile(path);
}

void CQuendralDlg::OnHandOver(WPARAM written)
{
    if (written == 0 || m_handOverBusy > 1) {
        if (written == 0) show();
        return;
    }
    // A hand-over that arrives while one is handled (inside a message box)
    // is handled after it; a third one is dropped.
    if (m_handOverBusy == 1) {
        m_handOverBusy = 2;
        return;
    }
    int type = 0;
    std::string path;
    if (CSetting::ReadHandOverIni(type, path) && type != 0) {
        m_handOverBusy = 1;
        CLogMgr::GetInstance()->Write(2, "Handed over by a later start: %s %s", type == 2 ? "folder" : "file",
                                      path.c_str());
        StopAll();
        if (type == 1) {
            OpenSingleFile(path);
        } else if (type == 2) {
            StartSearch(path, true);
        }
        const bool another = m_handOverBusy == 2;
        m_handOverBusy = 0;
        if (another) mfcx::PostMsg(GetSafeHwnd(), WM_HANDOVER, 1, 0);
    }
    // The window comes forward in any case, as the later start asked.
    show();
    raise();
    activateWindow();
}

void CQuendralDlg::OnCancel()
{
    // Another close request while the question is open is ignored.
    if (m_closing) return;
    if (m_panelVideo->GetVideoView().IsConverting()) {
        m_closing = true;
        const bool stop = ShowMessageBox(LangId::ConvertingCloseQuestion, MB_OKCANCEL) == mfcx::kIdOk;
        m_closing = false;
        if (!stop) return;
    }
    if (m_recordings && m_recordings->IsCopying()) {
        // A copy that ends while the question is open takes the question
        // with it; the window stays, and the copy's end is told.
        m_closing = true;
        const bool stop = ShowQuestionWhile(LangId::CopyingCloseQuestion, MB_OKCANCEL,
                                            [this] { return m_recordings->IsCopying(); }) == mfcx::kIdOk;
        m_closing = false;
        if (!stop) return;
    }
    CSetting* setting = CSetting::GetInstance();
    if (setting->m_handOffRequested != 0 || setting->m_restartRequested != 0 || isMinimized()) {
        EndDialog(mfcx::kIdCancel);
        return;
    }
    m_closing = true;
    const bool close = ShowMessageBox(LangId::CloseQuestion, MB_OKCANCEL) == mfcx::kIdOk;
    m_closing = false;
    if (close) EndDialog(mfcx::kIdCancel);
}

void CQuendralDlg::OnLButtonDown(UINT flags, mfcx::Point point)
{
    // The window is dragged by any free spot.
    m_drag.Press(this, *this, point);
    mfcx::Dialog::OnLButtonDown(flags, point);
}

void CQuendralDlg::OnMouseMove(UINT flags, mfcx::Point point)
{
    m_drag.Move(*this, flags, point);
    mfcx::Dialog::OnMouseMove(flags, point);
}

void CQuendralDlg::OnLButtonUp(UINT flags, mfcx::Point point)
{
    m_drag.Release(*this, point);
    mfcx::Dialog::OnLButtonUp(flags, point);
}
