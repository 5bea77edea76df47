/*
 * Draws one month as a day grid and keeps the selected day, the mask of recorded days and the
 * remembered active day. Cell placement comes from the calendar functions: CellOfDay for painting
 * and HitDay for clicks, so both agree on which cell holds which day. Each change of the selected
 * date, from SetDate with notify or from a click, is posted to the parent and repainted.
 */
#include "Calendar.h"

#include "CalendarRules.h"
#include "DC.h"
#include "GlobalFont.h"
#include "Language.h"
#include "WinTime.h"
#include "WindowMessages.h"

#include <QWidget>

CCalendar::CCalendar(QWidget* parent) : mfcx::Wnd(parent)
{
    // The local date: the user's today, also just after midnight.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    m_year = now.wYear;
    m_month = now.wMonth;
    m_day = now.wDay;
    setFocusPolicy(Qt::StrongFocus);
}

bool CCalendar::Create(const RECT& rect, QWidget* parent, UINT id)
{
    // Only the rectangle's top-left corner is used; the size is fixed.
    const bool created = mfcx::Wnd::Create(parent, mfcx::Rect(rect.left, rect.top, rect.left + kWidth, rect.top + kHeight), id);
    if (created) UpdateWindow();
    return created;
}

bool CCalendar::SetDate(unsigned year, unsigned month, unsigned day, bool notify)
{
    // Month 0 passes this check, but MonthLength gives 0 for it, so the next check rejects every
    // day.
    if (year > 5000 || month > 12 || day == 0) return false;
    if (day > static_cast<unsigned>(calendar::MonthLength(static_cast<int>(year), static_cast<int>(month)))) return false;
    if (year == m_year && month == m_month && day == m_day) return false;
    m_year = static_cast<uint16_t>(year);
    m_month = static_cast<uint16_t>(month);
    m_day = static_cast<uint16_t>(day);
    // A date set from outside drops the active day, which only clicks set.
    m_rememberedDay = -1;
    if (notify) NotifyParent();
    Invalidate();
    return true;
}

void CCalendar::SetDayMask(uint32_t mask)
{
    m_dayMask = mask;
    Invalidate();
}

bool CCalendar::IsMarked(int day) const
{
    // Day d uses bit d and bit 0 is never read: a mask of 6 marks days 1 and 2. Days outside 1..31
    // are never marked, which also keeps the shift below 32.
    return day >= 1 && day <= 31 && (m_dayMask & (1u << day)) != 0;
}

void CCalendar::NotifyParent() const
{
    // Without a parent window nothing is posted.
    if (mfcx::WndCore* parent = GetParentWnd())
        mfcx::PostMsg(parent->GetSafeHwnd(), WM_CALENDAR_DATE_CHANGED, static_cast<WPARAM>(m_year) << 16 | m_month,
                      m_day);
}

void CCalendar::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    dc.FillSolidRect(client, kBackground);
    dc.SelectFont(CGlobalFont::Instance().GetNormalFont());
    dc.SetBkMode(mfcx::BkMode::Transparent);

    // A 20-pixel header band inside a one-pixel border.
    dc.FillSolidRect(mfcx::Rect(client.left + 1, client.top + 1, client.right - 1, client.top + 21), kHeaderBack);
    dc.SetTextColor(kHeaderText);
    static constexpr LangId kDayNames[7] = {LangId::Sunday,   LangId::Monday, LangId::Tuesday, LangId::Wednesday,
                                            LangId::Thursday, LangId::Friday, LangId::Saturday};
    for (int i = 0; i < 7; ++i) {
        // Weekday names step by the 22-pixel cell width, starting one pixel right of the first
        // cell.
        const mfcx::Rect box(client.left + 9 + 22 * i, client.top + 3, client.left + 31 + 22 * i, client.top + 21);
        dc.DrawText(CLanguage::GetInstance()->GetString(kDayNames[i]), box,
                    mfcx::kTextCenter | mfcx::kTextVCenter | mfcx::kTextSingleLine);
    }

    const int length = calendar::MonthLength(m_year, m_month);
    int row = 0;
    int column = 0;
    // Fails only for a month outside 1..12, which leaves the grid empty.
    if (!calendar::CellOfDay(m_year, m_month, 1, row, column)) return;
    // Day 0 takes the cell before day 1 and is drawn empty.
    for (int day = 0, cell = row * calendar::kColumns + column - 1; day <= length; ++day, ++cell) {
        // CellOfDay puts day 1 at index 1..7, never 0, so the cell before it is never negative.
        const mfcx::Rect box = calendar::CellRect(cell / calendar::kColumns, cell % calendar::kColumns);
        const bool marked = IsMarked(day);
        const bool selected = day == m_day;
        COLORREF back = kBackground;
        COLORREF text = kText;
        // A marked day that is selected or remembered is drawn active. An unmarked selected day is
        // drawn as selected only.
        if (marked && (selected || day == m_rememberedDay)) {
            back = kActiveBack;
            text = kActiveText;
        } else if (marked) {
            back = kMarkedBack;
            text = kMarkedText;
        } else if (selected) {
            back = kSelectedBack;
            text = kSelectedText;
        }
        if (back != kBackground) dc.FillSolidRect(box, back);
        dc.SetTextColor(text);
        // Day 0 gets its colour but no number.
        if (day > 0) dc.TextOut(box.left + 4, box.top + 2, QString::asprintf("%2d", day));
    }
}

void CCalendar::OnLButtonDown(UINT flags, mfcx::Point point)
{
    const int day = calendar::HitDay(m_year, m_month, point);
    // 0 is a click on no day. Clicking the day already selected changes nothing but the focus.
    if (day != 0 && day != m_day) {
        // Moving to a marked day forgets the remembered one. Leaving a marked day for an unmarked
        // one remembers the day left. Between two unmarked days the remembered day stays.
        if (IsMarked(day)) {
            m_rememberedDay = -1;
        } else if (IsMarked(m_day)) {
            m_rememberedDay = static_cast<int16_t>(m_day);
        }
        m_day = static_cast<uint16_t>(day);
        NotifyParent();
        Invalidate();
    }
    // Focus and base handling follow every click, on a day or not.
    setFocus();
    mfcx::Wnd::OnLButtonDown(flags, point);
}
