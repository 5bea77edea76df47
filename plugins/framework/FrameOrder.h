#pragma once

// Data out of its place in a recording: a copy of its own later or earlier
// frames inserted or written over others, or blocks of it swapped. Read in
// file order, such frames break away from the times of the recording and
// the frames behind them come back to those times: the frames between are
// damage, not times. A reader that delivered them would make play and
// conversion jump to their time and pass over the intact pictures around
// them; passed over (and reported), the intact pictures keep their order.
// A reader keeps one object and asks it about every frame that carries a
// time of its own before delivering it; one thread at a time (the reader's
// lock).

#include <cstdint>
#include <functional>
#include <optional>

class CFrameOrder
{
public:
    // A frame that carries a time of its own: where its head lies, where it
    // ends, its time (microseconds).
    struct TimedFrame
    {
        int64_t offset = 0;
        int64_t end = 0;
        int64_t pts = 0;
    };
    // The reader's next whole frame with a time of its own that begins at or
    // after `from` and before `limit`, past damage without reporting it;
    // nothing when there is none.
    using NextFrame = std::function<std::optional<TimedFrame>(int64_t from, int64_t limit)>;

    // A time more than this ahead of the latest time read in place, or
    // behind it, breaks away from the recording's times.
    static constexpr int64_t kBreakMicros = 1000000;
    // The frames out of place must end within this many bytes of their first.
    static constexpr int64_t kLookAheadBytes = 1 << 20;

    // Reading starts afresh (at the beginning, or at a seek's or a step's key
    // frame): the next frame's time is the recording's, or `pts` is.
    void Restart(std::optional<int64_t> pts = std::nullopt);

    // Whether `frame`, about to be delivered, begins frames out of place: its
    // time breaks away and, within kLookAheadBytes, the frames behind it come
    // back (no earlier than the latest time read, less kBreakMicros, and, when
    // it jumped ahead, earlier than its time less kBreakMicros). Answers the
    // offset where they come back, for the reader to report the bytes up to
    // there and resume (the frame there is in place); nothing when the frame
    // is in place, whose time is then taken as the recording's (a break that
    // no frame comes back from is the recording's own: a clock set, a gap).
    std::optional<int64_t> OutOfPlaceUntil(const TimedFrame& frame, const NextFrame& next);

private:
    std::optional<int64_t> m_latest; // the latest time read in place
};
