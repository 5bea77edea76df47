/*
 * Runs the video view: a fixed set of panes arranged by m_arrange, the control bar below them and
 * the player that opens a recording group into the panes. Groups come from a CRecGroupList by
 * index, and a listener keeps m_current on the same group when the list is reset or shrinks.
 * PlayFiles stops any open group, opens the new one, resets marks, sound, mirrors and position,
 * and starts the play timer; StopPlay undoes this. When a group ends, the player's thread posts
 * WM_PLAY_END with a timestamp, and OnPlayEnd moves on to the next group, loops or stops.
 */
#include "DlgVideo.h"
#include "DlgConvert.h"
#include "DlgConvertBatch.h"
#include "GPSExport.h"
#include "RecordingCommands.h"

#include "DlgPanelVideo.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "MsgBox.h"
#include "QuendralDlg.h"
#include "RecGroupList.h"
#include "Setting.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <strings.h>

namespace {

// Raw ticks of the monotonic clock, used only to order an end message against the last open.
int64_t SteadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// The wait cursor while an open runs.
class CWaitCursor
{
public:
    // The destructor restores the cursor on every return from PlayFiles, the failing ones
    // included.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The margin of the panes inside the view, and the room of the control bar
// under them.
constexpr int kVideoMargin = 2;
// The bar's top lies this far above the client's bottom, and the panes' area stops there too.
constexpr int kBarRoom = 74;
constexpr UINT kCtrlBarId = 156;

} // namespace

CDlgVideo::CDlgVideo(QWidget* parent) : mfcx::Dialog(parent)
{
}

CDlgVideo::~CDlgVideo()
{
    // The listener captures this, so it must leave the list before the view goes.
    if (m_list != nullptr) m_list->RemoveListener(m_listener);
}

void CDlgVideo::SetGroupList(CRecGroupList* list)
{
    // The old list's listener is removed before the new list is taken, and play restarts at group
    // 0.
    if (m_list != nullptr) m_list->RemoveListener(m_listener);
    m_list = list;
    m_current = 0;
    if (m_list == nullptr) return;
    m_listener = m_list->AddListener([this](CRecGroupList::Change change, int index) {
        if (change == CRecGroupList::Change::Reset) {
            // The group playing is no longer named by its index: it goes,
            // and the control bar's times of it with it.
            ForgetGroup();
            m_current = 0;
        } else if (change == CRecGroupList::Change::Removed && index < m_current) {
            --m_current;
        }
    });
}

void CDlgVideo::ForgetGroup()
{
    StopPlay();
    m_fileInfo = {};
    m_terminal = {};
    m_ctrlBar.ClearFileInfo();
    ForgetToolSources();
}

const _tagRecGroupItem* CDlgVideo::GetCurrentGroup() const
{
    // Null when no list is set; otherwise whatever the list answers for the index.
    return m_list != nullptr ? m_list->At(m_current) : nullptr;
}

int CDlgVideo::GetChannelCount() const
{
    const _tagRecGroupItem* group = GetCurrentGroup();
    return group != nullptr ? group->count : 0;
}

bool CDlgVideo::OnInitDialog()
{
    for (int i = 0; i < kPaneCount; ++i) {
        m_panes[i] = std::make_unique<CWndVideo>(this);
        CWndVideo& pane = *m_panes[i];
        pane.SetOwnerDlg(this);
        pane.Create(this, mfcx::Rect(), kFirstPaneId + i);
        // Pane ids are consecutive from kFirstPaneId, and pane i starts on channel i.
        pane.SetChannel(i);
        pane.SetSelected(false);
        m_arrange.AddWindow(&pane, false);
    }
    // Only the active pane is marked selected.
    m_panes[m_active]->SetSelected(true);
    const int wndNum = CSetting::GetInstance()->m_wndNum;
    // The saved setting is a side length: 3 asks for a layout of 9 panes.
    ArrangeWnds(LayoutCodeForCount(wndNum * wndNum));
    m_ctrlBar.Create(this, mfcx::Rect(), kCtrlBarId);
    // The bar, its position bar and its volume bar all notify this view, so their messages arrive
    // in OnMessage.
    m_ctrlBar.SetNotifyWnd(GetSafeHwnd());
    m_ctrlBar.GetPositionBar().SetNotifyWnd(GetSafeHwnd());
    m_ctrlBar.GetPositionBar().SetTipNotifyWnd(GetSafeHwnd());
    m_ctrlBar.GetVolumeBar().SetNotifyWnd(GetSafeHwnd());
    m_ctrlBar.SetView(this);
    Layout();
    return true;
}

mfcx::Rect CDlgVideo::VideoArea() const
{
    // With a client area of 800 by 600 the video area is (2, 2) to (798, 598), or (2, 2) to (798,
    // 524) while the bar is shown.
    mfcx::Rect area = GetClientRect().Deflate(kVideoMargin, kVideoMargin);
    if (BarShown()) area.bottom -= kBarRoom;
    return area;
}

bool CDlgVideo::BarShown() const
{
    // In a window the bar is always shown; in full screen it is shown only when the setting asks
    // for it.
    return !m_fullScreen || CSetting::GetInstance()->GetShowBar() != 0;
}

void CDlgVideo::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    Layout();
}

void CDlgVideo::Layout()
{
    // Until OnInitDialog has made the last pane there is nothing to lay out.
    if (!m_panes.back()) return;
    PlaceCtrlBar();
    const mfcx::Rect area = VideoArea();
    // The layout asked for before the view had a size is made now.
    if (m_arrange.GetLayoutRect().IsEmpty() && m_arrange.GetCurrentLayout() != 10) {
        ArrangeWnds(m_layoutCode);
        return;
    }
    // Otherwise the current arrangement is fitted to the new area and the player is told its
    // windows moved.
    m_arrange.Relayout(&area);
    m_player.AdjustedWnd();
}

void CDlgVideo::PlaceCtrlBar()
{
    if (!m_ctrlBar.IsCreated() || !BarShown()) return;
    const mfcx::Rect client = GetClientRect();
    // The bar is inset 4 pixels from each side, kHeight tall, and starts kBarRoom above the
    // bottom.
    m_ctrlBar.MoveWindow(mfcx::Rect(client.left + 4, client.bottom - kBarRoom, client.right - 4,
                                    client.bottom - kBarRoom + CDlgCtrlBar::kHeight));
}

void CDlgVideo::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    // The frame is drawn off screen through m_face: a white fill, a grey frame rounded by 8 pixels
    // and light corner marks.
    m_face.Paint(dc, client.GetSize(), 0, [&](mfcx::DC& mem) {
        mem.FillSolidRect(client, RGB(255, 255, 255));
        DrawRoundRectFrame(mem, client.left, client.top, client.right, client.bottom, 8, 8, RGB(127, 127, 127));
        DrawCornerMarks(mem, client.left, client.top, client.right, client.bottom, RGB(230, 230, 230), 1, 1, 1,
                        1);
    });
}

CWndVideo* CDlgVideo::GetVideoWnd(int index)
{
    return index >= 0 && index < kPaneCount ? m_panes[index].get() : nullptr;
}

bool CDlgVideo::PlayFileAt(int index, bool playingOn)
{
    const _tagRecGroupItem* item = m_list != nullptr ? m_list->At(index) : nullptr;
    if (item == nullptr) return false;
    // The index is taken even if the open then fails.
    m_current = index;
    // The record is copied: the list may change while the group plays.
    _tagRecGroup group{};
    std::memcpy(&group, item, sizeof group);
    const bool played = PlayFiles(group, playingOn);
    // The parent hears the chosen index whether or not the open succeeded.
    if (mfcx::WndCore* parent = GetParentWnd())
        parent->SendMsg(WM_VIDEO_GROUP_CHOSEN, static_cast<WPARAM>(index), 0);
    return played;
}

bool CDlgVideo::PlayFileByPath(const char* path)
{
    if (path == nullptr || *path == 0 || m_list == nullptr) return false;
    // Searches the groups in list order and every channel of each, answering the first group that
    // matches or -1.
    auto find = [&](auto same) {
        for (int i = 0; i < m_list->Count(); ++i) {
            const _tagRecGroupItem& group = *m_list->At(i);
            for (int c = 0; c < group.count; ++c) {
                if (same(group.path[c])) return i;
            }
        }
        return -1;
    };
    int index = find([path](const char* p) { return std::strcmp(p, path) == 0; });
    // An exact match wins over a case-insensitive one: a path given as "a.avi" finds a group
    // holding "A.AVI" only in this second pass, and only when no group holds it exactly.
    if (index < 0) index = find([path](const char* p) { return strcasecmp(p, path) == 0; });
    return index >= 0 && PlayFileAt(index);
}

bool CDlgVideo::PlayFiles(const _tagRecGroup& group, bool playingOn)
{
    CWaitCursor wait;
    // Stopping first closes the old group before anything of the new one is set up.
    StopPlay();
    // The old group's clock thread has ended: whatever end it posted is older.
    m_openedAt = SteadyNow();
    // A channel count above the pane count is cut to it, and panes past count get no window
    // handle.
    const int count = std::clamp(group.count, 0, kPaneCount);
    HWND windows[kPaneCount] = {};
    for (int i = 0; i < count; ++i) windows[i] = m_panes[i]->GetView().GetSafeHwnd();
    // Play that moves on by itself (the next group, or the first again when
    // looping) keeps the split the user chose while it shows every channel.
    if (!playingOn || m_chosenLayout == 0 || CArrangeWindow::GetLayout(m_chosenLayout) < count) m_chosenLayout = 0;
    // With m_chosenLayout cleared the layout follows the channel count; a split the user chose
    // survives only when play moves on by itself and the split has room for every channel.
    ArrangeWnds(m_chosenLayout != 0 ? m_chosenLayout : LayoutCodeForCount(count));
    const int result = m_player.OpenFile(group.path, group.channel, windows, count, 1);
    if (result != 0) {
        // Result 2 fails without a message; any other nonzero result shows one.
        if (result != 2) ShowMessageBox(LangId::CannotOpenRecording);
        return false;
    }
    // The clip and mark state starts empty for the new group.
    m_clipStart = m_clipEnd = -1;
    m_marksMade = 0;
    m_markOpen = false;
    m_ctrlBar.RefreshPendingMarks();
    m_player.SetMsgInitDraw(GetSafeHwnd(), WM_VIDEO_INIT_DRAW);
    m_player.GetFileInfo(&m_fileInfo);
    m_player.GetTerminalInfo(&m_terminal);
    FollowGroupInTools();
    if (CQuendralDlg* main = MainWnd()) main->CenterMapOnFirstGps(&m_player);
    ShowDriverOsd();
    ShowPlateOsd();
    // The end callback's user value is the view's id: the clock thread only
    // posts to it.
    m_player.SetEndCallBack(GetSafeHwnd(), &CDlgVideo::OnEndCallback);
    // The frame information goes to the main window, posted by its id.
    if (CQuendralDlg* main = MainWnd()) m_player.SetBFrameCallBack(main->GetSafeHwnd(), &PostFrameInfo);
    CStaticProgress& position = m_ctrlBar.GetPositionBar();
    position.SetRange(0, m_player.GetFileDuration());
    position.SetPos(0);
    // Sound comes from the active pane's channel, as SoundChannel picks it.
    m_player.SetPlayMode(SoundChannel());
    m_player.Play();
    m_player.SetPlayRate(m_player.GetPlayRate());
    m_ctrlBar.ShowRate();
    // The volume restarts at 50 on both the bar and the player for every group.
    m_ctrlBar.GetVolumeBar().SetPos(50);
    m_player.SetVolume(50);
    SetSoundOn(true);
    m_ctrlBar.SetSoundButton(true);
    m_toldMs = -1;
    SetTimer(kPlayTimer, kPlayTimerMs);
    for (int i = 0; i < count; ++i) {
        m_panes[i]->Invalidate();
        // Mirroring is kept per channel across groups and applied again after each open.
        m_player.SetMirrorMode(i, m_mirrored[i] ? 1 : 0);
    }
    UpdatePlayButton();
    m_ctrlBar.SetFileInfo(&m_fileInfo, m_player.GetFileDuration() / 1000);
    m_ctrlBar.UpdateTime(0);
    if (CQuendralDlg* main = MainWnd()) main->LoadCurves(&m_fileInfo);
    // What follows the picture goes to the group's start at once (the
    // curves' cursors stood where the group before left them).
    ShowPicturePosition(0);
    // A group opened while one pane is shown alone shows its first channel.
    if (m_arrange.GetCurrentLayout() == 10 && m_arrange.GetSingleIndex() != 0) {
        SetActiveWnd(0);
        const mfcx::Rect area = VideoArea();
        m_arrange.ShowSingle(&area, 0);
    }
    return true;
}

int CDlgVideo::SoundChannel() const
{
    // With a list that has groups, the active pane must be below the group's channel count;
    // otherwise it may be at most kPaneCount. An active pane 3 in a two-channel group gives
    // channel 0.
    const int limit = m_list != nullptr && m_list->Count() > 0 ? GetChannelCount() : kPaneCount + 1;
    return m_active >= 0 && m_active < limit ? m_active : 0;
}

void CDlgVideo::StopPlay()
{
    // Does nothing when no group is open.
    if (!m_player.IsOpen()) return;
    // The timer stops before the player closes, so no tick finds a closed player.
    KillTimer(kPlayTimer);
    m_quickSeek = false;
    m_player.Stop();
    m_player.CloseFile();
    for (const auto& pane : m_panes) pane->ResetZoom();
    for (const auto& pane : m_panes) pane->GetView().Invalidate();
    UpdatePlayButton();
    m_ctrlBar.SetSoundButton(m_soundOn);
    SetMouseMode(0);
    m_zoomRect.fill(false);
    m_vehicle.reset();
    ForgetNotices();
    if (CQuendralDlg* main = MainWnd()) main->ClearPlayback();
}

void CDlgVideo::SetFullScreen(bool on)
{
    m_fullScreen = on;
    m_ctrlBar.SyncTimeInput();
    // The bar is shown or hidden for the new mode before Layout recomputes the area.
    if (m_ctrlBar.IsCreated()) m_ctrlBar.ShowWindow(BarShown());
    Layout();
}

void CDlgVideo::SetActiveWnd(int index)
{
    // A repeated index or one outside the panes changes nothing.
    if (index == m_active || GetVideoWnd(index) == nullptr) return;
    m_panes[m_active]->SetSelected(false);
    m_panes[index]->SetSelected(true);
    m_active = index;
    // Sound follows the newly active pane's channel while a group is playing with sound on.
    if (m_player.IsOpen() && m_soundOn) m_player.PlaySound(index);
}

void CDlgVideo::ToggleMaximizeWnd(int index)
{
    if (GetVideoWnd(index) == nullptr) return;
    // The pane that is toggled also becomes the active one.
    m_arrange.ToggleSingle(index);
    SetActiveWnd(index);
    m_player.AdjustedWnd();
}

void CDlgVideo::RefitAllWnds()
{
    for (const auto& pane : m_panes) pane->FitVideo();
    m_player.AdjustedWnd();
}

void CDlgVideo::ArrangeWnds(int code)
{
    // The code is kept so that Layout can apply it once the view has a size.
    m_layoutCode = code;
    // A view resized while hidden hears of it only when shown: the bar
    // follows the panes' area here too.
    PlaceCtrlBar();
    const mfcx::Rect area = VideoArea();
    // Code 10 shows only the active pane.
    if (code == 10) {
        m_arrange.ShowSingle(&area, m_active);
    } else {
        m_arrange.Arrange(&area, code, true);
    }
    m_player.AdjustedWnd();
}

void CDlgVideo::SetSplit1()
{
    // The setting stores the side length (1 to 4), which OnInitDialog squares; m_chosenLayout lets
    // PlayFiles keep this split.
    CSetting::GetInstance()->SetWndNum(1);
    m_chosenLayout = 10;
    ArrangeWnds(10);
}

void CDlgVideo::SetSplit4()
{
    CSetting::GetInstance()->SetWndNum(2);
    m_chosenLayout = 20;
    ArrangeWnds(20);
}

void CDlgVideo::SetSplit9()
{
    CSetting::GetInstance()->SetWndNum(3);
    m_chosenLayout = 30;
    ArrangeWnds(30);
}

void CDlgVideo::SetSplit16()
{
    CSetting::GetInstance()->SetWndNum(4);
    m_chosenLayout = 40;
    ArrangeWnds(40);
}

void CDlgVideo::ToggleMirror(int channel)
{
    // Ignored when nothing is open or the channel is outside the panes.
    if (!m_player.IsOpen() || channel < 0 || channel >= kPaneCount) return;
    m_mirrored[channel] = !m_mirrored[channel];
    m_player.SetMirrorMode(channel, m_mirrored[channel] ? 1 : 0);
}

bool CDlgVideo::IsMirrored(int channel) const
{
    return channel >= 0 && channel < kPaneCount && m_mirrored[channel];
}

bool CDlgVideo::AreAllMirrored() const
{
    if (!m_player.IsOpen()) return false;
    const int count = std::min(GetChannelCount(), kPaneCount);
    // Only the group's channels count; with none, all_of over an empty range answers true.
    return std::all_of(m_mirrored.begin(), m_mirrored.begin() + count, [](bool m) { return m; });
}

void CDlgVideo::ToggleMirrorAll()
{
    if (!m_player.IsOpen()) return;
    // If every channel is mirrored, all are cleared; otherwise all are mirrored, so {true, false}
    // becomes {true, true}.
    const bool mirror = !AreAllMirrored();
    const int count = std::min(GetChannelCount(), kPaneCount);
    for (int i = 0; i < count; ++i) {
        m_mirrored[i] = mirror;
        m_player.SetMirrorMode(i, mirror ? 1 : 0);
    }
}

void CDlgVideo::ToggleFullScreen()
{
    if (CQuendralDlg* main = MainWnd()) main->ToggleFullScreen();
}

void CDlgVideo::RequestDelete(int slot)
{
    const _tagRecGroupItem* group = GetCurrentGroup();
    CQuendralDlg* main = MainWnd();
    if (main == nullptr || group == nullptr || slot < 0 || slot >= group->count) return;
    // The request carries the slot, its channel and its path from the current group, together with
    // the group index; it is posted, so the main window acts on it later.
    mfcx::PostMsgWith(main->GetSafeHwnd(), WM_DELETE_RECORDING, CRecordingCommands::kFirstDelete + slot, m_current,
                      RecordingRequest{slot, group->channel[slot], group->path[slot]});
}

void CDlgVideo::RequestCopy(int slot)
{
    const _tagRecGroupItem* group = GetCurrentGroup();
    CQuendralDlg* main = MainWnd();
    if (main == nullptr || group == nullptr || slot < 0 || slot >= group->count) return;
    mfcx::PostMsgWith(main->GetSafeHwnd(), WM_COPY_RECORDING, CRecordingCommands::kFirstCopy + slot, m_current,
                      RecordingRequest{slot, group->channel[slot], group->path[slot]});
}

CQuendralDlg* CDlgVideo::MainWnd() const
{
    // Null when the top-level window is not the main dialog, and each caller then skips its step.
    return dynamic_cast<CQuendralDlg*>(window());
}

LRESULT CDlgVideo::OnMessage(mfcx::Msg& msg)
{
    switch (msg.message) {
    case WM_VIDEO_INIT_DRAW:
        OnVideoInitDraw(static_cast<int>(msg.wParam));
        return 0;
    case WM_PLAY_END:
        OnPlayEnd(static_cast<int64_t>(msg.lParam));
        return 0;
    case WM_PLAY_CONTROL:
        OnPlayControl(static_cast<UINT>(msg.wParam));
        return 0;
    case WM_CHANNEL_RECORD_CLICK:
        // wParam 1033 plays the group at index lParam, and 1034 seeks to the time in lParam.
        if (msg.wParam == 1033) PlayFileAt(static_cast<int>(msg.lParam));
        if (msg.wParam == 1034) SeekToTime(static_cast<int64_t>(msg.lParam));
        return 0;
    case WM_PROGRESS_BEGIN_DRAG:
    case WM_PROGRESS_DRAGGING:
    case WM_PROGRESS_POS_CHANGED:
    case WM_PROGRESS_HOVER:
        OnProgress(msg.message, msg.wParam, msg.lParam);
        return 0;
    default:
        return mfcx::Dialog::OnMessage(msg);
    }
}

void CDlgVideo::OnVideoInitDraw(int channel)
{
    // Channels outside both the open group and the panes are ignored.
    if (!m_player.IsOpen() || channel < 0 || channel >= std::min(GetChannelCount(), kPaneCount)) return;
    int width = 352;
    int height = 288;
    m_player.GetVideoSize(channel, &width, &height);
    // A size the core does not know yet keeps the one stored.
    if (width > 0 && height > 0) m_panes[channel]->SetPictureSize(width, height);
    m_panes[channel]->FitVideo();
    m_player.AdjustedWnd();
}

void CDlgVideo::OnPlayEnd(int64_t postedAt)
{
    // An end posted before the last open belongs to a group already replaced, so it is dropped.
    if (m_list == nullptr || !m_player.IsOpen() || postedAt < m_openedAt) return;
    int next = m_current + 1;
    // Past the last group, play loops to the first group when the loop setting is on, and stops
    // otherwise.
    if (next >= m_list->Count()) {
        if (CSetting::GetInstance()->GetLoop() == 0) {
            StopPlay();
            return;
        }
        next = 0;
    }
    // playingOn keeps the user's split for the next group.
    PlayFileAt(next, true);
}

int __stdcall CDlgVideo::OnEndCallback(int code, void* user)
{
    // Runs on the player's thread and only posts a message, carrying the end code and the time of
    // posting for OnPlayEnd.
    return mfcx::PostMsg(static_cast<HWND>(user), WM_PLAY_END, static_cast<WPARAM>(code), SteadyNow());
}
