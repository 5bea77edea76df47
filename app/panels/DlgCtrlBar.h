#pragma once

// The playback control bar under the video view: a row of skinned picture
// buttons, the position bar (507) and the volume bar (502), the play-time,
// time-range, clock and rate texts, the optional go-to-time input, the
// clip marks of the batch queue under the position bar and the marks of
// cut recordings above it. It does no playback
// work: every button click and rate-menu choice reaches the command window
// (the view) as WM_PLAY_CONTROL with the button's id; the bars notify the
// view directly.
//
// Thread: the user-interface thread.

#include "CxTovinButton.h"
#include "Dialog.h"
#include "StaticProgress.h"

#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CDlgVideo;
class QPushButton;
class CTimeEdit;
class QFontMetrics;
struct _tagRecFileInfo;

class CDlgCtrlBar : public mfcx::Dialog
{
public:
    static constexpr UINT kPositionBarId = 507;
    static constexpr UINT kVolumeBarId = 502;
    static constexpr UINT kSoundId = 1125;
    static constexpr UINT kTimeInputId = 1221;
    static constexpr UINT kGoToTimeId = 1222;
    static constexpr UINT kMoreId = 1223;            // the buttons that do not fit, as a menu
    static constexpr UINT kFirstRateCommand = 32847; // rate -6; 32853 is 1X, 32859 rate 6
    static constexpr int kHeight = 70;
    static constexpr COLORREF kTextColour = RGB(50, 50, 255);

    // The buttons in the order of their row (the report button only with
    // the ShowAlarmType setting; the sound button stands by the volume bar),
    // then the hidden ones.
    static constexpr std::array<UINT, 18> kRowIds = {1115, 1116, 1145, 1144, 1149, 1148, 1119, 1118, 1126,
                                                     1120, 1122, 1123, 1124, 1127, 1117, 1192, 1193, 1194};
    static constexpr std::array<UINT, 4> kHiddenIds = {1150, 1151, 1147, 1146};

    explicit CDlgCtrlBar(QWidget* parent = nullptr);
    ~CDlgCtrlBar() override;

    // The window that receives the commands (the view); the view object the
    // bar reads its rate and clip marks from.
    void SetNotifyWnd(HWND wnd) { m_commandWnd = wnd; }
    void SetView(CDlgVideo* view) { m_view = view; }

    // Play pictures (tool tip "play") when true, pause pictures when false.
    void SetPlayButton(bool showPlay);
    void SetSoundButton(bool on);
    bool ShowsPlay() const { return m_showsPlay; }
    bool ShowsSoundOn() const { return m_showsSoundOn; }
    // 1: zoom in looks pressed, 2: zoom out; else both normal.
    void ShowMouseMode(int mode);
    // The rate text from the view's rate step.
    void ShowRate();
    // The open group's start (its wall-clock fields) and duration.
    void SetFileInfo(const _tagRecFileInfo* info, int durationSeconds);
    // No group: the range and clock texts empty, the play time and the
    // position bar at zero.
    void ClearFileInfo();
    // The play time in milliseconds from the group start; the clock shows
    // the milliseconds when `exact` (paused: each frame step reads apart).
    void UpdateTime(int ms, bool exact = false);
    // The position bar's tip: the time under the mouse (lParam of
    // WM_PROGRESS_HOVER); empty without a group.
    void ShowHoverTime(LPARAM position);
    // The pending clip marks from the view's clip start and end.
    void RefreshPendingMarks();
    // The batch queue's marks.
    void AddClipMark(int start, int end);
    void ClearClipMarks();
    int GetClipMarkCount() const { return static_cast<int>(m_marks.size()); }
    // A recording of the group that was cut short: where its pictures end
    // (ms from the group's start) and the notice that tells it (its tip).
    struct CutMark
    {
        int ms;
        QString text;
    };
    // The group's cuts, each a small mark above the position bar that
    // covers no picture; none clears them.
    void SetCutMarks(std::vector<CutMark> marks);
    const std::vector<CutMark>& GetCutMarks() const { return m_cutMarks; }
    // The marks' rectangles (client coordinates), in GetCutMarks order.
    const std::vector<mfcx::Rect>& GetCutMarkRects() const { return m_cutRects; }
    // Shows or hides the go-to-time input as its setting says.
    void SyncTimeInput();
    // Seeks to the time of the go-to-time input (its button's command).
    void GoToTime();
    // The offset (seconds from the group's start) the go-to-time input's
    // time of day (seconds) names in a group that starts at startSecond of
    // its day and lasts duration seconds: that time of day within the
    // group (after midnight in one that runs past it), else the typed time
    // read as an offset within the group ("000025": 25 s in); none when
    // neither lies within it.
    static std::optional<int> GoToOffset(int typedSecond, int startSecond, int duration);

    CStaticProgress& GetPositionBar() { return m_position; }
    CStaticProgress& GetVolumeBar() { return m_volume; }
    CCxTovinButton* GetButton(UINT id);
    CTimeEdit* GetTimeInput() const { return m_timeInput; }
    const QString& GetPlayTimeText() const { return m_playTimeText; }
    const QString& GetRangeText() const { return m_rangeText; }
    const QString& GetClockText() const { return m_clockText; }
    const QString& GetRateText() const { return m_rateText; }
    mfcx::Rect GetRateRect() const { return m_rateRect; }
    const QFont& GetTextFont() const { return m_font; }
    mfcx::Rect GetPendingStartMark() const { return m_pendingStart; }
    mfcx::Rect GetPendingEndMark() const { return m_pendingEnd; }

    // "1X", "2X".."64X", "-2X".."-64X" for rate steps -6..6.
    static QString RateText(int step);
    // A clip mark's rectangle (bar client coordinates) for a time on a bar
    // of the width whose range ends at maximumMs; empty for -1 or a zero
    // range.
    static mfcx::Rect MarkRect(int seconds, int maximumMs, int barWidth);
    // The row's button rectangles in kRowIds order and the two separators,
    // for the client rectangle. A button that is not shown (the report
    // without its setting, those a narrow bar has no room for) has an empty
    // rectangle; when the row does not fit, the last place shown is the
    // "more" button's, whose menu offers the buttons left out.
    struct Row
    {
        std::array<mfcx::Rect, kRowIds.size()> buttons;
        std::array<mfcx::Rect, 2> separators;
        mfcx::Rect more;
    };
    static Row LayoutRow(const mfcx::Rect& client, bool showReport);
    // The commands of the buttons the row leaves out, in row order.
    const std::vector<UINT>& GetLeftOutCommands() const { return m_leftOut; }
    CCxTovinButton& GetMoreButton() { return m_more; }
    // Which of the range and clock texts to draw, given the spans (left,
    // right) the range, the clock and the play time take on the text line:
    // a narrow bar drops the range first, then the clock, so that no two
    // texts overlap.
    struct TextSpan
    {
        int left;
        int right;
    };
    struct ShownTexts
    {
        bool range;
        bool clock;
    };
    static ShownTexts FitTexts(TextSpan range, TextSpan clock, TextSpan playTime);
    // The range and clock texts the text line shows (empty: left out): the
    // range from the line's left, the clock centred in `clockArea` or, where
    // it would run into the play time, just left of it, the play time at the
    // line's right. The first of these forms whose texts stand apart and
    // within the line: both whole; the range whole and the clock's time of
    // day (the range names the date); the range's times and the clock
    // whole; both without the date; the range's start time and the clock's
    // time; the clock's time alone; that without its milliseconds. When none
    // does, neither.
    struct LineTexts
    {
        QString range;
        QString clock;
        int clockLeft = 0; // where the clock starts
    };
    static LineTexts ChooseLineTexts(const QFontMetrics& metrics, const mfcx::Rect& line, const mfcx::Rect& clockArea,
                                     const QString& range, const QString& clock, const QString& playTime);
    // The range and clock as last drawn (a narrow bar shortens them).
    const LineTexts& GetShownTexts() const { return m_shownTexts; }


protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnDestroy() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    bool OnCommand(UINT id, UINT code) override;

private:
    struct ClipMark
    {
        int start;
        int end;
        mfcx::Rect startMark;
        mfcx::Rect endMark;
    };

    void Layout();
    void ComputeMarks();
    bool GroupOpen() const;
    void ShowRateMenu();
    void ShowMoreMenu();
    bool ShowTimeInput() const;
    // The go-to-time input shows the time of day of seconds after the
    // group's start.
    void ShowTimeInInput(int seconds);

    std::array<CCxTovinButton, kRowIds.size() + 1 + kHiddenIds.size()> m_buttons; // the row, sound, hidden ones
    CCxTovinButton m_more;
    std::vector<UINT> m_leftOut; // the row's commands without room, in row order
    CStaticProgress m_position;
    CStaticProgress m_volume;
    CTimeEdit* m_timeInput = nullptr; // a child widget
    QPushButton* m_goToTime = nullptr; // a child widget
    QFont m_font;
    CDlgVideo* m_view = nullptr; // not owned
    HWND m_commandWnd = nullptr;

    mfcx::Rect m_textRect;
    mfcx::Rect m_rateRect;
    std::array<mfcx::Rect, 2> m_separators;
    mfcx::Rect m_pendingStart;
    mfcx::Rect m_pendingEnd;
    std::vector<ClipMark> m_marks;
    std::vector<CutMark> m_cutMarks;
    std::vector<mfcx::Rect> m_cutRects;
    mfcx::Rect m_barRect; // the position bar's place

    QString m_playTimeText = "00:00/00:00";
    QString m_rangeText;
    LineTexts m_shownTexts; // as last drawn
    QString m_clockText;
    QString m_rateText = "1X";
    int m_duration = 0;      // seconds
    int64_t m_startTime = 0; // the start's wall-clock fields read as UTC
    bool m_hasFile = false;
    bool m_showsPlay = true;
    bool m_showsSoundOn = true;
};
