/*
 * Lays out and runs the video-mode panel: the video view, a picker of recording groups with its
 * show/hide button, the map frame, the I/O curves and a capture popup. LayoutFor derives every
 * rectangle from the client area and Options, which are settings plus the panel's own picker flag;
 * Relayout and OnPaint both call it, so the painted picker band matches the picker. SetSession
 * binds the view to the session's shown groups and day groups, and listens to the session and the
 * shown list. List changes fill or clear the picker, with one posted message per burst so that it
 * reloads once.
 */
#include "DlgPanelVideo.h"

#include "DlgPanelFile.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "QuendralDlg.h"
#include "ReadProblemText.h"
#include "RecGroupList.h"
#include "SearchSession.h"
#include "Setting.h"
#include "SkinNames.h"
#include "WindowMessages.h"

#include <QHideEvent>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMargin = 5;
constexpr int kPickerWidth = 120;
constexpr COLORREF kFace = RGB(230, 230, 230);
constexpr int kGrabCursorId = 164;

std::string Skin(const char* name)
{
    // The name is appended directly to the theme path.
    return CSetting::GetInstance()->GetThemePath() + name;
}

} // namespace

// Example: client (0,0,1000,600), no map, no curve, picker shown: video 870 wide, band
// (875,5,995,595), picker (895,8,987,592), button (876,296,885,304). With the map, video is 60% of
// 990, so 594 wide whether the picker shows or not.
CDlgPanelVideo::Layout CDlgPanelVideo::LayoutFor(const mfcx::Rect& client, const Options& options)
{
    const int left = client.left + kMargin;
    const int top = client.top + kMargin;
    const int right = client.right - kMargin;
    const int bottom = client.bottom - kMargin;
    // The curves take 30% of the inner height, and their rectangle starts 4 pixels below the video
    // row.
    const int curve = options.showCurve ? static_cast<int>((bottom - top) * 0.3) : 0;
    const int picker = options.hidePicker ? 0 : kPickerWidth;
    int video = right - left;
    if (options.showMap) {
        video = static_cast<int>((right - left) * 0.6);
    } else if (options.showPicker) {
        video = right - picker - left;
    }
    const int above = bottom - curve; // the bottom of the video row
    Layout layout;
    layout.curve = mfcx::Rect(left, bottom - curve + 4, right, bottom);
    layout.pickerBand = mfcx::Rect(left + video, top, left + video + picker, above);
    layout.picker = mfcx::Rect(left + video + 20, top + 3, left + video + picker - 8, above - 3);
    layout.video = mfcx::Rect(left, top, left + video, above);
    // Beside a shown picker the map starts after the band; otherwise it starts 7 pixels past the
    // video, plus 5 in both cases. Without the map this rectangle may be inverted, but the map
    // frame is then hidden.
    const int mapLeft = options.showPicker ? left + video + picker : left + video + 7;
    layout.map = mfcx::Rect(mapLeft + 5, top, right, above);
    const int buttonTop = (layout.pickerBand.top + layout.pickerBand.bottom) / 2 - 4;
    layout.pickerButton =
        mfcx::Rect(layout.pickerBand.left + 1, buttonTop, layout.pickerBand.left + 10, buttonTop + 8);
    return layout;
}

CDlgPanelVideo::Options CDlgPanelVideo::CurrentOptions() const
{
    CSetting* setting = CSetting::GetInstance();
    // The settings are read on every call; only the picker flag is the panel's own, and
    // SetShowPicker saves it back.
    return {setting->GetShowMap() != 0, setting->GetShowCurve() != 0, setting->GetHidePicker() != 0, m_showPicker};
}

CDlgPanelVideo::CDlgPanelVideo(QWidget* parent)
    : mfcx::Dialog(parent), m_showPicker(CSetting::GetInstance()->GetShowPicker() != 0)
{
}

CDlgPanelVideo::~CDlgPanelVideo()
{
    DropLists();
}

void CDlgPanelVideo::DropLists()
{
    // Called from SetSession, OnDestroy and the destructor; both pointers are nulled, so a
    // repeated call does nothing.
    if (m_list != nullptr) m_list->RemoveListener(m_listListener);
    m_list = nullptr;
    if (m_session != nullptr) m_session->RemoveListener(m_sessionListener);
    m_session = nullptr;
}

void CDlgPanelVideo::SetSession(CSearchSession* session)
{
    DropLists();
    if (session == nullptr) return;
    m_session = session;
    m_video.SetGroupList(&session->Shown());
    m_video.SetDayGroups(&session->DayGroups());
    // DropLists has already nulled m_list, so SetFileList only adds the new listener.
    SetFileList(&session->Shown());
    m_sessionListener = session->AddListener([this](CSearchSession::Change change) {
        // What was queued of another folder goes with it.
        if (change == CSearchSession::Change::Replaced) m_video.ForgetFolder();
        ShowFindings();
    });
    ShowFindings();
}

void CDlgPanelVideo::ShowFindings()
{
    // This dereferences m_session; callers check it or hold it as their own session.
    const CSearchSession& session = *m_session;
    m_video.SetPluginName(session.PluginName());
    m_curve.GetIOCurve().SetIONames(&session.IONames());
    m_curve.GetCurveTemplate().SetEventList(session.Events());
}

void CDlgPanelVideo::SetFileList(CRecGroupList* list)
{
    if (m_list != nullptr) m_list->RemoveListener(m_listListener);
    m_list = list;
    if (m_list == nullptr) return;
    m_listListener = m_list->AddListener([this](CRecGroupList::Change change, int) {
        // A new list: nothing of the groups of the one before stays in the
        // curves (the view forgets its group itself); what the search found
        // (the I/O names, the events) stays.
        if (change == CRecGroupList::Change::Reset) {
            m_curve.ClearRecording();
            // Guarded because a list can be set without a session.
            if (m_session != nullptr) ShowFindings();
        }
        // Every change, Updated included, refills the picker from the list; an empty list empties
        // it.
        if (m_list->Count() > 0) {
            LoadPicker();
        } else {
            ClearPicker();
        }
    });
}

bool CDlgPanelVideo::OnInitDialog()
{
    m_video.Create(this, mfcx::Rect(), kVideoViewId);
    m_mapFrame.Create(this, mfcx::Rect(), kMapFrameId);
    m_curve.Create(this, mfcx::Rect(), kCurvePanelId);
    mfcx::WndCore* main = mfcx::WndCore::FromWidget(window());
    // When the panel is itself top-level there is no main window, so neither the picker notice nor
    // the popup owner is set.
    if (main == this) main = nullptr;
    // The picker's first visibility follows the saved picker flag.
    m_picker.Create(this, mfcx::Rect(), kPickerId, m_showPicker);
    m_picker.SetSliderCursor(kGrabCursorId);
    if (main != nullptr) m_picker.SetNotify(main->GetSafeHwnd(), WM_PLAY_GROUP);
    m_picker.SetVertical(1);
    // A click on the capture popup goes to the main window.
    if (m_capture.Create() && main != nullptr) m_capture.SetOwner(main->GetSafeHwnd());
    m_pickerButton.Create(this, mfcx::Rect(), kPickerButtonId);
    SetPickerButtonImages();
    // Until a search fills it the picker shows numbered empty pictures,
    // which play nothing.
    const std::string placeholder = Skin(SkinNames::kVideoBkSmallEx);
    // Index -1 marks these as groups that play nothing.
    for (int i = 1; i <= kPlaceholderItems; ++i) m_picker.AddItem({placeholder, QString::number(i), -1, 0, {}});
    m_picker.Reload();
    const Options options = CurrentOptions();
    m_curve.ShowWindow(options.showCurve);
    m_mapFrame.ShowWindow(options.showMap);
    // The hide-picker setting overrides the flag and hides the button too.
    if (options.hidePicker) {
        m_picker.ShowWindow(false);
        m_pickerButton.ShowWindow(false);
    }
    Relayout();
    return true;
}

void CDlgPanelVideo::OnDestroy()
{
    DropLists();
    // The capture popup is created without this panel as parent, so it is destroyed explicitly.
    m_capture.DestroyWindow();
    mfcx::Dialog::OnDestroy();
}

void CDlgPanelVideo::hideEvent(QHideEvent* event)
{
    mfcx::Dialog::hideEvent(event);
    // The popup is hidden together with the panel, but it is not shown again when the panel
    // returns.
    if (m_capture.IsCreated()) m_capture.ShowWindow(false);
}

void CDlgPanelVideo::ShowCapture(const std::string& picture)
{
    if (m_capture.IsCreated()) m_capture.ShowPicture(picture);
}

void CDlgPanelVideo::LoadPicker()
{
    if (m_list == nullptr || m_list->Count() == 0) return;
    // At most kMaxPickerItems groups are shown; the rest are not in the picker.
    const int count = std::min(m_list->Count(), kMaxPickerItems);
    m_picker.SetItemCount(count);
    for (int i = 0; i < count; ++i) {
        const _tagRecGroupItem& group = *m_list->At(i);
        const SYSTEMTIME& start = group.start;
        const QString caption = QString::asprintf("%02d:%02d:%02d", start.wHour, start.wMinute, start.wSecond);
        // A group found damaged or cut says so over its picture.
        m_picker.AddItem({std::string(group.previewPicture, strnlen(group.previewPicture, MAX_PATH)), caption, i, 0,
                          ReadMarks(m_list->IsDamaged(i), m_list->IsCut(i))});
    }
    // A page of pictures made fills the picker once per picture: it is
    // drawn once.
    if (!m_pickerLoadPosted)
        m_pickerLoadPosted = mfcx::PostMsg(GetSafeHwnd(), WM_PANEL_VIDEO_PICKER_LOADED) != 0;
}

void CDlgPanelVideo::ClearPicker()
{
    m_picker.GetPicker().RemoveAllItems();
    m_picker.Reload();
}

LRESULT CDlgPanelVideo::OnMessage(mfcx::Msg& msg)
{
    if (msg.message == WM_PANEL_VIDEO_PICKER_LOADED) {
        // The flag is cleared before the reload so the next load posts a new message.
        m_pickerLoadPosted = false;
        m_picker.Reload();
        Invalidate();
        return 0;
    }
    if (msg.message == WM_VIDEO_GROUP_CHOSEN) {
        // The picker selects the group the view plays.
        m_picker.SetCurSel(static_cast<int>(msg.wParam));
        return 0;
    }
    return mfcx::Dialog::OnMessage(msg);
}

void CDlgPanelVideo::SetPickerButtonImages()
{
    if (m_showPicker) {
        // The Left images are used while the picker shows, the Right ones while it is hidden.
        m_pickerButton.SetImages(Skin(SkinNames::kShowPickerLeft).c_str(), Skin(SkinNames::kShowPickerLeftSel).c_str());
    } else {
        m_pickerButton.SetImages(Skin(SkinNames::kShowPickerRight).c_str(),
                                 Skin(SkinNames::kShowPickerRightSel).c_str());
    }
}

void CDlgPanelVideo::SetFullScreen(bool on)
{
    m_video.SetFullScreen(on);
    const Options options = CurrentOptions();
    if (options.showMap) m_mapFrame.ShowWindow(!on);
    if (!options.hidePicker) {
        if (m_showPicker) m_picker.ShowWindow(!on);
        m_pickerButton.ShowWindow(!on);
    }
    if (options.showCurve) m_curve.ShowWindow(!on);
    if (on && m_capture.IsCreated()) m_capture.ShowWindow(false);
    // The flag is set before Relayout, which then gives the whole client area to the video.
    m_fullScreen = on;
    Relayout();
}

void CDlgPanelVideo::CheckLayout()
{
    const Options options = CurrentOptions();
    // A relayout is needed only when the panel is hidden or the map or curve visibility disagrees
    // with the current settings.
    if (IsWindowVisible() && m_mapFrame.IsWindowVisible() == options.showMap &&
        m_curve.IsWindowVisible() == options.showCurve)
        return;
    Relayout();
}

void CDlgPanelVideo::SetShowPicker(bool show)
{
    // Nothing happens when the state is unchanged or before creation, so the setting is saved only
    // for real toggles.
    if (show == m_showPicker || !IsCreated()) return;
    m_showPicker = show;
    CSetting::GetInstance()->SetShowPicker(show ? 1 : 0);
    SetPickerButtonImages();
    const Options options = CurrentOptions();
    m_picker.ShowWindow(show && !options.hidePicker);
    if (!options.showMap) {
        Relayout();
        return;
    }
    // The video keeps its width beside the map: only the map moves.
    const Layout layout = LayoutFor(GetClientRect(), options);
    m_mapFrame.MoveWindow(layout.map);
    MoveMap();
    // Only the band is repainted, because OnPaint draws it just when the picker shows.
    InvalidateRect(layout.pickerBand);
}

bool CDlgPanelVideo::OnCommand(UINT id, UINT code)
{
    if (id == kPickerButtonId) {
        SetShowPicker(!m_showPicker);
        return true;
    }
    return mfcx::Dialog::OnCommand(id, code);
}

void CDlgPanelVideo::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    Relayout();
}

void CDlgPanelVideo::Relayout()
{
    const mfcx::Rect client = GetClientRect();
    // Before OnInitDialog or with an empty client area there is nothing to place.
    if (!m_video.IsCreated() || client.IsEmpty()) return;
    if (m_fullScreen) {
        // The other parts were hidden by SetFullScreen, so only the video moves.
        m_video.MoveWindow(client);
        return;
    }
    const Options options = CurrentOptions();
    const Layout layout = LayoutFor(client, options);
    m_curve.ShowWindow(options.showCurve);
    if (options.showCurve) m_curve.MoveWindow(layout.curve);
    m_mapFrame.ShowWindow(options.showMap);
    // The picker is moved even when hidden, so it is already in place when it is shown again.
    m_picker.MoveWindow(layout.picker);
    m_video.MoveWindow(layout.video);
    m_mapFrame.MoveWindow(layout.map);
    m_pickerButton.MoveWindow(layout.pickerButton);
    MoveMap();
    Invalidate();
}

void CDlgPanelVideo::MoveMap()
{
    // The map belongs to the main window, so it is asked to follow the map frame; a parent of
    // another type leaves it in place.
    if (auto* main = dynamic_cast<CQuendralDlg*>(GetParentWnd())) main->GetMap().MoveWnd();
}

void CDlgPanelVideo::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    if (client.IsEmpty()) return;
    FillRectByColor(dc, client, kFace);
    DrawPanelCorners(dc, client);
    if (!m_fullScreen && !CurrentOptions().hidePicker) {
        // The band drawn here is the same rectangle that Relayout gives the picker.
        const mfcx::Rect band = LayoutFor(client, CurrentOptions()).pickerBand;
        if (m_showPicker) {
            FillRectByColor(dc, band, RGB(242, 242, 242));
            DrawRoundRectFrame(dc, band.left, band.top, band.right, band.bottom, 8, 8, RGB(127, 127, 127));
            DrawCornerMarks(dc, band.left, band.top, band.right, band.bottom, kFace, 1, 1, 1, 1);
        }
    }
    // Mirrors the file panel: tab 1, Video, is open, and tab 0 gets the bar-bottom row.
    DrawTabJoin(dc, client, TitleTabIn(*this, 1), TitleTabIn(*this, 0));
}
