#pragma once

// The small frame that holds the month grid below the day navigator's
// cells. It turns the grid's date change into WM_CALENDAR_SELECT (wParam
// 1026) to the main window (the top-level window it stands in), which then
// reads the chosen date.
//
// Thread: the user-interface thread.

#include "Calendar.h"

class CCalendarFrm : public mfcx::Wnd
{
public:
    static constexpr UINT kGridId = 1536;
    static constexpr WPARAM kSelectCommand = 1026;

    explicit CCalendarFrm(QWidget* parent = nullptr);

    // The frame at the rectangle's top-left corner, always the grid's size.
    bool Create(const RECT& rect, QWidget* parent, UINT id);

    CCalendar& Grid() { return m_grid; }
    const CCalendar& Grid() const { return m_grid; }

protected:
    int OnCreate() override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    CCalendar m_grid;
};
