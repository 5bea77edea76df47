#include "FrameOrder.h"

#include "PtsArithmetic.h"

#include <algorithm>
#include <limits>

void CFrameOrder::Restart(std::optional<int64_t> pts, std::optional<int64_t> shift)
{
    m_place.reset();
    if (pts) m_place = Place{*pts, *pts, shift};
}

std::optional<CFrameOrder::Run> CFrameOrder::BreakAway(const Place& place, const TimedFrame& frame,
                                                       int64_t limit, const NextFrame& next)
{
    const int64_t earliest = PtsShift(place.latest, -kBreakMicros);
    const bool ahead = frame.pts > PtsShift(place.latest, kBreakMicros);
    const bool jumped = ahead || frame.pts < earliest;
    bool moved = frame.shift && place.shift && *frame.shift != *place.shift;
    if (!jumped && !moved) return std::nullopt;
    // Behind a jump ahead, the recording comes back below the jump's time.
    const int64_t below = ahead ? PtsShift(frame.pts, -kBreakMicros) : std::numeric_limits<int64_t>::max();
    Run run{frame.pts, frame.pts, frame.pts, {}};
    int breaks = 0;
    for (std::optional<TimedFrame> behind = next(frame.end, limit); behind;
         behind = next(behind->end, limit)) {
        // The recording comes back with a jump: frames that catch up with
        // the latest time (a clock set back a little) are its own.
        const bool jumps = behind->pts > PtsShift(run.previous, kBreakMicros) ||
                           behind->pts < PtsShift(run.previous, -kBreakMicros);
        if (jumped && jumps && behind->pts >= earliest && behind->pts < below) {
            run.back = *behind;
            return run;
        }
        if (moved && behind->shift != frame.shift) {
            // Data from elsewhere reaches outside the times around it; bytes
            // inserted or lost around intact frames shift them too, but leave
            // their times between their neighbours'.
            if (PtsDifference(place.previous, run.first) > kSkewMicros ||
                PtsDifference(run.last, behind->pts) > kSkewMicros) {
                run.back = *behind;
                return run;
            }
            if (!jumped) return std::nullopt;
            moved = false; // the time alone tells from here on
        }
        run.first = std::min(run.first, behind->pts);
        run.last = std::max(run.last, behind->pts);
        run.previous = behind->pts;
        if (jumps && ++breaks > kMaxBreaks) break;
        if (behind->end <= behind->offset) break; // no progress: nothing more to look at
    }
    return std::nullopt;
}

bool CFrameOrder::Stands(const TimedFrame& frame, const Run& run, const NextFrame& next)
{
    // The stretch behind counts only as far as the run is long.
    const int64_t length = run.back.offset - frame.offset;
    const Place asIfInPlace{std::max(frame.pts, run.last), run.previous, frame.shift};
    return BreakAway(asIfInPlace, run.back, PtsShift(run.back.offset, length + 1), next).has_value();
}

std::optional<int64_t> CFrameOrder::OutOfPlaceUntil(const TimedFrame& frame, const NextFrame& next)
{
    if (!m_place) {
        m_place = Place{frame.pts, frame.pts, frame.shift};
        return std::nullopt;
    }
    const std::optional<Run> run = BreakAway(*m_place, frame, PtsShift(frame.offset, kLookAheadBytes), next);
    if (!run || Stands(frame, *run, next)) {
        // A time that breaks away and stands is the recording's own.
        const bool near = frame.pts >= PtsShift(m_place->latest, -kBreakMicros) &&
                          frame.pts <= PtsShift(m_place->latest, kBreakMicros);
        m_place = Place{near ? std::max(m_place->latest, frame.pts) : frame.pts, frame.pts, frame.shift};
        return std::nullopt;
    }
    // Where the recording comes back is its own, however far on from the
    // latest time (the frames between may have been moved away).
    m_place = Place{std::max(m_place->latest, run->back.pts), run->back.pts, run->back.shift};
    return run->back.offset;
}
