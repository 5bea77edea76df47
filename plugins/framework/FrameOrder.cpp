#include "FrameOrder.h"

#include "RecordingMath.h"

#include <algorithm>

void CFrameOrder::Restart(std::optional<int64_t> pts)
{
    m_latest = pts;
}

std::optional<int64_t> CFrameOrder::OutOfPlaceUntil(const TimedFrame& frame, const NextFrame& next)
{
    if (!m_latest) {
        m_latest = frame.pts;
        return std::nullopt;
    }
    const int64_t earliest = PtsShift(*m_latest, -kBreakMicros);
    const bool ahead = frame.pts > PtsShift(*m_latest, kBreakMicros);
    if (!ahead && frame.pts >= earliest) {
        m_latest = std::max(*m_latest, frame.pts);
        return std::nullopt;
    }
    // Behind a jump ahead, the recording comes back below the jump's time.
    const int64_t below = ahead ? PtsShift(frame.pts, -kBreakMicros) : INT64_MAX;
    const int64_t limit = PtsShift(frame.offset, kLookAheadBytes);
    for (std::optional<TimedFrame> behind = next(frame.end, limit); behind;
         behind = next(behind->end, limit)) {
        if (behind->pts >= earliest && behind->pts < below) {
            // Where the recording comes back is its own, however far on from
            // the latest time (the frames between may have been moved away).
            m_latest = std::max(*m_latest, behind->pts);
            return behind->offset;
        }
        if (behind->end <= behind->offset) break; // no progress: nothing more to look at
    }
    m_latest = frame.pts;
    return std::nullopt;
}
