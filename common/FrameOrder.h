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
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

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
        // Which of the file's streams (a channel's pictures, its sound) the
        // frame belongs to, where the reader knows: the channels' frames of
        // one time may be alike in size without one copying the other.
        int64_t stream = 0;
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
    // A copy of this many frames delivered last at most is told by its
    // frames (a copy of older data breaks away from the times around it).
    static constexpr size_t kRemembered = 4096;
    static constexpr size_t kRememberedHoles = 64;

    // Reading starts afresh (at the beginning, or at a seek's or a step's key
    // frame): the next frame's time and shift are the recording's, or `pts`
    // and `shift` are.
    void Restart(std::optional<int64_t> pts = std::nullopt, std::optional<int64_t> shift = std::nullopt);

    // Whether `frame`, about to be delivered, begins frames out of place.
    // Frames that repeat frames delivered last, in their order (each the
    // stream, time and size of one of them, two of different sizes at least), are a
    // second copy of them, however near their times lie (a stretch written
    // again, which a clock set back never gives: its new pictures differ in
    // size): out of place up to the first frame that repeats none. Else it
    // breaks away when its time lies more than kBreakMicros from the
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
    // Frames more than kBreakMicros behind that fall into a span of time the
    // reading passed over (where frames out of place stood and the
    // recording came back later) are the data moved away from there, out of
    // place as far as they fall into it, also where no frame comes back
    // behind them (at the file's end).
    // Answers the offset where the
    // frames come back, for the reader to report the bytes up to there and
    // resume (the frame there is in place); nothing when the frame is in
    // place, whose time is then taken as the recording's (a break that no
    // frame comes back from is the recording's own: a clock set, a gap,
    // bytes inserted before intact frames).
    std::optional<int64_t> OutOfPlaceUntil(const TimedFrame& frame, const NextFrame& next);

    // The latest time of the frames in their place from `from` on (before
    // `limit`), judged afresh as a reading from there judges them: where a
    // file's tail ends, data of an earlier time moved there does not end
    // the recording. Nothing when no frame lies there.
    static std::optional<int64_t> LatestInPlace(int64_t from, int64_t limit, const NextFrame& next);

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
    // Where the second copy that begins with `frame` ends (the first frame
    // behind it that repeats no frame delivered, or the end of what the
    // look-ahead holds); nothing when `frame` begins none.
    std::optional<int64_t> CopyUntil(const TimedFrame& frame, const NextFrame& next) const;
    // Where the frames from `frame` on that fall into a span of time the
    // reading passed over end; nothing when `frame` is no such frame.
    std::optional<int64_t> HoleFilledUntil(const TimedFrame& frame, const NextFrame& next) const;
    // The first frame delivered after the one numbered `after` (all: none)
    // with the stream, time and size of `frame`: its number.
    std::optional<uint64_t> Delivered(const TimedFrame& frame, std::optional<uint64_t> after) const;
    void Remember(const TimedFrame& frame);

    std::optional<Place> m_place; // none after a restart without a time
    // The frames delivered last (at most kRemembered), by stream, time and
    // size, each with its number in the order delivered.
    using Key = std::tuple<int64_t, int64_t, int64_t>;
    std::deque<std::pair<Key, uint64_t>> m_delivered;
    std::multimap<Key, uint64_t> m_deliveredByTime;
    uint64_t m_count = 0; // frames delivered since the restart
    // Spans of time (from, to) the reading passed over where frames out of
    // place stood, the latest kRememberedHoles.
    std::deque<std::pair<int64_t, int64_t>> m_holes;
};
