/*
 * Holds the recording's start, begin pts and start second against which a curve reads times. Load
 * or SetDate sets them; SecondOf and FormatTime turn time stamps and axis seconds into seconds of
 * the shown day and date text.
 */
#include "CurveClock.h"

#include "CurveMath.h"
#include "TimeHelpers.h"

CCurveClock::Range CCurveClock::Load(const _tagRecFileInfo& info, bool moveToEndDay)
{
    m_start = info.start;
    m_startSecond = StartSecondOfDay(m_start);
    m_beginPts = info.beginPts;
    m_dayShown = 0;
    Range range{m_startSecond, m_startSecond + info.durationMs / 1000};
    // A start of 23:30:00 (84600) with 3600000 ms gives 84600..88200. That passes 86400, so the
    // start second becomes -1800 and the range becomes the whole day.
    if (moveToEndDay && range.end > kDaySeconds) {
        m_startSecond -= kDaySeconds;
        m_dayShown = 1;
        range = Range{0, kDaySeconds};
    }
    return range;
}

void CCurveClock::SetDate(int year, int month, int day)
{
    m_start = SYSTEMTIME{};
    m_start.wYear = static_cast<WORD>(year);
    m_start.wMonth = static_cast<WORD>(month);
    m_start.wDay = static_cast<WORD>(day);
    m_dayShown = 0;
}

int CCurveClock::SecondOf(int64_t pts) const
{
    return SecondOfDay(pts, m_beginPts, m_startSecond);
}

QString CCurveClock::FormatTime(double second) const
{
    if (m_start.wYear == 0) return {};
    SYSTEMTIME day = m_start;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    // m_dayShown adds a day after a move to the end day, so the text names the date the recording
    // ends on.
    return FormatSystemTime(AddSecondsToSystemTime(day, m_dayShown * kDaySeconds + static_cast<int>(second)));
}
