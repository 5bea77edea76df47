#pragma once

// Data out of its place in a recording: a copy of its own later or earlier
// frames inserted or written over others, or blocks of it swapped. Read in
// file order, such frames break away from the times of the recording and
// the frames behind them come back to those times: the frames between are
// damage, not times. A reader that delivered them would make play and
// conversion jump to their time and pass over the intact pictures around
// them; passed over (and reported), the intact pictures keep their order.
// One judgement for every reader, the disk's included: a reader keeps one
// object and asks it about every frame that carries a time of its own
// before delivering it; one thread at a time (the reader's lock).

#include <cstdint>
#include <functional>
#include <optional>

class CFrameOrder
{
public:
    // A frame that carries a time of its own: where its head lies, where it
    // ends, its time (microseconds); for a format whose frames name their
    // own offset, how far the frame lies from it (bytes inserted or lost
    // before it move intact frames away from it; a copy names where it was
    // copied from).
    struct TimedFrame
    {
        int64_t offset = 0;
        int64_t end = 0;
        int64_t pts = 0;
        std::optional<int64_t> shift = std::nullopt;
    };
    // The reader's next whole frame with a time of its own that begins at or
    // after `from` and before `limit`, past damage without reporting it;
    // nothing when there is none.
    using NextFrame = std::function<std::optional<TimedFrame>(int64_t from, int64_t limit)>;

    // A time more than this ahead of the latest time read in place, or
    // behind it, breaks away from the recording's times.
    static constexpr int64_t kBreakMicros = 1000000;
    // How far frames copied from elsewhere that lie within a break may reach
    // outside the times around them: channels and sound are not written in
    // strict time order.
    static constexpr int64_t kSkewMicros = kBreakMicros / 4;
    // The frames out of place must end within this many bytes of their first.
    static constexpr int64_t kLookAheadBytes = 1 << 20;
    // and hold together but for this many breaks (blocks from several places
    // one behind the other): frames behind that break away from each other
    // more often are the recording's own rhythm (pictures seconds apart).
    static constexpr int kMaxBreaks = 8;

    // Reading starts afresh (at the beginning, or at a seek's or a step's key
    // frame): the next frame's time and shift are the recording's, or `pts`
    // and `shift` are.
    void Restart(std::optional<int64_t> pts = std::nullopt, std::optional<int64_t> shift = std::nullopt);

    // Whether `frame`, about to be delivered, begins frames out of place.
    // It breaks away when its time lies more than kBreakMicros from the
    // latest time read in place, or when its shift differs from the frame
    // read before it. Frames that broke away are out of place when, within
    // kLookAheadBytes, the frames behind them come back: with a jump of more
    // than kBreakMicros to no earlier than the latest time less kBreakMicros
    // (and, after a jump ahead, earlier than the jump's time less
    // kBreakMicros; frames that catch up without a jump, as after a clock set
    // back a little, are the recording's own); or, after a change of shift,
    // to another shift, with the frames between reaching more than
    // kSkewMicros outside the times of the frames before and behind them.
    // Of the frames that broke away and the stretch behind them, when the
    // stretch would break away in the same way were they in place, the
    // longer one stands: behind data moved away the intact frames run on.
    // Answers the offset where the
    // frames come back, for the reader to report the bytes up to there and
    // resume (the frame there is in place); nothing when the frame is in
    // place, whose time is then taken as the recording's (a break that no
    // frame comes back from is the recording's own: a clock set, a gap,
    // bytes inserted before intact frames).
    std::optional<int64_t> OutOfPlaceUntil(const TimedFrame& frame, const NextFrame& next);

private:
    // What the frames read in place tell: their latest time, and the time
    // and shift of the last one.
    struct Place
    {
        int64_t latest = 0;
        int64_t previous = 0;
        std::optional<int64_t> shift = std::nullopt;
    };
    // Frames that broke away from a place and the frame where the recording
    // comes back behind them.
    struct Run
    {
        int64_t first = 0;    // the earliest time of the frames out of place
        int64_t last = 0;     // their latest time
        int64_t previous = 0; // the time of the last of them
        TimedFrame back;
    };

    // The run that begins with `frame` when it breaks away from `place` and
    // the recording comes back before `limit`; nothing when it is in place.
    static std::optional<Run> BreakAway(const Place& place, const TimedFrame& frame, int64_t limit,
                                        const NextFrame& next);
    // Whether the run from `frame` is the recording's own after all: the
    // stretch behind it would break away from it in the same way, and is
    // not longer.
    static bool Stands(const TimedFrame& frame, const Run& run, const NextFrame& next);

    std::optional<Place> m_place; // none after a restart without a time
};
