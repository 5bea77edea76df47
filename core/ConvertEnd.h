#pragma once

// How a conversion's data ended (AVPLAY_GetConvertEnd), and what the job
// gathers to tell it.

#include "ReadProblems.h"

// The sound of one source (not decoded, or its tracks beyond the one
// played) and the pictures of up to 16.
inline constexpr int kMaxLeftOutTracks = 17;

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#pragma pack(push, 4)
// A track of the source that the output leaves out because the player does
// not play it, with the reason its reader gave (ReadProblems.h).
struct _tagConvertLeftOut
{
    int32_t reasonCode; // VideoNotDecoded, SoundNotDecoded, OtherSoundTracks or OtherVideoTracks
    int32_t channel;    // of a grid's source, from 1; 0 for the output's only source
    int32_t figureCount;
    int32_t figures[3];
    char detail[64]; // the reason's detail, NUL-terminated (cut to fit)
};
static_assert(sizeof(_tagConvertLeftOut) == 88);

// How a conversion's data ended.
struct _tagConvertEnd
{
    int32_t askedMs;       // the range asked for
    int32_t heldMs;        // of it, from its start to where the source's data ended
    int32_t damagedRanges; // ranges of damaged data the source's readers passed over in it
    // Where the output holds less than asked or passes over damage: the
    // first reason a reader gave (a ReasonCode of ReadProblems.h: a cut with
    // the ms that remain), 0 for none; its figures as the code counts them
    // (held to the int32 range). Where it holds what was asked, but the
    // range reaches the end of the pictures a file cut short kept: that
    // cut (the output holds all the recording kept, not all it recorded).
    int32_t reasonCode;
    int32_t figureCount;
    int32_t figures[3];
    // The tracks left out: the sound of the source that gives it, the
    // pictures of any source (at most one entry per source).
    int32_t leftOutCount;
    _tagConvertLeftOut leftOut[kMaxLeftOutTracks];
};
#pragma pack(pop)
static_assert(sizeof(_tagConvertEnd) == 36 + 17 * 88);

// What a conversion learns of its source while it opens and reads it: the
// read problems its own readers report (heard on the job's threads only,
// so a playback of the same files meanwhile does not count) and how far the
// source's data reached of the range asked. The open's thread and the
// worker take turns; the end is asked for from any thread.
class CConvertEnd
{
public:
    // A track the output leaves out: `channel` 0, or the grid's channel from 1.
    struct LeftOutTrack
    {
        int channel = 0;
        ReadReason reason;
    };

    // What the readers reported while the job opened its source, and the
    // tracks the output leaves out.
    void Opened(std::vector<ReadProblem> problems, std::vector<LeftOutTrack> leftOut);
    // At the end of the data: the range asked (ms from the source's start),
    // the last position the data reached and what the readers reported
    // while the worker read. Files of one channel converted one after
    // another count their range from the first's start to the last's, so
    // their data's end is not measured against it (`measured` false). A
    // range that reaches the end of the pictures a file cut short kept
    // (told at the open) tells the cut, also where it holds all it asked.
    // Pictures the output left out as read out of their place
    // (`leftOutOfPlace`) count as a damaged range passed over.
    void Ended(int startMs, int endMs, int position, bool measured, const std::vector<ReadProblem>& problems,
               bool leftOutOfPlace = false);
    // False before the end.
    bool Get(_tagConvertEnd& out) const;

private:
    mutable std::mutex m_lock;
    std::vector<ReadProblem> m_opened;   // guarded by m_lock
    std::vector<LeftOutTrack> m_leftOut; // guarded by m_lock
    std::optional<_tagConvertEnd> m_end; // guarded by m_lock
};
