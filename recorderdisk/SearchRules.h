#pragma once

// The pure rules of the disk search, kept apart from the disk so that they
// can be checked case by case: how a requested time range is clipped to the
// recorded span, how events become event periods, and how recordings are
// cut into normal and alarm pieces by those periods.

#include "Vostrel.h"

#include <cstdint>
#include <functional>
#include <vector>

// Where a requested range [begin, end] lies against the recorded span
// [O, N] (O the oldest unit's RecTime, N the newest's).
enum class ClipKind : int
{
    Nothing = -1,    // ends at or before O
    AfterNewest = 0, // begins after N: only the newest unit
    FromOldest = 1,  // [O, end]
    Inside = 2,      // [begin, end]
    Whole = 3,       // [O, N]
    ToNewest = 4,    // [begin, N]
};

struct RangeClip
{
    ClipKind kind = ClipKind::Nothing;
    uint32_t begin = 0;
    uint32_t end = 0;
};

RangeClip ClipRange(uint32_t oldest, uint32_t newest, uint32_t begin, uint32_t end);

// One event with the span its unit records around an event: `before`
// seconds before it (the unit's pre_RecTime) and `after` seconds after it
// (AlmDelayTime).
struct PeriodEvent
{
    int64_t type = 0;
    uint32_t time = 0;
    uint32_t before = 0;
    uint32_t after = 0;
};

// Event periods, in the order of the events: an event opens a period at
// time - before; a later event whose own begin lies inside the open period
// joins it (the kinds are ORed), any other opens the next one; after each
// event the period ends at its time + after. Periods that overlap are then
// joined, so the result is sorted and disjoint.
std::vector<EventPeriodItem_t> BuildEventPeriods(const std::vector<PeriodEvent>& events);

// Cuts each recording by the periods: the parts outside every period are
// normal pieces (eventMask 0), the parts inside a period alarm pieces with
// the period's kinds; neighbouring pieces share their boundary second.
// Recordings are taken in groups of at most 32 consecutive ones of one unit
// and segment number (the channels of one stretch of recording), and each
// group's pieces come out slice by slice in time order, the group's order
// within a slice. With `filter` 0, normal pieces of channels the unit
// stores (`storedChannels` of the unit) and every alarm piece are kept;
// otherwise only alarm pieces whose kinds share a bit with the filter.
// Pieces shorter than 2 seconds are dropped. Every other field of a piece
// is its recording's.
std::vector<RecordItem_t> CutByPeriods(const std::vector<RecordItem_t>& records,
                                       const std::vector<EventPeriodItem_t>& periods, int64_t filter,
                                       const std::function<uint32_t(uint32_t unit)>& storedChannels);

inline uint32_t RecordUnit(uint32_t recordWord)
{
    return recordWord >> 16;
}
inline uint32_t RecordSegment(uint32_t recordWord)
{
    return recordWord & 0x1FF;
}
inline uint32_t MakeRecordWord(uint32_t unit, uint32_t channel, uint32_t segment)
{
    return unit << 16 | channel << 9 | segment;
}
