#pragma once

// One month as a grid of days under a weekday header (Sunday first). Days
// with recordings are marked; the user picks a day with a click, and each
// new date is posted to the parent as WM_CALENDAR_DATE_CHANGED (wParam
// year << 16 | month, lParam day). A day with recordings that the user
// left for a day without stays highlighted as the active day.
//
// Thread: the user-interface thread.

#include "Wnd.h"

#include <cstdint>

class CCalendar : public mfcx::Wnd
{
public:
    static constexpr int kWidth = 170;
    static constexpr int kHeight = 150;

    static constexpr COLORREF kBackground = RGB(255, 255, 255);
    static constexpr COLORREF kText = RGB(0, 0, 0);
    static constexpr COLORREF kSelectedBack = RGB(211, 209, 207);
    static constexpr COLORREF kSelectedText = RGB(26, 85, 233);
    static constexpr COLORREF kHeaderBack = RGB(125, 124, 123);
    static constexpr COLORREF kHeaderText = RGB(255, 255, 255);
    static constexpr COLORREF kMarkedBack = RGB(0, 255, 255);
    static constexpr COLORREF kMarkedText = RGB(255, 255, 255);
    static constexpr COLORREF kActiveBack = RGB(255, 0, 0);
    static constexpr COLORREF kActiveText = RGB(255, 255, 0);

    // Starts on today's local date, nothing marked.
    explicit CCalendar(QWidget* parent = nullptr);

    // The grid at the rectangle's top-left corner, always kWidth x kHeight.
    bool Create(const RECT& rect, QWidget* parent, UINT id);

    // A new valid date (year up to 5000, the day within its month) replaces
    // the selection and forgets the active day; posted to the parent when
    // `notify`. False, with nothing changed, for an invalid or the same
    // date.
    bool SetDate(unsigned year, unsigned month, unsigned day, bool notify);
    int GetYear() const { return m_year; }
    int GetMonth() const { return m_month; }
    int GetDay() const { return m_day; }
    // Bit d: day d of the shown month has recordings (bits 1..31).
    void SetDayMask(uint32_t mask);
    uint32_t GetDayMask() const { return m_dayMask; }
    // The active day, or -1.
    int GetRememberedDay() const { return m_rememberedDay; }

protected:
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;

private:
    bool IsMarked(int day) const;
    void NotifyParent() const;

    uint16_t m_year = 0;
    uint16_t m_month = 0;
    uint16_t m_day = 0;
    int16_t m_rememberedDay = -1;
    uint32_t m_dayMask = 0;
};
