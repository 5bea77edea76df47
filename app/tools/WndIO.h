#pragma once

// The I/O page of the curve panel: up to 16 lanes, each one alarm input of
// the recorder as a high or low level over the day axis, four shown at a
// time with a row slider when there are more.
//
// How the program feeds it, on the user-interface thread:
// - after a search: SetIONames (the folder's I/O names);
// - a group starts playing: ClearStates, SetFileInfo, ResetTimeRange;
// - each status block of the playing group: AddIOState (frame pts, the
//   block's input bits, 0);
// - the user moves the play position: SetCurrentTime (seconds from the
//   group's start);
// - the play position jumped past time not played: BreakLines.
// A recording that crosses midnight is shown as the speed curve shows it.
//
// Thread: the user-interface thread.

#include "AVFileContract.h"
#include "CurveClock.h"
#include "DrawPulse.h"
#include "WndCurveBase.h"

#include <array>
#include <functional>

class CWndIO : public CWndCurveBase
{
public:
    static constexpr int kLaneCount = 16;
    static constexpr int kFedLanes = 8; // a status block carries eight inputs
    static constexpr int kShownLanes = 4; // lanes without names, and lanes shown at a time

    explicit CWndIO(QWidget* parent = nullptr);

    // Lanes 1..count named from the record (at most 16); nothing for a
    // count of 0 or less.
    void SetIONames(const _tagIOName* names);
    // The first lane shown, held so that the last page stays full.
    void ScrollToLane(int pos);
    void SetFileInfo(const _tagRecFileInfo* info);
    // Every lane's range becomes the whole day.
    void ResetTimeRange();
    // Lanes 1..8 take bits 0..7 at the frame's second of the day.
    void AddIOState(int64_t pts, uint8_t bits, int32_t value);
    void ClearStates();
    // No recording: no samples, the four lanes named "I/O_n", today's day,
    // the whole day in view.
    void ClearRecording();
    // Drops the samples after the play position, given in seconds from the
    // group's start.
    void SetCurrentTime(int secondsFromStart);
    // Each lane's next sample starts a level of its own.
    void BreakLines();
    const CCurveClock& GetClock() const { return m_clock; }

    int GetLaneCount() const { return m_laneCount; }
    int GetFirstLane() const { return m_firstLane; }
    const CDrawPulse& GetLane(int i) const { return m_lanes[static_cast<size_t>(i)]; }

protected:
    int OnCreate() override;
    void DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end) override;
    void SetTimeRange(double begin, double end) override;
    QString FormatTimeText(double second, mfcx::Point point) override;
    void OnScrollRows(int pos) override;

private:
    // Lanes 1..count, named by `nameOf` (an empty name: "I/O_n").
    void SetLanes(int count, const std::function<QString(int lane)>& nameOf);

    std::array<CDrawPulse, kLaneCount> m_lanes;
    int m_laneCount = kShownLanes;
    int m_visibleLanes = kShownLanes;
    int m_firstLane = 0;
    CCurveClock m_clock;
};
