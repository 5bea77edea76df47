#pragma once

// Values the readers work out of what a recording stores: calendar times
// and durations from its clocks, degrees from a recorder's GPS reading.

#include "AVFileContract.h"
#include "FrameOrder.h"
#include "PtsArithmetic.h"
#include "WinTypes.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

// The UTC calendar time of seconds since 1970 (a recorder's clock is its own
// local time stored as UTC), with its day of week; all zero when the year
// falls outside what SYSTEMTIME holds.
SYSTEMTIME UtcCalendar(int64_t seconds);

// A recording's files last minutes to hours: a time stamp (microseconds)
// more than a day from the recording's start cannot be one of its times.
// Readers take such a value as damage, never as a time.
constexpr int64_t kMaxPtsDistance = int64_t{86400} * 1000000;

inline bool PtsNear(int64_t pts, int64_t reference)
{
    const int64_t distance = PtsDifference(pts, reference);
    return distance >= -kMaxPtsDistance && distance <= kMaxPtsDistance;
}

// The start time a recording's header tells, as long as it agrees with the
// recording's first frame: within a day of that frame's time (`firstPts`,
// microseconds since 1970, the recorder's clock read as UTC). A header time
// that does not (or is no date) is damage: `damaged` is set and the frame's
// time stands instead. A frame clock that does not count from 1970 (a time
// before 2000) judges nothing.
SYSTEMTIME CheckedStartTime(const SYSTEMTIME& header, int64_t firstPts, bool& damaged);

// Whether a key-frame index (the offsets of its entries, in index order)
// tells that its file was cut short: its last entries name places at or
// behind the file's end, in file order behind the entries inside it. An
// entry out of that order is damage to the index, not a cut.
bool IndexRunsPastEnd(std::span<const int64_t> offsets, int64_t fileSize);

// Whether a file's last pictures are the recording's own latest ones: the
// last picture read in file order (`lastPts`) lies less than a break
// (CFrameOrder::kBreakMicros) before the latest of them (`latestPts`). Data
// moved to the end from elsewhere (a block swapped) ends the file with
// pictures of an earlier time: a frame cut at the end is of that data, and
// the file was not cut short.
inline bool EndsInPlace(int64_t lastPts, int64_t latestPts)
{
    return lastPts >= PtsShift(latestPts, -CFrameOrder::kBreakMicros);
}

// (endPts - beginPts) / 1000, held to the int32 range (pts in microseconds,
// the duration in milliseconds); any pts values may be given.
int32_t DurationMs(int64_t beginPts, int64_t endPts);

// The length in ms of recordings played together as one group: from the
// earliest begin to the latest end (each one's begin plus its duration),
// held to the int32 range; 0 for none. The search lists a group with the
// length the player gives it.
inline int32_t GroupDurationMs(std::span<const _tagRecFileInfo> files)
{
    if (files.empty()) return 0;
    int64_t start = files.front().beginPts;
    for (const _tagRecFileInfo& file : files)
        start = std::min(start, int64_t{file.beginPts});
    int64_t longest = 0;
    for (const _tagRecFileInfo& file : files) {
        // Unsigned: the times come from the files and may lie any distance apart.
        const auto elapsedMs = static_cast<int64_t>(
            (static_cast<uint64_t>(int64_t{file.beginPts}) - static_cast<uint64_t>(start)) / 1000);
        longest = std::max(longest, elapsedMs + file.durationMs);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(longest, 0, std::numeric_limits<int32_t>::max()));
}

// A fix of a recorder's GPS reading in the layout the .264 and .svr
// recorders share: `valid` and the position. Latitude degrees and minutes
// at 4 and 5, longitude's at 6 and 7, their remainders (int32) at 8 and 12,
// the hemisphere letters at 18 and 19 (a latitude is negative unless 'N', a
// longitude unless 'E'). The reading holds at least 20 bytes.
void ReadRecorderFix(const uint8_t* reading, _tagGpsInfo& gps);
