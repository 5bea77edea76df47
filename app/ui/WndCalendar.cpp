/*
 * Keeps the marked dates in a map keyed by year, month and day, so Relayout gives
 * CalendarLayout::Make a sorted list without repeats. Make builds a cell for each year and, within
 * each year, a cell for each month with a mask of its recorded days. PlaceFrame puts the grid
 * frame below the chosen year's month rows, or hides it when that year has no cell. Choose,
 * SetDate and SetRecordDays set m_year, m_month and m_day and pass the choice to the grid.
 * Relayout must run before Choose, because Choose reads the layout through PlaceFrame.
 */
#include "WndCalendar.h"

#include "CalendarFrm.h"
#include "CalendarRules.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "MemDCEx.h"
#include "WinTime.h"

namespace {

constexpr int kRowStep = 27;
constexpr int kCellHeight = 25;

// Sorts by year, then month, then day: month 4, day 7 add 407 to the year times 10000.
int DateKeyOf(const RecDate& date)
{
    return date.year * 10000 + date.month * 100 + date.day;
}

// The month's first day with recordings; 0 when none.
int FirstMarkedDay(uint32_t mask)
{
    // Bit d stands for day d and bit 0 is unused: a mask with bits 3 and 9 set gives 3.
    for (int day = 1; day <= 31; ++day)
        if ((mask & (1u << day)) != 0) return day;
    return 0;
}

} // namespace

CalendarLayout CalendarLayout::Make(const mfcx::Rect& client, const std::vector<RecDate>& dates)
{
    CalendarLayout layout;
    // An empty layout has no title, so painting stops after the border, and PlaceFrame hides the
    // grid because there are no years.
    if (client.IsEmpty()) return layout;
    layout.title = mfcx::Rect(client.left + 10, client.top + 10, client.right, client.top + 35);
    layout.content = mfcx::Rect(client.left + 10, client.top + 37, client.right - 10, client.bottom - 10);
    const int l = layout.content.left;
    // Each cell is two units wide, and three cells share a row at a stride of 2 * (unit + 2). For
    // example, a content width of 210 gives unit 28 and cells 56 pixels wide at x offsets 0, 60
    // and 120.
    const int unit = static_cast<int>((layout.content.right - l) / 7.0 - 2);
    auto cellAt = [&](int index, int y) {
        const int x = l + (index % 3) * (unit + 2) * 2;
        return mfcx::Rect(x, y, x + 2 * unit, y + kCellHeight);
    };

    int y = layout.content.top;
    // The dates arrive sorted, so equal years are adjacent and only the first of each makes a
    // cell. Cell 3, cell 6 and so on each start a new row 27 pixels lower.
    for (const RecDate& date : dates) {
        if (!layout.years.empty() && layout.years.back().year == date.year) continue;
        const int index = static_cast<int>(layout.years.size());
        if (index > 0 && index % 3 == 0) y += kRowStep;
        layout.years.push_back({date.year, cellAt(index, y), {}});
    }
    if (layout.years.empty()) return layout;

    // Because index 0 also adds a step below, each year's first month row lies 54 pixels below the
    // top of the last year row.
    const int monthBase = layout.years.back().rect.top + kRowStep;
    auto year = layout.years.begin();
    int monthY = monthBase;
    // The second pass walks the dates in the same order, so the year iterator moves once per new
    // year and stays in step with the year cells. monthY is reset so that every year's months use
    // the same rows.
    for (const RecDate& date : dates) {
        if (year->year != date.year) {
            ++year;
            monthY = monthBase;
        }
        std::vector<MonthCell>& months = year->months;
        if (months.empty() || months.back().month != date.month) {
            const int index = static_cast<int>(months.size());
            if (index % 3 == 0) monthY += kRowStep;
            months.push_back({date.month, cellAt(index, monthY), 0});
        }
        months.back().dayMask |= 1u << date.day;
    }
    return layout;
}

CWndCalendar::CWndCalendar(QWidget* parent) : mfcx::Wnd(parent)
{
    // No layout exists yet. OnCreate runs Relayout once the grid frame has been created.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    for (int day = 1; day <= calendar::MonthLength(now.wYear, now.wMonth); ++day) {
        const RecDate date{now.wYear, now.wMonth, day};
        m_marked[DateKeyOf(date)] = date;
    }
    m_year = now.wYear;
    m_month = now.wMonth;
    m_day = 1;
}

CWndCalendar::~CWndCalendar() = default;

int CWndCalendar::OnCreate()
{
    m_frame = std::make_unique<CCalendarFrm>(this);
    // The frame keeps its own size; PlaceFrame only moves it.
    if (!m_frame->Create(mfcx::Rect(), this, kFrameId)) return -1;
    m_frame->ShowWindow(true);
    Relayout();
    return 0;
}

void CWndCalendar::OnDestroy()
{
    // The frame window is destroyed before the pointer is released.
    if (m_frame) m_frame->DestroyWindow();
    m_frame.reset();
}

void CWndCalendar::OnSize(int width, int height)
{
    mfcx::Wnd::OnSize(width, height);
    Relayout();
}

void CWndCalendar::SetRecordDays(const std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupItem>& groups)
{
    // New marks replace the old ones. The groups' start dates count only when the search found no
    // days.
    m_marked.clear();
    auto mark = [this](const RecDate& date) {
        if (IsCalendarDate(date)) m_marked[DateKeyOf(date)] = date;
    };
    if (!days.empty()) {
        for (const _tagRecDay& day : days) mark({day.year, day.month, day.day});
    } else {
        for (const _tagRecGroupItem& group : groups) mark(DateOf(group.start));
    }
    Relayout();
    // The first year cell is the earliest year, and its first month is the earliest month. Every
    // year cell has at least one month, because each came from a date.
    if (!m_layout.years.empty()) {
        const CalendarLayout::YearCell& first = m_layout.years.front();
        Choose(first.year, first.months.front(), false);
    } else {
        // With no dates the choice follows the grid, or the stored selection before creation.
        // PlaceFrame then hides the frame because no year cell exists.
        const RecDate shown = GetDate();
        m_year = shown.year;
        m_month = shown.month;
        m_day = shown.day;
        PlaceFrame();
    }
    Invalidate();
}

void CWndCalendar::SetDate(int year, int month, int day)
{
    m_year = year;
    m_month = month;
    m_day = day;
    if (m_frame) m_frame->Grid().SetDate(year, month, day, false);
    PlaceFrame();
    Invalidate();
}

RecDate CWndCalendar::GetDate() const
{
    // Before OnCreate there is no grid, so the stored choice is returned.
    if (!m_frame) return GetSelection();
    const CCalendar& grid = m_frame->Grid();
    return {grid.GetYear(), grid.GetMonth(), grid.GetDay()};
}

void CWndCalendar::Relayout()
{
    std::vector<RecDate> dates;
    dates.reserve(m_marked.size());
    for (const auto& [key, date] : m_marked) dates.push_back(date);
    m_layout = CalendarLayout::Make(GetClientRect(), dates);
    PlaceFrame();
}

const CalendarLayout::YearCell* CWndCalendar::SelectedYearCell() const
{
    for (const CalendarLayout::YearCell& year : m_layout.years)
        if (year.year == m_year) return &year;
    return nullptr;
}

void CWndCalendar::PlaceFrame()
{
    if (!m_frame) return;
    const CalendarLayout::YearCell* year = SelectedYearCell();
    // This also happens when SetDate chooses a year that has no cell.
    if (year == nullptr || year->months.empty()) {
        m_frame->ShowWindow(false);
        return;
    }
    const mfcx::Rect frame = m_frame->GetClientRect();
    // The frame stands 54 pixels below the top of the chosen year's last month row, at x = 1.
    const int top = year->months.back().rect.top + 54;
    m_frame->MoveWindow(mfcx::Rect(1, top, 1 + frame.Width(), top + frame.Height()));
    m_frame->ShowWindow(true);
}

void CWndCalendar::Choose(int year, const CalendarLayout::MonthCell& month, bool notify)
{
    // A month with an empty mask changes nothing.
    const int day = FirstMarkedDay(month.dayMask);
    if (day == 0) return;
    m_year = year;
    m_month = month.month;
    m_day = day;
    m_dayMask = month.dayMask;
    if (m_frame) {
        CCalendar& grid = m_frame->Grid();
        grid.SetDayMask(m_dayMask);
        grid.SetDate(m_year, m_month, m_day, notify);
    }
    PlaceFrame();
}

bool CWndCalendar::IsBusy() const
{
    // An empty check counts as not busy.
    return m_busy && m_busy();
}

void CWndCalendar::OnLButtonDown(UINT flags, mfcx::Point point)
{
    // The base handler still runs for every press, busy or not.
    if (m_layout.content.Contains(point) && !IsBusy()) ClickCell(point);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndCalendar::ClickCell(mfcx::Point point)
{
    for (const CalendarLayout::YearCell& year : m_layout.years) {
        if (!year.rect.Contains(point)) continue;
        // Clicking the year that is already chosen does nothing. Another year chooses the first
        // marked day of its earliest month and notifies.
        if (year.year != m_year) {
            Choose(year.year, year.months.front(), true);
            // The month cells change with the year, so the whole content area is redrawn.
            InvalidateRect(m_layout.content);
        }
        return;
    }
    // Only the chosen year's months are shown, and only they answer.
    const CalendarLayout::YearCell* chosen = SelectedYearCell();
    if (chosen == nullptr) return;
    for (const CalendarLayout::MonthCell& month : chosen->months) {
        if (!month.rect.Contains(point)) continue;
        if (month.month != m_month) {
            Choose(m_year, month, true);
            InvalidateRect(m_layout.content);
        }
        return;
    }
}

void CWndCalendar::OnPaint(mfcx::DC& target)
{
    const mfcx::Rect client = GetClientRect();
    CMemDCEx dc(target, &client);
    FillSolidRect(dc, client, kBackground);
    DrawRoundRectFrame(dc, client.left, client.top, client.right, client.bottom, 7, 7, RGB(127, 127, 127));
    DrawCornerMarks(dc, client.left, client.top, client.right, client.bottom, RGB(230, 230, 230), 1, 1, 1, 1);
    // The title is empty only when the last layout had an empty client area.
    if (m_layout.title.IsEmpty()) return;

    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.SelectFont(CreateUiFont(14, 400));
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(CLanguage::GetInstance()->GetString(LangId::Date), m_layout.title,
                mfcx::kTextLeft | mfcx::kTextVCenter | mfcx::kTextSingleLine);
    dc.SelectPen(mfcx::Pen{RGB(127, 127, 127), 1});
    dc.MoveTo(client.left, m_layout.title.bottom);
    dc.LineTo(client.right, m_layout.title.bottom);

    dc.SetTextColor(kCellText);
    auto drawCell = [&dc](const mfcx::Rect& rect, bool chosen, const QString& text) {
        if (chosen) {
            GradientFillV(dc, rect, RGB(225, 225, 225), RGB(187, 187, 187));
            DrawRoundRectFrame(dc, rect.left, rect.top, rect.right, rect.bottom, 2, 2, RGB(127, 127, 127));
        }
        dc.DrawText(text, rect, mfcx::kTextCenter | mfcx::kTextVCenter | mfcx::kTextSingleLine);
    };
    // Every year cell is drawn, with the chosen one shaded.
    for (const CalendarLayout::YearCell& year : m_layout.years)
        drawCell(year.rect, year.year == m_year, QString::number(year.year));
    if (const CalendarLayout::YearCell* year = SelectedYearCell()) {
        for (const CalendarLayout::MonthCell& month : year->months) {
            // Month m takes the string id m - 1 past January.
            const auto name = static_cast<LangId>(static_cast<int>(LangId::January) + month.month - 1);
            drawCell(month.rect, month.month == m_month, CLanguage::GetInstance()->GetString(name));
        }
    }
}
