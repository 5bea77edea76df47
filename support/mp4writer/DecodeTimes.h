#pragma once

// Decode times for pictures handed over in decode order with the times they
// are shown (B pictures are shown after pictures decoded after them), as
// muxers give them: the n-th picture is decoded at the (n - d)-th earliest
// presentation time of the stream, d being how many pictures at most are
// decoded ahead of one shown before them (the first d decode times step back
// from the first presentation time by one frame each), so that decode times
// increase evenly. d is learnt from the first kWindow pictures, which wait
// for it. Every picture then waits until kWindow pictures follow it, and its
// decode time is held early enough that each picture in that window can
// still be decoded before it is shown, one millisecond apart at least: a
// stream that reorders deeper than learnt keeps every picture. Only a
// picture that could not be decoded before it is shown even so (deeper than
// the window, or pictures less than a millisecond apart) is shown when it is
// decoded, a few milliseconds late. Times may be negative: pictures decoded
// before the file's start.
//
// Once d is learnt, a picture shown before more than max(d, kLaterDepth) of
// the pictures decoded before it is no reordering of the stream but data
// read out of its place (a damaged recording): it comes late, and is shown a
// millisecond after the latest of them, as a player shows a picture that
// comes late. Were it shown at its own time, the file would tell decoders
// that the stream reorders that deep, and they would hold every later
// picture back.

#include <climits>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <vector>

class CDecodeTimes
{
public:
    static constexpr size_t kWindow = 16;
    // B pictures this deep are the stream's own even where its first
    // pictures showed none.
    static constexpr size_t kLaterDepth = 2;

    struct Picture
    {
        std::vector<uint8_t> bytes;
        int64_t ptsMs = 0;
        bool key = false;
        int64_t dtsMs = 0; // set when settled
    };

    // `frameMs`: the step between decode times before the first picture's
    // presentation time, where the pictures do not show one.
    explicit CDecodeTimes(int64_t frameMs) : m_frameMs(frameMs > 0 ? frameMs : 1) {}

    // Takes the next picture in decode order. A picture that comes late is
    // moved behind the pictures before it; a presentation time that repeats
    // one waiting is moved by `retryStepMs` once; false when it still
    // repeats one: that picture is dropped.
    bool Add(Picture picture, int64_t retryStepMs);
    // No more pictures come: every waiting one is settled.
    void Finish();
    // The settled pictures, in decode order; taken out.
    std::vector<Picture> TakeSettled();

private:
    void Learn();
    void SettleOldest();
    bool Repeats(int64_t ptsMs) const;
    // The time a picture to be shown at `ptsMs` is shown at: its own, or,
    // when it comes late, right after the pictures decoded before it.
    int64_t ShownAt(int64_t ptsMs) const;

    const int64_t m_frameMs;
    std::optional<size_t> m_depth;   // d, once learnt
    std::deque<Picture> m_waiting;   // in decode order
    std::multiset<int64_t> m_unused; // presentation times not yet taken as decode times
    size_t m_settledCount = 0;       // pictures settled so far
    int64_t m_firstShownMs = 0;      // the earliest presentation time, once learnt
    int64_t m_lastDtsMs = INT64_MIN;
    std::deque<int64_t> m_recentMs; // the presentation times of the last kWindow pictures taken
    std::vector<Picture> m_settled;
};
