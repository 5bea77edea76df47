/*
 * Runs one video pane. It paints the pane's rounded border through a paint cache, keeps the child
 * view placed by FitRect, and turns mouse input into zoom, pan, maximise and context-menu requests
 * to the owning video dialog and its player. The context menu is first built as plain data by
 * BuildMenu, from a PaneMenuState snapshot that MenuState reads from the settings and the owner.
 * It is then shown with QMenu, and the chosen id is sent with SendCommand; OnCommand routes ids to
 * settings, the player or the owner. Zoom state is m_zoomStep and m_panning: panning starts only
 * on a press while zoomed in, and ends on a left release or when the pane is hidden. Delete and
 * copy ids carry a file slot, split over two ranges.
 */
#include "WndVideo.h"

#include "AVPlayer.h"
#include "DlgVideo.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "QuendralDlg.h"
#include "RecGroupItem.h"
#include "Setting.h"
#include "WindowMessages.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// There are nine entries, one for each step 0..kMaxZoomStep. ZoomFactor clamps the step before
// indexing, so the index never leaves the array.
constexpr std::array<int, CWndVideo::kMaxZoomStep + 1> kZoomFactors = {100, 120, 140, 170, 200, 240, 290, 340, 400};

constexpr UINT kFirstDelete = 32789;  // slots 0..7
constexpr UINT kFirstCopy = 32800;    // slots 0..7
constexpr UINT kUpperDelete = 32880;  // slots 8..15
constexpr UINT kUpperCopy = 32890;    // slots 8..15
// Each command has two eight-wide ranges: slots below kLowerSlots count from the first base, and
// the rest count from the upper base.
constexpr int kLowerSlots = 8;

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// The file name of a channel path: after the last '\', else after the last
// '/'; empty without either.
QString FileNameOf(const char* path)
{
    // strnlen stops the read at MAX_PATH characters even if the buffer has no terminator within
    // that length.
    const std::string text(path, strnlen(path, MAX_PATH));
    size_t cut = text.find_last_of('\\');
    // The last backslash is tried first; the last slash is used only when the path has no
    // backslash. Example: "D:\rec\ch1.avi" gives "ch1.avi".
    if (cut == std::string::npos) cut = text.find_last_of('/');
    // A bare name without any separator gives an empty string, and BuildMenu then leaves out the
    // delete and copy items.
    if (cut == std::string::npos) return {};
    return QString::fromUtf8(text.substr(cut + 1).c_str());
}

} // namespace

UINT CWndVideo::DeleteCommand(int slot)
{
    // Example: slot 3 gives 32792, and slot 10 gives 32880 + 2 = 32882.
    return slot < kLowerSlots ? kFirstDelete + slot : kUpperDelete + (slot - kLowerSlots);
}

UINT CWndVideo::CopyCommand(int slot)
{
    return slot < kLowerSlots ? kFirstCopy + slot : kUpperCopy + (slot - kLowerSlots);
}

int CWndVideo::DeleteSlot(UINT command)
{
    // Reverses DeleteCommand, so 32882 gives 10. An id outside both ranges gives -1, which makes
    // OnCommand move on to the next check.
    if (command >= kFirstDelete && command < kFirstDelete + kLowerSlots) return command - kFirstDelete;
    if (command >= kUpperDelete && command < kUpperDelete + kLowerSlots) return command - kUpperDelete + kLowerSlots;
    return -1;
}

int CWndVideo::CopySlot(UINT command)
{
    // Example: 32893 gives 3 + 8 = 11, and 32803 gives 3.
    if (command >= kFirstCopy && command < kFirstCopy + kLowerSlots) return command - kFirstCopy;
    if (command >= kUpperCopy && command < kUpperCopy + kLowerSlots) return command - kUpperCopy + kLowerSlots;
    return -1;
}

CWndVideo::CWndVideo(QWidget* parent) : mfcx::Wnd(parent)
{
    // The face fills the whole pane: the view behind it is never repainted
    // for it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CWndVideo::ZoomFactor(int step)
{
    // Out-of-range steps are clamped: -1 gives 100 and 12 gives 400.
    return kZoomFactors[std::clamp(step, 0, kMaxZoomStep)];
}

int CWndVideo::OnCreate()
{
    // The view is created with an empty rectangle; FitVideo in OnSize places it.
    return m_view.Create(this, mfcx::Rect(), kViewId) ? 0 : -1;
}

void CWndVideo::OnSize(int width, int height)
{
    mfcx::Wnd::OnSize(width, height);
    // After every size change the view is refitted and the rounded region with 5-pixel corners is
    // applied again.
    FitVideo();
    SetWindowRoundRgn(this, 5, 5);
}

void CWndVideo::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    // The cache is keyed by size and by 1 or 0 for the selected state. The face is an outer fill,
    // a fill inset by one pixel, then a hollow round rectangle drawn with a red pen when selected
    // and grey otherwise.
    m_face.Paint(dc, client.GetSize(), m_selected ? 1 : 0, [&](mfcx::DC& mem) {
        mem.FillSolidRect(client, RGB(242, 245, 249));
        mem.FillSolidRect(client.Deflate(1, 1), RGB(244, 244, 244));
        mem.SelectPen(mfcx::Pen{m_selected ? RGB(255, 0, 50) : RGB(194, 194, 194), 1, mfcx::PenStyle::Solid});
        mem.SelectBrush(mfcx::Brush::Hollow());
        mem.RoundRect(mfcx::Rect(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1), 5, 5);
    });
}

void CWndVideo::SetSelected(bool selected)
{
    m_selected = selected;
    Invalidate();
}

void CWndVideo::SetPictureSize(int width, int height)
{
    m_pictureWidth = width;
    // Only stores the size; the view is not moved until FitVideo runs again.
    m_pictureHeight = height;
}

std::optional<mfcx::Rect> CWndVideo::FitRect(const mfcx::Rect& client, int filmMode, int pictureWidth,
                                             int pictureHeight, int coreWidth, int coreHeight, const int offsets[4])
{
    mfcx::Rect r = client.Deflate(1, 1);
    // A core size of zero skips the offsets, so the divisions never divide by zero. Example: an
    // inset width of 200, coreWidth 400 and offsets[0] 20 move left out by 20 * 200 / 400 = 10;
    // right then uses the new width of 210.
    if (coreWidth != 0 && coreHeight != 0) {
        // Each step uses the edges already moved.
        r.left -= offsets[0] * (r.right - r.left) / coreWidth;
        r.right += offsets[1] * (r.right - r.left) / coreWidth;
        r.top -= offsets[2] * (r.bottom - r.top) / coreHeight;
        r.bottom += offsets[3] * (r.bottom - r.top) / coreHeight;
    }
    // Mode 1 returns R even when it is empty; only the other modes reject an empty R.
    if (filmMode == 1) return r;
    if (r.IsEmpty()) return std::nullopt;
    // Every mode other than 0 and 1 goes to AspectRect with its mode number.
    if (filmMode != 0) return AspectRect(r.left, r.top, r.right, r.bottom, filmMode);
    // Without a known picture size there is no ratio to keep: the picture
    // fills the rectangle.
    return FitPicture(r, pictureWidth, pictureHeight);
}

void CWndVideo::FitVideo()
{
    // There is nothing to place before OnCreate has made the view.
    if (!m_view.IsCreated()) return;
    int coreWidth = 0;
    int coreHeight = 0;
    // Without an owner the core size stays 0 x 0, so FitRect skips the offsets.
    if (m_owner != nullptr) m_owner->GetPlayer().GetVideoSize(m_channel, &coreWidth, &coreHeight);
    CSetting* setting = CSetting::GetInstance();
    const int offsets[4] = {setting->GetWndOffset(0), setting->GetWndOffset(1), setting->GetWndOffset(2),
                            setting->GetWndOffset(3)};
    const std::optional<mfcx::Rect> place = FitRect(GetClientRect(), setting->m_filmMode, m_pictureWidth,
                                                    m_pictureHeight, coreWidth, coreHeight, offsets);
    // An empty result leaves the view where it was.
    if (place) m_view.MoveWindow(*place);
}

void CWndVideo::SetZoomLevel(int step)
{
    step = std::clamp(step, 0, kMaxZoomStep);
    // An unchanged step sends nothing. The step is stored even while no group is open; in that
    // case the core hears of it only on a later change.
    if (step == m_zoomStep) return;
    m_zoomStep = step;
    if (m_owner != nullptr && m_owner->IsOpen())
        m_owner->GetPlayer().SetZoom(m_channel, 500, 500, ZoomFactor(step));
}

void CWndVideo::ResetZoom()
{
    // Unlike SetZoomLevel and EndPanning, this sends nothing to the player.
    m_zoomStep = 0;
    m_panning = false;
    Invalidate();
}

mfcx::Point CWndVideo::PerMille(mfcx::Point point) const
{
    const mfcx::Rect client = GetClientRect();
    if (client.IsEmpty()) return {};
    // Example: x = 150 in a 300-pixel-wide pane gives 500. An empty client gives (0, 0) and avoids
    // dividing by zero.
    return {point.x * 1000 / client.Width(), point.y * 1000 / client.Height()};
}

QCursor CWndVideo::MouseModeCursor(int mode)
{
    if (mode != 1 && mode != 2) return QCursor(Qt::ArrowCursor);
    // A lens with a handle; its hot spot is the lens's centre.
    constexpr int kSide = 32;
    QPixmap picture(kSide, kSide);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(12.5, 12.5);
    // Every shape is drawn twice, first with a wide white stroke and then with a narrower black
    // stroke on top. Both modes draw the horizontal bar; only mode 1 adds the vertical one that
    // makes the plus.
    for (const auto& [colour, width] : {std::pair{Qt::white, 5.0}, std::pair{Qt::black, 2.5}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(19.5, 19.5), QPointF(29, 29));
        painter.drawEllipse(centre, 9, 9);
        painter.drawLine(QPointF(8, 12.5), QPointF(17, 12.5));
        if (mode == 1) painter.drawLine(QPointF(12.5, 8), QPointF(12.5, 17));
    }
    painter.end();
    return QCursor(picture, 12, 12);
}

void CWndVideo::LeftPress(mfcx::Point point)
{
    if (m_owner == nullptr) return;
    // Every press first makes this pane's channel the active one, before the mouse mode is read.
    m_owner->SetActiveWnd(m_channel);
    const int mode = m_owner->GetMouseMode();
    if (mode == 1 || mode == 2) {
        // The zoom modes zoom the pane where panning would start.
        m_owner->UpdateCursor();
        // Mode 1 steps in and mode 2 steps out. SetZoomLevel clamps, so further clicks at step 0
        // or 8 change nothing.
        SetZoomLevel(m_zoomStep + (mode == 1 ? 1 : -1));
        return;
    }
    // At step 0 there is nothing to pan, and a press only activates the pane. The start point goes
    // to the player in per mille of the pane with a flag of 1; EndPanning later sends 0 with a
    // zero point.
    if (m_zoomStep > 0) {
        m_panning = true;
        const mfcx::Point at = PerMille(point);
        m_owner->GetPlayer().SetOffsetStart(m_channel, 1, at.x, at.y);
    }
}

void CWndVideo::MouseMove(mfcx::Point point)
{
    if (m_owner == nullptr) return;
    // The cursor is updated on every move. The point is sent as the drag end only while panning.
    m_owner->UpdateCursor();
    if (!m_panning) return;
    const mfcx::Point at = PerMille(point);
    m_owner->GetPlayer().SetOffsetEnd(m_channel, at.x, at.y);
}

void CWndVideo::EndPanning()
{
    // The release and the hide both call this, and the player gets the reset only once per drag.
    if (!m_panning) return;
    m_panning = false;
    if (m_owner != nullptr) m_owner->GetPlayer().SetOffsetStart(m_channel, 0, 0, 0);
}

void CWndVideo::DoubleClick()
{
    if (m_owner != nullptr) m_owner->ToggleMaximizeWnd(m_channel);
}

void CWndVideo::OnLButtonDown(UINT flags, mfcx::Point point)
{
    LeftPress(point);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndVideo::OnLButtonUp(UINT flags, mfcx::Point point)
{
    // A release anywhere on the pane ends panning: the picture never pans
    // with no button held.
    EndPanning();
    mfcx::Wnd::OnLButtonUp(flags, point);
}

void CWndVideo::OnLButtonDblClk(UINT, mfcx::Point)
{
    // Not passed on: the widget's default would take it for one more press.
    DoubleClick();
}

void CWndVideo::OnRButtonDown(UINT flags, mfcx::Point point)
{
    // A right press goes through LeftPress too, so the pane is activated and the press's zoom or
    // pan handling runs before the menu opens. QMenu::exec is modal, so the base handler runs only
    // after the menu closes.
    LeftPress(point);
    ContextMenu(point);
    mfcx::Wnd::OnRButtonDown(flags, point);
}

void CWndVideo::OnMouseMove(UINT flags, mfcx::Point point)
{
    MouseMove(point);
    mfcx::Wnd::OnMouseMove(flags, point);
}

void CWndVideo::hideEvent(QHideEvent* event)
{
    mfcx::Wnd::hideEvent(event);
    // Ends any drag so that none is left running while the pane is hidden.
    EndPanning();
}

std::vector<PaneMenuItem> CWndVideo::BuildMenu(const PaneMenuState& state)
{
    std::vector<PaneMenuItem> items;
    // add appends a captioned item. separator appends an all-default item whose id of 0
    // ContextMenu turns into a separator.
    auto add = [&items](UINT id, LangId text, bool checked = false) { items.push_back({id, Text(text), checked}); };
    auto separator = [&items] { items.push_back({}); };
    // Frame stepping and play direction appear only while a group is open. Forward, free forward
    // and backward are checked for frameMode 0, 2 and 1.
    if (state.open) {
        add(kStepFrame, LangId::StepFrame);
        add(kStepNextKeyFrame, LangId::StepNextKeyFrame);
        add(kStepBackKeyFrame, LangId::StepBackKeyFrame);
        separator();
        add(kForward, LangId::PlayForward, state.frameMode == 0);
        add(kForwardFree, LangId::PlayForwardFree, state.frameMode == 2);
        add(kBackward, LangId::PlayBackward, state.frameMode == 1);
        separator();
    }
    // The checked split item is the one whose position 1..4 equals wndNum.
    add(kSplit1, LangId::OnePane, state.wndNum == 1);
    add(kSplit4, LangId::FourPanes, state.wndNum == 2);
    add(kSplit9, LangId::NinePanes, state.wndNum == 3);
    add(kSplit16, LangId::SixteenPanes, state.wndNum == 4);
    separator();
    // The items fill, ratio, 16:9 and 4:3 are checked for filmMode 1, 0, 2 and 3, the same values
    // that OnCommand sets for their ids.
    add(kFilmFill, LangId::FillPane, state.filmMode == 1);
    add(kFilmRatio, LangId::OriginalRatio, state.filmMode == 0);
    add(kFilm16To9, LangId::Ratio16To9, state.filmMode == 2);
    add(kFilm4To3, LangId::Ratio4To3, state.filmMode == 3);
    // The mirror items need an open group and hardware decoding off.
    if (state.open && !state.dxva2) {
        separator();
        add(kMirror, LangId::MirrorChannel, state.mirrored);
        add(kMirrorAll, LangId::MirrorAllChannels, state.allMirrored);
    }
    separator();
    if (state.showParamSetting) add(kParamSetting, LangId::SettingsMenu);
    // In full screen, the control-bar toggle replaces the map and curve toggles, and the
    // full-screen item reads as exit.
    if (state.fullScreen) {
        add(kFullScreen, LangId::ExitFullScreen);
        separator();
        add(kShowBar, LangId::ShowControlBarMenu, state.showBar);
    } else {
        add(kFullScreen, LangId::FullScreen);
        separator();
        add(kShowMap, LangId::ShowMapMenu, state.showMap);
        add(kShowCurve, LangId::ShowCurvesMenu, state.showCurve);
    }
    const int slot = state.activeIndex;
    // The active index must lie inside the group's file count. The channel is shown one-based, so
    // channel 2 with file a.avi reads as the channel word, then "3:a.avi".
    if (state.open && state.group != nullptr && slot >= 0 && slot < state.group->count) {
        const QString name = FileNameOf(state.group->path[slot]);
        if (!name.isEmpty()) {
            const QString channel = QString("%1%2:%3")
                                        .arg(Text(LangId::ChannelWord))
                                        .arg(state.group->channel[slot] + 1)
                                        .arg(name);
            separator();
            // The slot is encoded in the id so that OnCommand can recover it with DeleteSlot and
            // CopySlot.
            items.push_back({DeleteCommand(slot), Text(LangId::Delete) + " " + channel, false});
            separator();
            items.push_back({CopyCommand(slot), Text(LangId::Copy) + " " + channel, false});
        }
    }
    return items;
}

PaneMenuState CWndVideo::MenuState() const
{
    CSetting* setting = CSetting::GetInstance();
    PaneMenuState state;
    state.wndNum = setting->m_wndNum;
    state.filmMode = setting->m_filmMode;
    state.dxva2 = setting->GetDxva2() != 0;
    state.showParamSetting = setting->GetShowMenuParamSetting() != 0;
    state.showBar = setting->GetShowBar() != 0;
    state.showMap = setting->GetShowMap() != 0;
    state.showCurve = setting->GetShowCurve() != 0;
    // Without an owner only the settings part is filled: open stays false, so no playback, mirror
    // or file items appear.
    if (m_owner == nullptr) return state;
    state.open = m_owner->IsOpen();
    state.frameMode = m_owner->GetPlayer().GetFrameMode();
    state.mirrored = m_owner->IsMirrored(m_channel);
    state.allMirrored = m_owner->AreAllMirrored();
    state.fullScreen = m_owner->IsFullScreen();
    state.activeIndex = m_owner->GetActiveIndex();
    state.group = m_owner->GetCurrentGroup();
    return state;
}

void CWndVideo::ContextMenu(mfcx::Point)
{
    QMenu menu(this);
    for (const PaneMenuItem& item : BuildMenu(MenuState())) {
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.text);
        action->setData(item.id);
        // Only checked items are made checkable, so unchecked ones show no check box.
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    // The id travels in the action's data. A dismissed menu returns null and sends nothing. The
    // menu opens at the cursor, not at the point passed in.
    if (QAction* chosen = menu.exec(QCursor::pos())) SendCommand(chosen->data().toUInt());
}

bool CWndVideo::OnCommand(UINT id, UINT code)
{
    CSetting* setting = CSetting::GetInstance();
    // Flips a 0/1 setting through its getter and setter and, when the main window is set, tells it
    // that the settings changed.
    auto toggleSetting = [&](int (CSetting::*get)(), void (CSetting::*set)(int)) {
        (setting->*set)((setting->*get)() == 0 ? 1 : 0);
        if (m_mainWnd != nullptr) m_mainWnd->SendMsg(WM_SETTINGS_CHANGED, 0, 0);
    };
    auto filmMode = [&](int mode) {
        setting->SetFilmMode(mode);
        // A film mode change refits every pane through the owner, not only this one.
        if (m_owner != nullptr) m_owner->RefitAllWnds();
    };
    auto step = [&](CDlgVideo::FrameStep kind) {
        if (m_owner != nullptr) m_owner->StepFrame(kind);
    };
    auto frameMode = [&](int mode) {
        // The frame mode is sent to the player only while a group is open.
        if (m_owner != nullptr && m_owner->IsOpen()) m_owner->GetPlayer().SetFrameMode(mode);
    };
    // The first switch covers commands that need no owner; their helpers check for one themselves.
    // The remaining commands need an owner; without one they go to the base class.
    switch (id) {
    case kShowMap:
        toggleSetting(&CSetting::GetShowMap, &CSetting::SetShowMap);
        return true;
    case kShowCurve:
        toggleSetting(&CSetting::GetShowCurve, &CSetting::SetShowCurve);
        return true;
    case kShowBar:
        toggleSetting(&CSetting::GetShowBar, &CSetting::SetShowBar);
        return true;
    case kFilmFill:
        filmMode(1);
        return true;
    case kFilmRatio:
        filmMode(0);
        return true;
    case kFilm16To9:
        filmMode(2);
        return true;
    case kFilm4To3:
        filmMode(3);
        return true;
    case kStepFrame:
        step(CDlgVideo::FrameStep::Next);
        return true;
    case kStepNextKeyFrame:
        step(CDlgVideo::FrameStep::NextKey);
        return true;
    case kStepBackKeyFrame:
        step(CDlgVideo::FrameStep::BackKey);
        return true;
    case kForward:
        frameMode(0);
        return true;
    case kForwardFree:
        frameMode(2);
        return true;
    case kBackward:
        frameMode(1);
        return true;
    default:
        break;
    }
    if (m_owner == nullptr) return mfcx::Wnd::OnCommand(id, code);
    switch (id) {
    case kSplit1:
        m_owner->SetSplit1();
        return true;
    case kSplit4:
        m_owner->SetSplit4();
        return true;
    case kSplit9:
        m_owner->SetSplit9();
        return true;
    case kSplit16:
        m_owner->SetSplit16();
        return true;
    case kMirror:
        // The mirror toggles run only when the main window is set, and the command counts as
        // handled either way.
        if (m_mainWnd != nullptr) m_owner->ToggleMirror(m_channel);
        return true;
    case kMirrorAll:
        if (m_mainWnd != nullptr) m_owner->ToggleMirrorAll();
        return true;
    case kFullScreen:
        m_owner->ToggleFullScreen();
        return true;
    case kParamSetting:
        m_owner->ShowConfigDialog();
        return true;
    default:
        break;
    }
    // Delete and copy ids are decoded last, after every fixed id has been tried.
    if (const int slot = DeleteSlot(id); slot >= 0) {
        m_owner->RequestDelete(slot);
        return true;
    }
    if (const int slot = CopySlot(id); slot >= 0) {
        m_owner->RequestCopy(slot);
        return true;
    }
    return mfcx::Wnd::OnCommand(id, code);
}
