/*
 * The playback control bar has a button row with a "more" menu for buttons that do not fit,
 * position and volume bars, and a text line with rate, range, clock and play time. It also shows
 * clip and cut marks over the bar and an optional go-to-time input. OnInitDialog creates the
 * children and must run before Layout, which places them by the client size. The view (m_view)
 * supplies rate, clip marks and open state, while SetFileInfo and UpdateTime feed the texts.
 * Button, rate-menu and more-menu commands pass through OnCommand to m_commandWnd as
 * WM_PLAY_CONTROL.
 */
#include "DlgCtrlBar.h"

#include "AVPlayer.h"
#include "ControlId.h"
#include "DlgVideo.h"
#include "GdiHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MemDC.h"
#include "MsgBox.h"
#include "Setting.h"
#include "SkinNames.h"
#include "TimeEdit.h"
#include "TimeHelpers.h"
#include "WindowMessages.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace {

// Buttons are 30-pixel squares 2 pixels apart, and separators are 3 pixels wide.
constexpr int kButtonSide = 30;
constexpr int kButtonGap = 2;
constexpr int kSeparatorWidth = 3;
// Clip marks are 7-pixel squares 25 pixels below the client top.
constexpr int kMarkTop = 25;
constexpr int kMarkSide = 7;
// A cut's mark: a triangle pointing down at the position bar, in the gap
// between the text line and the bar.
constexpr int kCutMarkHalf = 3;
// With kCutMarkHalf, a cut mark is 7 pixels wide over 4 rows.
constexpr int kCutMarkHeight = 4;
constexpr COLORREF kCutMarkColour = RGB(240, 140, 0);
// When the alarm-type setting is off, this entry is left out of the row and out of the more menu.
constexpr int kReportIndex = 9; // in kRowIds
constexpr UINT kPlayId = 1115;
constexpr UINT kZoomInId = 1192;
constexpr UINT kZoomOutId = 1193;
constexpr int kSecondsPerDay = 86400;

struct ButtonSkin
{
    UINT id;
    const char* normal;
    const char* hot;
    LangId tip;
};

// The pictures and tool tips of the buttons whose look does not change
// (play and sound follow their state; the hidden ones have no tip).
constexpr ButtonSkin kSkins[] = {
    {1116, SkinNames::kCtrlStop, SkinNames::kCtrlStopSel, LangId::Stop},
    {1145, SkinNames::kCtrlSlow, SkinNames::kCtrlSlowSel, LangId::Slower},
    {1144, SkinNames::kCtrlFast, SkinNames::kCtrlFastSel, LangId::Faster},
    {1149, SkinNames::kCtrlPriorSection, SkinNames::kCtrlPriorSectionSel, LangId::PreviousGroup},
    {1148, SkinNames::kCtrlNextSection, SkinNames::kCtrlNextSectionSel, LangId::NextGroup},
    {1119, SkinNames::kCtrlCapture, SkinNames::kCtrlCaptureSel, LangId::Capture},
    {1118, SkinNames::kCtrlAvi, SkinNames::kCtrlAviSel, LangId::ClipAndConvert},
    {1126, SkinNames::kCtrlGps, SkinNames::kCtrlGpsSel, LangId::GpsExportTitle},
    {1120, SkinNames::kCtrlReport, SkinNames::kCtrlReportSel, LangId::PictureReport},
    {1122, SkinNames::kCtrlWnd1, SkinNames::kCtrlWnd1Sel, LangId::OnePane},
    {1123, SkinNames::kCtrlWnd4, SkinNames::kCtrlWnd4Sel, LangId::FourPanes},
    {1124, SkinNames::kCtrlWnd9, SkinNames::kCtrlWnd9Sel, LangId::NinePanes},
    {1127, SkinNames::kCtrlWnd16, SkinNames::kCtrlWnd16Sel, LangId::SixteenPanes},
    {1117, SkinNames::kCtrlFullscreen, SkinNames::kCtrlFullscreenSel, LangId::FullScreen},
    {kZoomInId, SkinNames::kCtrlMagnify, SkinNames::kCtrlMagnifySel, LangId::ZoomIn},
    {kZoomOutId, SkinNames::kCtrlShrink, SkinNames::kCtrlShrinkSel, LangId::ZoomOut},
    {1194, SkinNames::kCtrlAviTime, SkinNames::kCtrlAviTimeSel, LangId::ClipMark},
};

struct HiddenSkin
{
    UINT id;
    const char* normal;
    const char* hot;
};

// Created after the row and sound buttons and never placed by Layout, so they stay hidden.
constexpr HiddenSkin kHiddenSkins[] = {
    {1150, SkinNames::kCtrlStartRecord, SkinNames::kCtrlStartRecordSel},
    {1151, SkinNames::kCtrlStopRecord, SkinNames::kCtrlStopRecordSel},
    {1147, SkinNames::kCtrlPriorFrame, SkinNames::kCtrlPriorFrameSel},
    {1146, SkinNames::kCtrlNextFrame, SkinNames::kCtrlNextFrameSel},
};

// Pictures come from the current theme's folder.
std::string Skin(const char* name)
{
    return CSetting::GetInstance()->GetThemePath() + name;
}

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// Seconds from midnight of a time value made from wall-clock fields.
int SecondOfDay(int64_t time)
{
    // The double modulo keeps negative values in 0..86399: -3600 gives 82800 and 90000 gives 3600.
    return static_cast<int>(((time % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay);
}

} // namespace

CDlgCtrlBar::CDlgCtrlBar(QWidget* parent) : mfcx::Dialog(parent), m_position(this), m_volume(this)
{
    // Children are only parented here; OnInitDialog creates them.
    for (auto& button : m_buttons) button.setParent(this);
    m_more.setParent(this);
    // Until SetFileInfo replaces it, the range shows the current time running to the end of the
    // day.
    m_rangeText = FormatSystemTime(Time64ToSystemTime(QDateTime::currentSecsSinceEpoch(), 1)) + "--23:59:59";
}

CDlgCtrlBar::~CDlgCtrlBar() = default;

CCxTovinButton* CDlgCtrlBar::GetButton(UINT id)
{
    for (auto& button : m_buttons) {
        // Only created buttons match, so before OnInitDialog every lookup gives null.
        if (button.IsCreated() && button.GetDlgCtrlID() == id) return &button;
    }
    return nullptr;
}

bool CDlgCtrlBar::OnInitDialog()
{
    // One font serves the time input, the go button and the text line, and its metrics size the
    // rate's place.
    m_font = CreateUiFont(14, 400);
    size_t next = 0;
    // m_buttons fills in order: the row, then sound, then the hidden buttons. Its size must cover
    // all of them.
    for (UINT id : kRowIds) m_buttons[next++].Create(this, mfcx::Rect(), id);
    m_buttons[next++].Create(this, mfcx::Rect(), kSoundId);
    for (const ButtonSkin& skin : kSkins) {
        // The result is used unchecked, so every id in kSkins must be among the buttons just
        // created.
        CCxTovinButton* button = GetButton(skin.id);
        button->SetImages(Skin(skin.normal).c_str(), Skin(skin.hot).c_str());
        button->setToolTip(Text(skin.tip));
    }
    // The frame and record buttons stay hidden, parked in the corner.
    for (const HiddenSkin& skin : kHiddenSkins) {
        CCxTovinButton& button = m_buttons[next++];
        button.Create(this, mfcx::Rect(0, 0, 4, 4), skin.id, false);
        button.SetImages(Skin(skin.normal).c_str(), Skin(skin.hot).c_str());
    }
    m_more.Create(this, mfcx::Rect(), kMoreId, false);
    m_more.SetImages(Skin(SkinNames::kCtrlMore).c_str(), Skin(SkinNames::kCtrlMoreSel).c_str());
    m_more.setToolTip(Text(LangId::MoreButtons));
    // SetPlayButton also sets whether the go button is enabled.
    SetPlayButton(true);
    SetSoundButton(true);

    m_timeInput = new CTimeEdit(this);
    m_timeInput->setDisplayFormat("HH:mm:ss");
    // Pressing Enter in the input jumps just as the go button does.
    m_timeInput->SetEnterAction([this] { GoToTime(); });
    // The input is narrow: the time is typed, not spun.
    m_timeInput->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_timeInput->setFont(m_font);
    m_timeInput->setToolTip(Text(LangId::GoToTime));
    mfcx::SetControlId(m_timeInput, kTimeInputId);
    m_goToTime = new QPushButton("-->", this);
    m_goToTime->setFont(m_font);
    m_goToTime->setToolTip(Text(LangId::GoToTime));
    // Enabled only while a group is open, through SetPlayButton.
    m_goToTime->setEnabled(false);
    mfcx::SetControlId(m_goToTime, kGoToTimeId);
    connect(m_goToTime, &QPushButton::clicked, this, [this] { GoToTime(); });

    struct BarSkin
    {
        CStaticProgress& bar;
        UINT id;
        const char* background;
        const char* fill;
        const char* thumb;
    };
    for (const BarSkin& skin :
         {BarSkin{m_position, kPositionBarId, SkinNames::kCtrlProgress, SkinNames::kCtrlProgressSel,
                  SkinNames::kCtrlProgressThumb},
          BarSkin{m_volume, kVolumeBarId, SkinNames::kCtrlSliderSound, SkinNames::kCtrlSliderSoundSel,
                  SkinNames::kCtrlSliderSoundThumb}}) {
        skin.bar.Create(this, mfcx::Rect(), skin.id);
        skin.bar.SetBitmaps(Skin(skin.background).c_str(), Skin(skin.fill).c_str());
        skin.bar.SetExtraBitmap(Skin(skin.thumb).c_str());
        skin.bar.SetCursorId(164);
        // Both bars start with the range 0..100.
        skin.bar.SetRange(0, 100);
    }
    // The children exist now, so Layout can place them.
    Layout();
    return true;
}

void CDlgCtrlBar::OnDestroy()
{
    // The bars are destroyed before the base dialog's own teardown.
    m_position.DestroyWindow();
    m_volume.DestroyWindow();
    mfcx::Dialog::OnDestroy();
}

void CDlgCtrlBar::SetPlayButton(bool showPlay)
{
    CCxTovinButton* play = GetButton(kPlayId);
    if (play == nullptr) return;
    // true shows the play picture and tip; false shows pause.
    play->SetImages(Skin(showPlay ? SkinNames::kCtrlPlay : SkinNames::kCtrlPause).c_str(),
                    Skin(showPlay ? SkinNames::kCtrlPlaySel : SkinNames::kCtrlPauseSel).c_str());
    play->setToolTip(Text(showPlay ? LangId::Play : LangId::Pause));
    m_showsPlay = showPlay;
    // The go button follows GroupOpen each time the play picture changes.
    if (m_goToTime != nullptr) m_goToTime->setEnabled(GroupOpen());
}

void CDlgCtrlBar::SetSoundButton(bool on)
{
    CCxTovinButton* sound = GetButton(kSoundId);
    if (sound == nullptr) return;
    const std::string picture = Skin(on ? SkinNames::kCtrlSound : SkinNames::kCtrlSoundX);
    // The same picture is used for normal and hot, so the sound button shows no hover change.
    sound->SetImages(picture.c_str(), picture.c_str());
    sound->setToolTip(Text(LangId::Sound));
    m_showsSoundOn = on;
}

void CDlgCtrlBar::ShowMouseMode(int mode)
{
    CCxTovinButton* zoomIn = GetButton(kZoomInId);
    CCxTovinButton* zoomOut = GetButton(kZoomOutId);
    if (zoomIn == nullptr || zoomOut == nullptr) return;
    // Mode 1 lights zoom-in, mode 2 lights zoom-out, and any other value lights neither. The hot
    // picture is always the lit one.
    zoomIn->SetImages(Skin(mode == 1 ? SkinNames::kCtrlMagnifySel : SkinNames::kCtrlMagnify).c_str(),
                      Skin(SkinNames::kCtrlMagnifySel).c_str());
    zoomOut->SetImages(Skin(mode == 2 ? SkinNames::kCtrlShrinkSel : SkinNames::kCtrlShrink).c_str(),
                       Skin(SkinNames::kCtrlShrinkSel).c_str());
}

QString CDlgCtrlBar::RateText(int step)
{
    step = std::clamp(step, -6, 6);
    // Faster steps double: step 3 gives "8X", and step -3 gives "1/4X".
    if (step == 0) return "1X";
    // Slower steps play at 1/(1 - step) of normal speed; a minus sign would
    // read as playing backwards.
    return step > 0 ? QString("%1X").arg(1 << step) : QString("1/%1X").arg(1 - step);
}

void CDlgCtrlBar::ShowRate()
{
    // Without a view the rate reads "1X".
    m_rateText = RateText(m_view != nullptr ? m_view->GetPlayRate() : 0);
    InvalidateRect(m_rateRect);
}

void CDlgCtrlBar::SetFileInfo(const _tagRecFileInfo* info, int durationSeconds)
{
    if (info == nullptr) return;
    m_hasFile = true;
    // A negative duration counts as 0.
    m_duration = std::max(durationSeconds, 0);
    m_startTime = SystemTimeToTime64(info->start, 0);
    const SYSTEMTIME end = AddSecondsToSystemTime(info->start, m_duration);
    // The start is shown in full and the end as a time of day only: a start at 10:00:00 lasting 90
    // s ends "--10:01:30".
    m_rangeText = FormatSystemTime(info->start) +
                  QString::asprintf("--%02d:%02d:%02d", end.wHour, end.wMinute, end.wSecond);
    m_clockText = FormatSystemTime(info->start);
    // The input starts at the group's first second.
    ShowTimeInInput(0);
    Invalidate();
}

void CDlgCtrlBar::ClearFileInfo()
{
    m_hasFile = false;
    m_duration = 0;
    m_startTime = 0;
    m_rangeText.clear();
    m_clockText.clear();
    m_position.SetPos(0);
    // With m_hasFile false, this only resets the play time text; the clock was cleared above.
    UpdateTime(0);
    // The time of a group no longer shown is no place to go to.
    if (m_timeInput != nullptr) m_timeInput->setTime(QTime(0, 0));
    Invalidate();
}

void CDlgCtrlBar::UpdateTime(int ms, bool exact)
{
    ms = std::max(ms, 0);
    // Whole seconds: 61234 ms gives 61 s for the texts, and with exact the clock also gets ".234".
    const int seconds = ms / 1000;
    // The old texts are kept to compare against after the update.
    const QString playTime = m_playTimeText;
    const QString clock = m_clockText;
    m_playTimeText = FormatSeconds(static_cast<unsigned>(seconds)) + '/' + FormatSeconds(static_cast<unsigned>(m_duration));
    if (m_hasFile) {
        m_clockText = FormatSystemTime(Time64ToSystemTime(m_startTime + seconds, 0));
        if (exact) m_clockText += QString::asprintf(".%03d", ms % 1000);
        // The input follows playback unless it has focus.
        ShowTimeInInput(seconds);
    }
    // Told many times a second while playing: drawn when a text changes.
    if (m_playTimeText != playTime || m_clockText != clock)
        InvalidateRect(mfcx::Rect(0, m_textRect.top, GetClientRect().right, m_textRect.bottom));
}

void CDlgCtrlBar::ShowHoverTime(LPARAM position)
{
    const int width = m_position.GetClientRect().Width();
    if (!GroupOpen() || width <= 0) {
        m_position.SetTipText(QString());
        return;
    }
    int minimum = 0;
    int maximum = 0;
    m_position.GetRange(minimum, maximum);
    // The low 16 bits of lParam are read as a signed x, so a point left of the bar is negative and
    // clamps to 0.
    const int x = std::clamp(static_cast<int>(static_cast<int16_t>(position & 0xFFFF)), 0, width);
    // 64 bits: an hour's milliseconds times a wide bar overflow 32.
    const int64_t ms = static_cast<int64_t>(maximum) * x / width;
    // With maximum 3,600,000 on a 1000-pixel bar, x 250 gives 900,000 ms, so the tip is the time
    // 900 s after the start.
    QString tip = FormatSystemTime(Time64ToSystemTime(m_startTime + ms / 1000, 0));
    // At and past a cut (its mark's half width before it) the cut is told.
    const int64_t near = static_cast<int64_t>(maximum) * kCutMarkHalf / width;
    // With those numbers, near is 10,800 ms. Every cut at or before that point adds its line, not
    // only the nearest.
    for (const CutMark& cut : m_cutMarks)
        if (ms + near >= cut.ms) tip += '\n' + cut.text;
    m_position.SetTipText(tip);
}

mfcx::Rect CDlgCtrlBar::MarkRect(int seconds, int maximumMs, int barWidth)
{
    if (seconds == -1 || maximumMs <= 0) return {};
    // Seconds -1 means no mark. For example, 30 s of a 60,000 ms range on a 600-pixel bar gives
    // 30/60*600 + 7 = 307, a square from 307 to 314 across and 25 to 32 down.
    const int left = static_cast<int>(seconds / (maximumMs / 1000.0) * barWidth + 2.0 + 5.0);
    return mfcx::Rect(left, kMarkTop, left + kMarkSide, kMarkTop + kMarkSide);
}

void CDlgCtrlBar::ComputeMarks()
{
    int minimum = 0;
    int maximum = 0;
    m_position.GetRange(minimum, maximum);
    const int width = m_position.GetClientRect().Width();
    int start = -1;
    int end = -1;
    // Without a view both stay -1 and no pending mark is shown.
    if (m_view != nullptr) m_view->GetClipMarks(start, end);
    m_pendingStart = MarkRect(start, maximum, width);
    m_pendingEnd = MarkRect(end, maximum, width);
    // The queue's marks come from their own (ordered) times.
    for (ClipMark& mark : m_marks) {
        mark.startMark = MarkRect(mark.start, maximum, width);
        mark.endMark = MarkRect(mark.end, maximum, width);
    }
    m_cutRects.clear();
    for (const CutMark& cut : m_cutMarks) {
        // A cut sits at its share of the bar's range, clamped to the bar; an empty range puts it
        // at the right end. At the halfway point of a bar starting at 10 and 600 wide, x is 310
        // and the box is 307..314 across and 19..23 down, with the bar top at 24.
        const double ratio = maximum > minimum ? std::clamp((cut.ms - minimum) / double(maximum - minimum), 0.0, 1.0) : 1.0;
        const int x = m_barRect.left + static_cast<int>(ratio * m_barRect.Width());
        m_cutRects.emplace_back(x - kCutMarkHalf, m_barRect.top - kCutMarkHeight - 1, x + kCutMarkHalf + 1,
                                m_barRect.top - 1);
    }
}

void CDlgCtrlBar::SetCutMarks(std::vector<CutMark> marks)
{
    // Old and new places are both repainted, so a moved or removed cut leaves no trace.
    for (const mfcx::Rect& rect : m_cutRects) InvalidateRect(rect);
    m_cutMarks = std::move(marks);
    ComputeMarks();
    for (const mfcx::Rect& rect : m_cutRects) InvalidateRect(rect);
}

void CDlgCtrlBar::RefreshPendingMarks()
{
    // The old places are repainted before recomputing and the new ones after.
    InvalidateRect(m_pendingStart);
    InvalidateRect(m_pendingEnd);
    ComputeMarks();
    InvalidateRect(m_pendingStart);
    InvalidateRect(m_pendingEnd);
}

void CDlgCtrlBar::AddClipMark(int start, int end)
{
    // Start and end are ordered, so a pair given backwards still draws the start left of the end.
    m_marks.push_back(ClipMark{std::min(start, end), std::max(start, end), {}, {}});
    ComputeMarks();
    InvalidateRect(m_marks.back().startMark);
    InvalidateRect(m_marks.back().endMark);
}

void CDlgCtrlBar::ClearClipMarks()
{
    m_marks.clear();
    // The whole mark strip is repainted, but the pending marks themselves are not cleared.
    InvalidateRect(mfcx::Rect(0, kMarkTop, GetClientRect().right, kMarkTop + kMarkSide));
}

bool CDlgCtrlBar::ShowTimeInput() const
{
    return CSetting::GetInstance()->GetShowCtrlInputTime() != 0;
}

void CDlgCtrlBar::SyncTimeInput()
{
    // Laid out again only when the input's visibility disagrees with the setting. The top strip is
    // repainted because the rate and texts move.
    if (m_timeInput == nullptr || m_timeInput->isVisibleTo(this) == ShowTimeInput()) return;
    Layout();
    InvalidateRect(mfcx::Rect(0, 0, GetClientRect().right, 18));
}

CDlgCtrlBar::Row CDlgCtrlBar::LayoutRow(const mfcx::Rect& client, bool showReport)
{
    Row row{};
    // The row stands 35 pixels above the client bottom.
    const int top = client.bottom - 35;
    // Counts only shown buttons, so without the report button the second separator comes one
    // button earlier.
    const size_t separatorAfter = showReport ? 8 : 7; // among the shown buttons
    int x = 6;
    size_t shown = 0;
    for (size_t i = 0; i < kRowIds.size(); ++i) {
        if (i == kReportIndex && !showReport) continue;
        row.buttons[i] = mfcx::Rect(x, top, x + kButtonSide, top + kButtonSide);
        x += kButtonSide + kButtonGap;
        // Separators follow the sixth shown button and the eighth or ninth. Six buttons end at x
        // 198, the separator takes 198..201, and the next button starts at 203.
        if (shown == 5 || shown == separatorAfter) {
            row.separators[shown == 5 ? 0 : 1] = mfcx::Rect(x, top, x + kSeparatorWidth, top + kButtonSide);
            x += kSeparatorWidth + kButtonGap;
        }
        ++shown;
    }
    // A row wider than the bar gives its last buttons up to the "more"
    // button, which takes the place after the last one kept.
    const int limit = client.right - 6;
    // x minus the gap is the right edge of the last button or separator.
    if (x - kButtonGap <= limit) return row;
    // From the last placed button backwards, each is dropped and its place tried for the more
    // button. The first button's place is taken whatever the width.
    for (size_t i = kRowIds.size(); i-- > 0;) {
        if (row.buttons[i].IsEmpty()) continue;
        const int moreLeft = row.buttons[i].left;
        row.buttons[i] = {};
        if (moreLeft + kButtonSide <= limit || i == 0) {
            row.more = mfcx::Rect(moreLeft, top, moreLeft + kButtonSide, top + kButtonSide);
            break;
        }
    }
    // Separators at or right of the more button go with the buttons dropped.
    for (mfcx::Rect& separator : row.separators)
        if (!separator.IsEmpty() && separator.left >= row.more.left) separator = {};
    return row;
}

namespace {

constexpr int kTextGap = 8;

bool Apart(CDlgCtrlBar::TextSpan a, CDlgCtrlBar::TextSpan b)
{
    // Spans count as apart with at least kTextGap (8) pixels between them, in either order.
    return a.right + kTextGap <= b.left || b.right + kTextGap <= a.left;
}

} // namespace

CDlgCtrlBar::ShownTexts CDlgCtrlBar::FitTexts(TextSpan range, TextSpan clock, TextSpan playTime)
{
    // The clock yields only to the play time; the range yields to both.
    const bool clockShown = Apart(clock, playTime);
    const bool rangeShown = Apart(range, playTime) && (!clockShown || Apart(range, clock));
    return {rangeShown, clockShown};
}

CDlgCtrlBar::LineTexts CDlgCtrlBar::ChooseLineTexts(const QFontMetrics& metrics, const mfcx::Rect& line,
                                                    const mfcx::Rect& clockArea, const QString& range,
                                                    const QString& clock, const QString& playTime)
{
    // The date leads both texts ("2024-03-01 09:00:00--09:01:00").
    const QString rangeTimes = range.section(' ', -1);
    const QString rangeStart = rangeTimes.section("--", 0, 0);
    const QString clockTime = clock.section(' ', -1);
    // The clock, the time of the picture on screen, is the last to go: the
    // range goes before it, then the milliseconds a standing clock tells.
    const LineTexts forms[] = {{range, clock},          {range, clockTime},      {rangeTimes, clock},
                               {rangeTimes, clockTime}, {rangeStart, clockTime}, {QString(), clockTime},
                               {QString(), clockTime.section('.', 0, 0)}};
    // The play time is right-aligned at the line's end.
    const TextSpan play{line.right - metrics.horizontalAdvance(playTime), line.right};
    for (const LineTexts& form : forms) {
        // Centred where it can be, else just left of the play time.
        const int clockWidth = metrics.horizontalAdvance(form.clock);
        TextSpan clockSpan{(clockArea.left + clockArea.right - clockWidth) / 2, 0};
        clockSpan.right = clockSpan.left + clockWidth;
        if (!Apart(clockSpan, play)) clockSpan = {play.left - kTextGap - clockWidth, play.left - kTextGap};
        // A form whose clock cannot fit in the line is skipped for the next, shorter one.
        if (clockSpan.left < line.left) continue;
        const LineTexts placed{form.range, form.clock, clockSpan.left};
        // Without a range, the clock's fit alone decides.
        if (form.range.isEmpty()) return placed;
        const ShownTexts shown =
            FitTexts({line.left, line.left + metrics.horizontalAdvance(form.range)}, clockSpan, play);
        if (shown.range && shown.clock) return placed;
    }
    // When no form fits, only the play time is drawn.
    return {};
}

void CDlgCtrlBar::Layout()
{
    const mfcx::Rect client = GetClientRect();
    // Returns until OnInitDialog has created the bars, which is also after the time input and go
    // button exist, or while the client is empty.
    if (!m_position.IsCreated() || client.IsEmpty()) return;
    int b = 0;
    if (ShowTimeInput()) {
        // With s 20, the input is 80 pixels wide, the go button sits at 90, and the rate starts at
        // 124.
        const int s = ScaleByDpi(20);
        m_timeInput->setGeometry(5, 1, s + 60, 24);
        m_goToTime->setGeometry(s + 70, 3, 24, 20);
        m_timeInput->show();
        m_goToTime->show();
        b = s + 94;
    } else {
        m_timeInput->hide();
        m_goToTime->hide();
    }
    // The rate's place holds its widest text ("1/7X") and a gap before the
    // range text.
    const QFontMetrics metrics(m_font);
    int rateWidth = 30;
    for (int step = -CAVPlayer::kMaxRateStep; step <= CAVPlayer::kMaxRateStep; ++step)
        rateWidth = std::max(rateWidth, metrics.horizontalAdvance(RateText(step)) + 6);
    // The text line runs from after the rate to 124 pixels short of the client width, the same
    // right edge as the bar. The last 124 pixels hold sound and volume.
    m_textRect = mfcx::Rect(b + 10 + rateWidth, client.top + 4, client.Width() - 124, client.top + 18);
    m_rateRect = mfcx::Rect(b + 10, m_textRect.top, b + 10 + rateWidth, m_textRect.bottom);

    const int barWidth = client.Width() - 124;
    m_barRect = mfcx::Rect(client.left + 10, client.top + 24, client.left + 10 + barWidth, client.top + 31);
    m_position.MoveWindow(m_barRect);
    // Marks are recomputed because the bar's width may have changed.
    ComputeMarks();
    const int soundLeft = client.left + 10 + barWidth + 16;
    GetButton(kSoundId)->MoveWindow(mfcx::Rect(soundLeft, client.top + 20, soundLeft + 15, client.top + 34));
    m_volume.MoveWindow(mfcx::Rect(client.right - 77, client.top + 24, client.right - 16, client.top + 33));

    const bool showReport = CSetting::GetInstance()->GetShowAlarmType() != 0;
    const Row row = LayoutRow(client, showReport);
    m_leftOut.clear();
    for (size_t i = 0; i < kRowIds.size(); ++i) {
        CCxTovinButton* button = GetButton(kRowIds[i]);
        const bool placed = !row.buttons[i].IsEmpty();
        if (placed) button->MoveWindow(row.buttons[i]);
        button->ShowWindow(placed);
        // m_leftOut lists the buttons cut for width, which fill the more menu. The report button
        // hidden by the setting is not among them.
        if (!placed && (i != kReportIndex || showReport)) m_leftOut.push_back(kRowIds[i]);
    }
    m_more.ShowWindow(!row.more.IsEmpty());
    if (!row.more.IsEmpty()) m_more.MoveWindow(row.more);
    // Kept for painting.
    m_separators = row.separators;
}

void CDlgCtrlBar::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    Layout();
    // The whole bar is repainted because everything may have moved.
    Invalidate();
}

void CDlgCtrlBar::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    // Everything is drawn into a memory bitmap and copied to the screen in one BitBlt at the end.
    mfcx::MemDC mem(client.GetSize());
    mem.FillSolidRect(client, RGB(255, 255, 255));
    // Two 5-pixel end pictures with the middle picture between them.
    DrawBitmapFile(mem, Skin(SkinNames::kCtrlBkLeft).c_str(), mfcx::Rect(client.left, client.top, client.left + 5, client.bottom));
    DrawBitmapFile(mem, Skin(SkinNames::kCtrlBkRight).c_str(),
                   mfcx::Rect(client.right - 5, client.top, client.right, client.bottom));
    DrawBitmapFile(mem, Skin(SkinNames::kCtrlBkMid).c_str(),
                   mfcx::Rect(client.left + 5, client.top, client.right - 5, client.bottom));

    mem.SelectFont(m_font);
    mem.SetTextColor(kTextColour);
    mem.SetBkMode(mfcx::BkMode::Transparent);
    // Full screen is as wide as a maximised window.
    const bool maximised = window()->isMaximized() || window()->isFullScreen();
    mem.DrawText(m_playTimeText, m_textRect, mfcx::kTextRight | mfcx::kTextSingleLine | mfcx::kTextVCenter);
    QString range = m_rangeText;
    // In a normal window with the input shown, the range keeps only its start.
    if (ShowTimeInput() && !maximised) range = range.section("--", 0, 0);
    mfcx::Rect clockRect(client.left, m_textRect.top, client.right, m_textRect.bottom);
    QString clock = m_clockText;
    if (!maximised) {
        // A narrow window shows the time of day only.
        clockRect.left += 30;
        clock = clock.section(' ', -1);
    }
    // Texts are chosen on each paint from the current widths.
    m_shownTexts = ChooseLineTexts(QFontMetrics(m_font), m_textRect, clockRect, range, clock, m_playTimeText);
    mem.DrawText(m_shownTexts.range, m_textRect, mfcx::kTextLeft | mfcx::kTextSingleLine | mfcx::kTextVCenter);
    mem.DrawText(m_shownTexts.clock, mfcx::Rect(m_shownTexts.clockLeft, clockRect.top, clockRect.right, clockRect.bottom),
                 mfcx::kTextLeft | mfcx::kTextSingleLine | mfcx::kTextVCenter);
    mem.DrawText(m_rateText, m_rateRect, mfcx::kTextLeft | mfcx::kTextSingleLine | mfcx::kTextVCenter);

    auto mark = [&](const mfcx::Rect& rect, COLORREF colour) {
        if (!rect.IsEmpty()) FillRoundRect(mem, rect.left, rect.top, rect.right, rect.bottom, 5, 5, colour);
    };
    // Pending marks use the same colours as queued ones: green for start, red for end.
    mark(m_pendingStart, RGB(0, 255, 0));
    mark(m_pendingEnd, RGB(255, 0, 0));
    for (const ClipMark& entry : m_marks) {
        mark(entry.startMark, RGB(0, 255, 0));
        mark(entry.endMark, RGB(255, 0, 0));
    }
    // Rows are 7, 5, 3 and 1 pixels wide.
    for (const mfcx::Rect& cut : m_cutRects) {
        // Row by row, narrowing to the point over the cut.
        for (int row = 0; row < kCutMarkHeight; ++row)
            mem.FillSolidRect(mfcx::Rect(cut.left + row, cut.top + row, cut.right - row, cut.top + row + 1),
                              kCutMarkColour);
    }
    for (const mfcx::Rect& separator : m_separators) {
        // Only the separators LayoutRow kept are drawn.
        if (!separator.IsEmpty()) DrawBitmapFile(mem, Skin(SkinNames::kCtrlSeparator).c_str(), separator);
    }
    dc.BitBlt(0, 0, client.Width(), client.Height(), mem, 0, 0);
}

bool CDlgCtrlBar::GroupOpen() const
{
    return m_view != nullptr && m_view->IsOpen();
}

void CDlgCtrlBar::OnLButtonDown(UINT flags, mfcx::Point point)
{
    // The rate is clickable only with a group open, and the click is not passed on.
    if (GroupOpen() && m_rateRect.Contains(point)) {
        ShowRateMenu();
        return;
    }
    mfcx::Dialog::OnLButtonDown(flags, point);
}

void CDlgCtrlBar::OnMouseMove(UINT flags, mfcx::Point point)
{
    // A cut's mark tells the cut.
    QString tip;
    for (size_t i = 0; i < m_cutRects.size(); ++i)
        if (m_cutRects[i].Inflate(2, 2).Contains(point)) tip = m_cutMarks[i].text;
    setToolTip(tip);
    const bool overRate = GroupOpen() && m_rateRect.Contains(point);
    if (overRate) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    mfcx::Dialog::OnMouseMove(flags, point);
}

void CDlgCtrlBar::ShowRateMenu()
{
    QMenu menu(this);
    const int current = m_view != nullptr ? m_view->GetPlayRate() : 0;
    for (int step = -6; step <= 6; ++step) {
        // Separators before steps 0 and 1 split the menu into slower, normal and faster.
        if (step == 0 || step == 1) menu.addSeparator();
        QAction* item = menu.addAction(RateText(step));
        // Commands run from kFirstRateCommand to kFirstRateCommand + 12: step -6 is the first and
        // step 0 is +6.
        item->setData(kFirstRateCommand + 6 + step);
        item->setCheckable(true);
        item->setChecked(step == current);
    }
    QAction* chosen = menu.exec(mapToGlobal(QPoint(m_rateRect.left, m_rateRect.bottom)));
    // Goes through OnCommand like a button click, so it reaches the command window.
    if (chosen != nullptr) OnCommand(chosen->data().toUInt(), mfcx::kCommandClicked);
}

void CDlgCtrlBar::ShowMoreMenu()
{
    // Each left-out button as its tool tip names it.
    QMenu menu(this);
    for (UINT id : m_leftOut) {
        const CCxTovinButton* button = GetButton(id);
        menu.addAction(button != nullptr ? button->toolTip() : QString())->setData(id);
    }
    // Opens above the more button: its top-left corner raised by the menu's height.
    QAction* chosen = menu.exec(m_more.mapToGlobal(QPoint(0, 0)) - QPoint(0, menu.sizeHint().height()));
    if (chosen != nullptr) OnCommand(chosen->data().toUInt(), mfcx::kCommandClicked);
}

void CDlgCtrlBar::GoToTime()
{
    if (!GroupOpen() || m_timeInput == nullptr) return;
    // Both as wall-clock times of day: the start keeps the recorder's fields.
    const QTime typed = m_timeInput->time();
    // Both are seconds of the day.
    const std::optional<int> offset =
        GoToOffset(typed.hour() * 3600 + typed.minute() * 60 + typed.second(), SecondOfDay(m_startTime), m_duration);
    if (!offset) {
        ShowMessageBox(LangId::InvalidTimeRange);
        return;
    }
    const int position = *offset * 1000;
    m_position.SetPos(position);
    // The parent is told in milliseconds, as if the position bar had been moved there.
    if (mfcx::WndCore* parent = GetParentWnd()) parent->SendMsg(WM_PROGRESS_POS_CHANGED, kPositionBarId, position);
}

std::optional<int> CDlgCtrlBar::GoToOffset(int typedSecond, int startSecond, int duration)
{
    int t = typedSecond;
    // A group that runs past midnight takes the times after it.
    if (t < startSecond && startSecond + duration > kSecondsPerDay) t += kSecondsPerDay;
    // For a start of 82800 lasting 7200, a typed 1800 becomes 88200, which is in range, giving
    // offset 5400.
    if (t >= startSecond && t < startSecond + duration) return t - startSecond;
    // Otherwise a typed time shorter than the duration counts as an offset from the start: 60 with
    // start 36000 and duration 600 gives 60.
    if (typedSecond < duration) return typedSecond;
    return std::nullopt;
}

void CDlgCtrlBar::ShowTimeInInput(int seconds)
{
    // The input starts from the time shown, unless the user is typing.
    if (m_timeInput == nullptr || m_timeInput->hasFocus()) return;
    // The time of day of the start plus seconds, wrapping past midnight.
    m_timeInput->setTime(QTime(0, 0).addSecs(SecondOfDay(m_startTime + seconds)));
}

bool CDlgCtrlBar::OnCommand(UINT id, UINT code)
{
    if (id == kGoToTimeId) {
        GoToTime();
        return true;
    }
    if (id == kMoreId) {
        ShowMoreMenu();
        return true;
    }
    // Other ids go to the command window as WM_PLAY_CONTROL with the id in wParam. Without a
    // command window, the base dialog handles them.
    mfcx::WndCore* target = mfcx::WndCore::FromHandle(m_commandWnd);
    if (target == nullptr) return mfcx::Dialog::OnCommand(id, code);
    target->SendMsg(WM_PLAY_CONTROL, id, 0);
    return true;
}
