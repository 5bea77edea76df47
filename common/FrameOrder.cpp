#include "FrameOrder.h"

#include "PtsArithmetic.h"

#include <algorithm>
#include <limits>

void CFrameOrder::Restart(std::optional<int64_t> pts, std::optional<int64_t> shift)
{
    m_place.reset();
    if (pts) m_place = Place{*pts, *pts, shift};
    m_delivered.clear();
    m_deliveredByTime.clear();
    m_count = 0;
    m_holes.clear();
}

std::optional<int64_t> CFrameOrder::HoleFilledUntil(const TimedFrame& frame, const NextFrame& next) const
{
    if (frame.pts >= PtsShift(m_place->latest, -kBreakMicros)) return std::nullopt;
    const auto hole = std::find_if(m_holes.begin(), m_holes.end(), [&](const std::pair<int64_t, int64_t>& h) {
        return h.first < frame.pts && frame.pts < h.second;
    });
    if (hole == m_holes.end()) return std::nullopt;
    int64_t end = frame.end;
    const int64_t limit = PtsShift(frame.offset, kLookAheadBytes);
    for (std::optional<TimedFrame> behind = next(frame.end, limit); behind;
         behind = next(behind->end, limit)) {
        if (behind->pts <= hole->first || behind->pts >= hole->second) return behind->offset;
        end = behind->end;
        if (behind->end <= behind->offset) break; // no progress: nothing more to look at
    }
    return end;
}

std::optional<uint64_t> CFrameOrder::Delivered(const TimedFrame& frame, std::optional<uint64_t> after) const
{
    std::optional<uint64_t> first;
    const auto [from, to] = m_deliveredByTime.equal_range(Key{frame.stream, frame.pts, frame.end - frame.offset});
    for (auto it = from; it != to; ++it) {
        if ((!after || it->second > *after) && (!first || it->second < *first)) first = it->second;
    }
    return first;
}

void CFrameOrder::Remember(const TimedFrame& frame)
{
    const Key key{frame.stream, frame.pts, frame.end - frame.offset};
    m_delivered.emplace_back(key, m_count);
    m_deliveredByTime.emplace(key, m_count);
    ++m_count;
    if (m_delivered.size() <= kRemembered) return;
    const auto [oldKey, oldNumber] = m_delivered.front();
    m_delivered.pop_front();
    const auto [from, to] = m_deliveredByTime.equal_range(oldKey);
    for (auto it = from; it != to; ++it) {
        if (it->second != oldNumber) continue;
        m_deliveredByTime.erase(it);
        break;
    }
}

std::optional<int64_t> CFrameOrder::CopyUntil(const TimedFrame& frame, const NextFrame& next) const
{
    std::optional<uint64_t> match = Delivered(frame, std::nullopt);
    if (!match) return std::nullopt;
    // Sound frames of one size at times the clock repeats are no copy by
    // themselves: the frames repeated must differ in size. Nor are the
    // channels' frames of one time, alike in size, that follow each other:
    // the frames repeated must differ in time.
    const int64_t size = frame.end - frame.offset;
    bool sizesDiffer = false;
    bool timesDiffer = false;
    int matched = 1;
    int64_t end = frame.end;
    const int64_t limit = PtsShift(frame.offset, kLookAheadBytes);
    for (std::optional<TimedFrame> behind = next(frame.end, limit); behind;
         behind = next(behind->end, limit)) {
        const std::optional<uint64_t> repeated = Delivered(*behind, match);
        if (!repeated) {
            end = behind->offset;
            break;
        }
        match = repeated;
        ++matched;
        sizesDiffer = sizesDiffer || behind->end - behind->offset != size;
        timesDiffer = timesDiffer || behind->pts != frame.pts;
        end = behind->end;
        if (behind->end <= behind->offset) break; // no progress: nothing more to look at
    }
    if (matched < 2 || !sizesDiffer || !timesDiffer) return std::nullopt;
    return end;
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
        Remember(frame);
        return std::nullopt;
    }
    // A second copy of what was delivered, its times near or not.
    if (const std::optional<int64_t> copyEnd = CopyUntil(frame, next)) return copyEnd;
    const std::optional<Run> run = BreakAway(*m_place, frame, PtsShift(frame.offset, kLookAheadBytes), next);
    if (!run || Stands(frame, *run, next)) {
        // Data moved away from a place passed over is out of place wherever
        // it lies.
        if (const std::optional<int64_t> filled = HoleFilledUntil(frame, next)) return filled;
        // A time that breaks away and stands is the recording's own.
        const bool near = frame.pts >= PtsShift(m_place->latest, -kBreakMicros) &&
                          frame.pts <= PtsShift(m_place->latest, kBreakMicros);
        m_place = Place{near ? std::max(m_place->latest, frame.pts) : frame.pts, frame.pts, frame.shift};
        Remember(frame);
        return std::nullopt;
    }
    // Where the recording comes back is its own, however far on from the
    // latest time (the frames between may have been moved away).
    if (run->back.pts > m_place->latest) {
        m_holes.emplace_back(m_place->latest, run->back.pts);
        if (m_holes.size() > kRememberedHoles) m_holes.pop_front();
    }
    m_place = Place{std::max(m_place->latest, run->back.pts), run->back.pts, run->back.shift};
    return run->back.offset;
}

std::optional<int64_t> CFrameOrder::LatestInPlace(int64_t from, int64_t limit, const NextFrame& next)
{
    CFrameOrder order;
    std::optional<int64_t> latest;
    for (std::optional<TimedFrame> frame = next(from, limit); frame;) {
        const std::optional<int64_t> resume = order.OutOfPlaceUntil(*frame, next);
        if (!resume) latest = std::max(latest.value_or(frame->pts), frame->pts);
        const int64_t behind = resume.value_or(frame->end);
        if (behind <= frame->offset) break; // no progress
        frame = next(behind, limit);
    }
    return latest;
}
