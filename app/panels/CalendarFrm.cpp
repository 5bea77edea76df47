/*
 * Holds the month grid as a child filling its client area. It turns the grid's posted date change
 * into WM_CALENDAR_SELECT for the top-level window, then repaints.
 */
#include "CalendarFrm.h"

#include "WindowMessages.h"

#include <QWidget>

CCalendarFrm::CCalendarFrm(QWidget* parent) : mfcx::Wnd(parent), m_grid(this)
{
}

bool CCalendarFrm::Create(const RECT& rect, QWidget* parent, UINT id)
{
    const mfcx::Rect place(rect.left, rect.top, rect.left + CCalendar::kWidth, rect.top + CCalendar::kHeight);
    const bool created = mfcx::Wnd::Create(parent, place, id);
    if (created) UpdateWindow();
    return created;
}

int CCalendarFrm::OnCreate()
{
    return m_grid.Create(GetClientRect(), this, kGridId) ? 0 : -1;
}

LRESULT CCalendarFrm::OnMessage(mfcx::Msg& msg)
{
    if (msg.message != WM_CALENDAR_DATE_CHANGED) return mfcx::Wnd::OnMessage(msg);
    // Goes to the top-level widget's window; nothing is posted when that widget has no window
    // object.
    if (mfcx::WndCore* main = mfcx::WndCore::FromWidget(window()))
        mfcx::PostMsg(main->GetSafeHwnd(), WM_CALENDAR_SELECT, kSelectCommand, 0);
    Invalidate();
    return 0;
}
