#pragma once

// The time base of a curve fed from the playing recording: the recording's
// start, its begin pts, and the second of the shown day at which it starts.
// Frame time stamps become seconds of the shown day through SecondOf, play
// positions (seconds from the group's start) through SecondOfPlay, and the
// cursor text names the date and time of a second of the shown day.
//
// Thread: the user-interface thread (the window that owns it).

#include "AVFileContract.h"

#include <QString>

#include <cstdint>

class CCurveClock
{
public:
    // Starts with no day (nothing loaded) and begin pts 0.
    CCurveClock() = default;

    struct Range
    {
        int begin;
        int end;
    };
    // Takes the recording's start and begin pts, and answers the range
    // that shows the recording: its start to its end. With `moveToEndDay`,
    // a recording that runs past midnight is shown on the day it ends: the
    // whole day, with the start second moved back a day (its part before
    // midnight lies left of the axis).
    Range Load(const _tagRecFileInfo& info, bool moveToEndDay);
    // The shown day becomes the date at 00:00:00 (the begin pts and start
    // second stay).
    void SetDate(int year, int month, int day);

    int SecondOf(int64_t pts) const;
    int SecondOfPlay(int secondsFromStart) const { return m_startSecond + secondsFromStart; }
    // "yyyy-mm-dd hh:mm:ss" of the shown day at int(second) seconds; empty
    // with no day: an empty curve names none.
    QString FormatTime(double second) const;

    const SYSTEMTIME& GetStart() const { return m_start; }
    int GetStartSecond() const { return m_startSecond; }

private:
    SYSTEMTIME m_start{};  // the recording's start; year 0: no day
    int m_dayShown = 0;    // days from the start's date to the shown day
    int m_startSecond = 0; // the start's second of the shown day
    int64_t m_beginPts = 0;
};
