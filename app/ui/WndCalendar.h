#pragma once

// The day navigator at the left of the file panel: under its title the
// years with recordings, the months with recordings of the chosen year,
// and below them the month grid (CCalendarFrm) with the recorded days
// marked. Picking a year or month chooses its first recorded day, picking a
// day in the grid chooses that day; the grid's frame then tells the main
// window (WM_CALENDAR_SELECT), which reads the date back.
//
// Dates come from recorders' folder names through the plug-ins, so a date
// that does not exist (month 13, day 0, 30 February) is left out.
//
// Thread: the user-interface thread.

#include "RecordingLists.h"
#include "Wnd.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CCalendarFrm;

// Where the navigator's cells stand, from its client rectangle and dates.
struct CalendarLayout
{
    struct MonthCell
    {
        int month = 0;
        mfcx::Rect rect;
        uint32_t dayMask = 0; // bit d: day d has recordings
    };
    struct YearCell
    {
        int year = 0;
        mfcx::Rect rect;
        std::vector<MonthCell> months;
    };

    mfcx::Rect title;
    mfcx::Rect content;
    std::vector<YearCell> years;

    // Three cells to a row, 27 pixels apart; the months of every year are
    // laid out in the same rows below the last row of years. Nothing for an
    // empty client rectangle.
    static CalendarLayout Make(const mfcx::Rect& client, const std::vector<RecDate>& dates);
};

class CWndCalendar : public mfcx::Wnd
{
public:
    static constexpr UINT kFrameId = 4042;
    static constexpr COLORREF kBackground = RGB(254, 253, 251);
    static constexpr COLORREF kCellText = RGB(0, 99, 255);

    // Every day of the current local month is marked, its first day
    // chosen.
    explicit CWndCalendar(QWidget* parent = nullptr);
    ~CWndCalendar() override;

    // The days found by a search; without days, the groups' start dates.
    // The first day of the first recorded month becomes the choice, shown
    // in the grid without telling anyone; with no dates the grid's date
    // stays the choice.
    void SetRecordDays(const std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupItem>& groups);
    // Chooses the date (in the grid too, without telling anyone); the
    // marked days stay.
    void SetDate(int year, int month, int day);
    // The grid's date, which the user may have changed there.
    RecDate GetDate() const;
    SYSTEMTIME GetDayStart() const { return DayStart(GetDate()); }
    SYSTEMTIME GetDayEnd() const { return DayEnd(GetDate()); }

    // What is laid out now (for the file panel and tests).
    const CalendarLayout& Layout() const { return m_layout; }
    RecDate GetSelection() const { return {m_year, m_month, m_day}; }
    const CCalendarFrm* Frame() const { return m_frame.get(); }
    CCalendarFrm* Frame() { return m_frame.get(); }

    // Clicks on the year and month cells are ignored while this answers
    // true (the main window's: while it shows its loading popup); by
    // default never.
    void SetBusyCheck(std::function<bool()> busy) { m_busy = std::move(busy); }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;

private:
    void Relayout();
    void PlaceFrame();
    bool IsBusy() const;
    void ClickCell(mfcx::Point point);
    // Chooses the month's first marked day and tells the grid; with
    // `notify` the grid's frame tells the main window.
    void Choose(int year, const CalendarLayout::MonthCell& month, bool notify);
    const CalendarLayout::YearCell* SelectedYearCell() const;

    std::map<int, RecDate> m_marked; // by year * 10000 + month * 100 + day
    CalendarLayout m_layout;
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    uint32_t m_dayMask = 0;
    std::unique_ptr<CCalendarFrm> m_frame; // while created
    std::function<bool()> m_busy;
};
