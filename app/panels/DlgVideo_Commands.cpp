// The video view's commands: play and pause, groups, speed, sound and
// volume, zoom, captures, the picture report, seeking, and the moves of the
// position and volume bars.

#include "DlgGetPicture.h"
#include "DlgPanelVideo.h"
#include "DlgVideo.h"
#include "FolderAlias.h"
#include "FrameInfoFeed.h"
#include "Language.h"
#include "MsgBox.h"
#include "QuendralDlg.h"
#include "RecGroupList.h"
#include "Setting.h"
#include "SystemHelpers.h"
#include "TimeHelpers.h"
#include "WinFile.h"
#include "WindowMessages.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kDragStepMs = 200;
constexpr int64_t kNearSeconds = 300;

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RemoveCapture(const std::string& base)
{
    std::error_code ignored;
    std::filesystem::remove(base + ".jpg", ignored);
    std::filesystem::remove(base + ".bmp", ignored);
}

} // namespace

// Each known command id calls one action; any other id inside the thirteen rate ids starting at
// kFirstRateCommand becomes a rate step from -6 to 6. For example, kFirstRateCommand + 6 gives
// step 0 and kFirstRateCommand + 12 gives step 6.
void CDlgVideo::OnPlayControl(UINT id)
{
    switch (id) {
    case 1115: TogglePlayPause(); break;
    case 1116: StopPlay(); break;
    case 1117: ToggleFullScreen(); break;
    case 1118: ShowConvertOrBatch(); break;
    case 1119: Capture(); break;
    case 1120: CaptureReport(); break;
    case 1122: SetSplit1(); break;
    case 1123: SetSplit4(); break;
    case 1124: SetSplit9(); break;
    case 1127: SetSplit16(); break;
    case 1125: ToggleSound(); break;
    case 1126: ShowGpsExport(); break;
    case 1144: SpeedUp(); break;
    case 1145: SlowDown(); break;
    case 1148: PlayNextGroup(); break;
    case 1149: PlayPrevGroup(); break;
    case 1192: StepZoom(true); break;
    case 1193: StepZoom(false); break;
    case 1194: MarkClip(); break;
    case 5175: StepVolume(true); break;
    case 5176: StepVolume(false); break;
    default:
        if (id >= CDlgCtrlBar::kFirstRateCommand && id <= CDlgCtrlBar::kFirstRateCommand + 12)
            SetRateIndex(static_cast<int>(id - CDlgCtrlBar::kFirstRateCommand) - 6);
        break;
    }
}

// With no file open, the press starts playing the current group instead of pausing. Otherwise it
// flips the pause state, then refreshes the button and the clock.
void CDlgVideo::TogglePlayPause()
{
    if (!m_player.IsOpen()) {
        PlayFileAt(m_current);
        return;
    }
    m_player.Pause(m_player.IsPause() ? 0 : 1);
    UpdatePlayButton();
    UpdatePlayTime();
}

void CDlgVideo::StepFrame(FrameStep step)
{
    if (!m_player.IsOpen()) return;
    // A back step, or the player's frame mode 1, uses the same single-frame call whatever the key
    // was.
    if (step == FrameStep::BackKey || m_player.GetFrameMode() == 1) {
        m_player.PlayOneFrame(1, 1);
    } else {
        m_player.PlayOneFrame(0, step == FrameStep::NextKey ? 1 : 0);
        // The pictures passed over are time not played: the curves' lines
        // break there rather than bridge it.
        if (step == FrameStep::NextKey)
            if (CQuendralDlg* main = MainWnd()) main->OnPlayJumped();
    }
    UpdatePlayButton();
    UpdatePlayTime();
}

void CDlgVideo::UpdatePlayButton()
{
    // The button shows play whenever nothing is open or play is paused.
    m_ctrlBar.SetPlayButton(!m_player.IsOpen() || m_player.IsPause());
}

void CDlgVideo::PlayNextGroup()
{
    // It does nothing at the last group or without a list.
    if (m_list != nullptr && m_current + 1 < m_list->Count()) PlayFileAt(m_current + 1);
}

void CDlgVideo::PlayPrevGroup()
{
    if (m_current - 1 >= 0) PlayFileAt(m_current - 1);
}

// With no file open, the rate goes back to 0 so the next file starts at normal speed. The bar is
// refreshed either way.
void CDlgVideo::SpeedUp()
{
    if (m_player.IsOpen()) {
        m_player.PlayFast();
    } else {
        m_player.SetPlayRate(0);
    }
    m_ctrlBar.ShowRate();
}

void CDlgVideo::SlowDown()
{
    if (m_player.IsOpen()) {
        m_player.PlaySlow();
    } else {
        m_player.SetPlayRate(0);
    }
    m_ctrlBar.ShowRate();
}

void CDlgVideo::SetRateIndex(int step)
{
    // The step is clamped to plus or minus kMaxRateStep while a file is open, and forced to 0
    // otherwise.
    m_player.SetPlayRate(m_player.IsOpen() ? std::clamp(step, -CAVPlayer::kMaxRateStep, CAVPlayer::kMaxRateStep) : 0);
    m_ctrlBar.ShowRate();
}

// Sound is only toggled while a file is open, and the button follows the new state.
void CDlgVideo::ToggleSound()
{
    if (!m_player.IsOpen()) return;
    SetSoundOn(!m_soundOn);
    m_ctrlBar.SetSoundButton(m_soundOn);
}

// This keeps m_soundOn in step with the player. Other code, such as the end of a quick seek, reads
// the flag to restore the sound.
void CDlgVideo::SetSoundOn(bool on)
{
    m_soundOn = on;
    if (on) {
        m_player.PlaySound(SoundChannel());
    } else {
        m_player.StopSound();
    }
}

// A volume of 0 or below counts as mute and turns the sound off. Any higher volume turns the sound
// on, restarting it on the sound channel if the player had stopped it.
void CDlgVideo::ApplyVolume()
{
    const int volume = m_ctrlBar.GetVolumeBar().GetPos();
    if (volume <= 0) {
        SetSoundOn(false);
        m_ctrlBar.SetSoundButton(false);
        return;
    }
    m_soundOn = true;
    m_ctrlBar.SetSoundButton(true);
    if (m_player.IsSoundOff()) m_player.PlaySound(SoundChannel());
    m_player.SetVolume(volume);
}

// The step is a tenth of the bar's range. For a range of 0 to 100, the step is 10, and 95 stepped
// up is clamped to 100. The volume is applied only when the position really moved and the bar took
// it.
void CDlgVideo::StepVolume(bool up)
{
    CStaticProgress& bar = m_ctrlBar.GetVolumeBar();
    int minimum = 0;
    int maximum = 0;
    bar.GetRange(minimum, maximum);
    const int step = (maximum - minimum) / 10;
    const int target = std::clamp(bar.GetPos() + (up ? step : -step), minimum, maximum);
    if (target != bar.GetPos() && bar.SetPos(target)) ApplyVolume();
}

void CDlgVideo::StepZoom(bool in)
{
    if (!m_player.IsOpen()) return;
    // Zoom is refused while the DXVA2 setting is on, with a message.
    if (CSetting::GetInstance()->GetDxva2() != 0) {
        ShowMessageBox(LangId::ZoomFailed);
        return;
    }
    CWndVideo& pane = *m_panes[m_active];
    // The active pane's level moves by one within 0 to kMaxZoomStep. At either end nothing is set.
    const int step = std::clamp(pane.GetZoomLevel() + (in ? 1 : -1), 0, CWndVideo::kMaxZoomStep);
    if (step != pane.GetZoomLevel()) pane.SetZoomLevel(step);
}

void CDlgVideo::ToggleZoomRect(int channel, const RECT* rect)
{
    // The call alternates per channel. While a rectangle is applied, a null rectangle is passed to
    // clear it, and the flag is flipped afterwards. Channels outside the panes are ignored.
    if (!m_player.IsOpen() || channel < 0 || channel >= kPaneCount) return;
    m_player.SetPlayRect(channel, m_zoomRect[channel] ? nullptr : rect);
    m_zoomRect[channel] = !m_zoomRect[channel];
}

bool CDlgVideo::IsZoomRectApplied(int channel) const
{
    // A channel out of range reads as not zoomed.
    return channel >= 0 && channel < kPaneCount && m_zoomRect[channel];
}

void CDlgVideo::GetClipMarks(int& start, int& end) const
{
    start = m_clipStart;
    end = m_clipEnd;
}

bool CDlgVideo::CaptureToTemp(int channel, std::string& base)
{
    // The base name has no extension. The player writes the capture beside it, and RemoveCapture
    // clears both the .jpg and .bmp forms.
    base = MakeTempFileName("quendral", "");
    if (!base.empty() && m_player.Capture(channel, base.c_str(), 2)) return true;
    // On failure any partial file is removed, and base is emptied so the caller holds no name.
    if (!base.empty()) RemoveCapture(base);
    base.clear();
    return false;
}

std::vector<CDlgVideo::CapturedPicture> CDlgVideo::CaptureAll()
{
    std::vector<CapturedPicture> pictures;
    // Only channels that have a pane are captured, and a failed slot is just skipped, so the slots
    // in the result may have gaps.
    const int count = std::min(GetChannelCount(), kPaneCount);
    for (int slot = 0; slot < count; ++slot) {
        std::string base;
        if (CaptureToTemp(slot, base)) pictures.push_back({base, slot});
    }
    return pictures;
}

void CDlgVideo::Capture()
{
    if (!m_player.IsOpen()) return;
    // The capture is taken from the sound channel, and nothing happens when that channel is beyond
    // the file's channels.
    const int channel = SoundChannel();
    if (channel >= GetChannelCount()) return;
    std::string base;
    if (!CaptureToTemp(channel, base)) {
        ShowMessageBox(LangId::CaptureFailed);
        return;
    }
    const std::string picture = base + ".jpg";
    if (auto* panel = dynamic_cast<CDlgPanelVideo*>(parentWidget())) panel->ShowCapture(picture);
    const QDateTime now = QDateTime::currentDateTime();
    // The proposed name is the current date and time followed by the channel counted from 1, so
    // channel 0 gives a name ending "_1.jpg".
    const QString proposed = now.toString("yyyy-MM-dd HH-mm-ss") + QString("_%1.jpg").arg(channel + 1);
    const QString chosen = ChooseSavePicture(this, proposed, PictureFormats::Jpeg);
    if (!chosen.isEmpty()) {
        // The picture is a JPEG: a name that says another format gets ".jpg"
        // added. The save dialog asked before the chosen file is replaced,
        // but not before the name made here is.
        const QString suffix = QFileInfo(chosen).suffix().toLower();
        const bool named = suffix == "jpg" || suffix == "jpeg";
        const QString target = named ? chosen : chosen + ".jpg";
        if (!CopyFileA(picture.c_str(), target.toStdString().c_str(), named ? FALSE : TRUE))
            ShowMessageBox(CLanguage::GetInstance()->GetString(LangId::SavePictureFailed) + '\n' + target);
    }
    // The temporary capture is removed whether or not the user saved a copy.
    RemoveCapture(base);
}

void CDlgVideo::CaptureReport()
{
    if (!m_player.IsOpen()) return;
    std::vector<CapturedPicture> pictures;
    // With one pane shown, only the sound channel is captured. If that fails, or several panes are
    // shown, every channel is tried.
    if (m_arrange.GetLayoutCount() == 1) {
        std::string base;
        if (CaptureToTemp(SoundChannel(), base)) pictures.push_back({base, SoundChannel()});
    }
    if (pictures.empty()) pictures = CaptureAll();
    if (pictures.empty()) {
        ShowMessageBox(LangId::ReportCaptureFailed);
        return;
    }
    std::vector<std::string> bases;
    std::vector<int> channels;
    const _tagRecGroupItem* group = GetCurrentGroup();
    for (const CapturedPicture& picture : pictures) {
        bases.push_back(picture.base);
        // The report numbers channels from 1 by the group's own channel list, or by slot when no
        // group is current.
        channels.push_back((group != nullptr ? group->channel[picture.slot] : picture.slot) + 1);
    }
    // The report tells the reading of the pictures, as the map beside it
    // shows it.
    if (CQuendralDlg* main = MainWnd()) main->GetFrameInfoFeed().ShowReadingOf(GetPicturePts());
    // The report owns the captures from here on.
    CDlgGetPicture report(this);
    report.AddPictures(bases);
    report.SetPictureChannels(channels, GetChannelCount());
    report.SetTerminalInfo(m_terminal);
    if (group != nullptr) {
        const std::string path = CFolderAlias::Real(std::string(group->path[0], strnlen(group->path[0], MAX_PATH)));
        report.SetRecordingFile(std::filesystem::path(path).filename().string());
    }
    // Without a GPS reading the report shows the map's default place and
    // the picture's time.
    if (m_vehicle) {
        // The speed text is formatted in the user's unit from the vehicle's km/h speed.
        report.SetPictureInfo(m_vehicle->position.longitude, m_vehicle->position.latitude, m_vehicle->direction,
                              GetSpeedText());
        report.SetReading(FormatSystemTime(m_vehicle->time),
                          m_vehicle->status ? CGMap::StatusText(*m_vehicle->status) : QString());
    } else {
        report.SetPictureInfo({}, {}, 0, {});
        // The status is looked up in the frame information feed at the picture's pts, if the main
        // window exists.
        const CFrameInfoFeed* feed = MainWnd() != nullptr ? &MainWnd()->GetFrameInfoFeed() : nullptr;
        const auto status = feed != nullptr ? feed->StatusAt(GetPicturePts()) : std::nullopt;
        report.SetReading(FormatSystemTime(GetPictureTime()), status ? CGMap::StatusText(*status) : QString());
    }
    report.DoModal();
}

SYSTEMTIME CDlgVideo::GetPictureTime()
{
    // The play time is cut to whole seconds, so 12,999 ms adds 12 seconds to the file's start.
    return AddSecondsToSystemTime(m_fileInfo.start, m_player.GetPlayTime() / 1000);
}

int64_t CDlgVideo::GetPicturePts()
{
    // The play time in milliseconds is multiplied by 1000 and added to the file's first pts.
    return m_fileInfo.beginPts + int64_t{m_player.GetPlayTime()} * 1000;
}

QString CDlgVideo::GetSpeedText() const
{
    if (!m_vehicle) return {};
    return FormatSpeed(m_vehicle->speed, GPS_SPEED_KMH, CSetting::GetInstance()->GetSpeedUnit());
}

bool CDlgVideo::SeekToTime(int64_t time)
{
    // The first group whose span holds the time is chosen. Otherwise, the last group within
    // kNearSeconds of either end is used. Spans are in whole seconds, with the duration rounded
    // up, so 1500 ms ends 2 s after the start. Groups with a negative start are skipped.
    if (m_list == nullptr) return false;
    int chosen = -1;
    int near = -1;
    std::vector<int64_t> starts(static_cast<size_t>(m_list->Count()));
    for (int i = 0; i < m_list->Count(); ++i) {
        const _tagRecGroupItem& group = *m_list->At(i);
        const int64_t start = SystemTimeToTime64(group.start, 1);
        const int64_t end = start + (static_cast<int64_t>(group.durationMs) + 999) / 1000;
        starts[static_cast<size_t>(i)] = start;
        if (start < 0) continue;
        if (chosen < 0 && start <= time && time <= end) chosen = i;
        if (start - kNearSeconds <= time && time <= end + kNearSeconds) near = i;
    }
    if (chosen < 0) chosen = near;
    if (chosen < 0 || !PlayFileAt(chosen)) return false;
    // A time before the group's start, which is only possible for a near group, leaves play at the
    // beginning. A later one is capped at the file's duration.
    const int64_t offset = time - starts[static_cast<size_t>(chosen)];
    if (offset > 0) {
        const int ms = static_cast<int>(std::min<int64_t>(offset * 1000, m_player.GetFileDuration()));
        SetPlayPosition(ms);
        m_ctrlBar.GetPositionBar().SetPos(ms);
    }
    return true;
}

void CDlgVideo::SetPlayPosition(int ms)
{
    // Taken before the player is told: what was posted of the position left
    // is older.
    const auto setAt = std::chrono::steady_clock::now();
    m_player.SetPlayTime(ms);
    m_ctrlBar.UpdateTime(ms, m_player.IsPause());
    if (CQuendralDlg* main = MainWnd()) main->OnPlayPositionSet(ms / 1000, setAt);
    ShowPicturePosition(ms);
}

void CDlgVideo::ShowPicturePosition(int ms)
{
    // The cut notices are recomputed for the new position before the feed is told which picture is
    // shown.
    if (!m_player.IsOpen()) return;
    ShowCutNotices(ms);
    if (CQuendralDlg* main = MainWnd())
        main->GetFrameInfoFeed().ShowPicture(m_fileInfo.beginPts + int64_t{ms} * 1000, m_player.IsPause());
}

void CDlgVideo::OnTimer(UINT id)
{
    // The play timer both moves the clock and times out damage notices. Any other timer goes to
    // the base dialog.
    if (id == kPlayTimer) {
        UpdatePlayTime();
        ExpireDamageNotices();
        return;
    }
    mfcx::Dialog::OnTimer(id);
}

void CDlgVideo::UpdatePlayTime()
{
    if (!m_player.IsOpen()) return;
    // The time shown never passes the file's duration.
    const int time = std::min(m_player.GetPlayTime(), m_player.GetFileDuration());
    // The timer runs many times a picture while it stands: what it shows is
    // told again only when it changed.
    const bool paused = m_player.IsPause();
    if (time == m_toldMs && paused == m_toldPaused) return;
    m_toldMs = time;
    m_toldPaused = paused;
    CStaticProgress& bar = m_ctrlBar.GetPositionBar();
    // A bar the user is dragging keeps its thumb under the mouse.
    if (!bar.IsDragging()) bar.SetPos(time);
    // One time for the clock and the frame information, so that both name
    // the same second.
    m_ctrlBar.UpdateTime(time, paused);
    ShowPicturePosition(time);
}

void CDlgVideo::OnProgress(UINT message, WPARAM bar, LPARAM position)
{
    // Only the volume bar's final change applies the volume. Its drag and hover messages are
    // ignored.
    if (bar == CDlgCtrlBar::kVolumeBarId) {
        if (message == WM_PROGRESS_POS_CHANGED) ApplyVolume();
        return;
    }
    if (bar != CDlgCtrlBar::kPositionBarId) return;
    // A seek is clamped to 0 up to the file's duration. It stamps m_lastSeekMs, which is what the
    // drag throttle measures.
    auto seek = [&] {
        if (!m_player.IsOpen()) return;
        SetPlayPosition(std::clamp(static_cast<int>(position), 0, m_player.GetFileDuration()));
        m_lastSeekMs = SteadyMs();
    };
    switch (message) {
    case WM_PROGRESS_BEGIN_DRAG:
        // A second begin while a quick seek runs is ignored, so the pause state saved first is not
        // overwritten by the forced pause.
        if (!m_player.IsOpen() || m_quickSeek) return;
        m_quickSeek = true;
        m_pausedBeforeSeek = m_player.IsPause();
        m_player.Pause(1);
        m_player.QuickSeekMode(1);
        // No sound while the pictures run through the drag.
        m_player.StopSound();
        break;
    case WM_PROGRESS_DRAGGING:
        // While dragging, seeks are spaced at least kDragStepMs (200 ms) apart. Moves in between
        // only move the thumb.
        if (SteadyMs() - m_lastSeekMs >= kDragStepMs) seek();
        break;
    case WM_PROGRESS_POS_CHANGED:
        // The release always seeks: the thumb stays where play goes on.
        seek();
        EndQuickSeek();
        break;
    case WM_PROGRESS_HOVER:
        // Hovering only shows the time under the mouse and does not seek.
        m_ctrlBar.ShowHoverTime(position);
        break;
    default:
        break;
    }
}

void CDlgVideo::EndQuickSeek()
{
    // Clearing the flag first makes a second call do nothing. It is cleared even when the file has
    // closed, so the next drag can start.
    if (!m_quickSeek) return;
    m_quickSeek = false;
    if (!m_player.IsOpen()) return;
    m_player.QuickSeekMode(0);
    // The pause state from before the drag comes back, since the drag itself forced a pause.
    m_player.Pause(m_pausedBeforeSeek ? 1 : 0);
    // The sound as the user left it.
    if (m_soundOn) m_player.PlaySound(SoundChannel());
    UpdatePlayButton();
    // The picture position is told once more from the player's own time after the seek.
    ShowPicturePosition(m_player.GetPlayTime());
}
