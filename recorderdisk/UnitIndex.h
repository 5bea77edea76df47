#pragma once

// The index of one storage unit: per channel its key-frame entries and its
// record segments (continuous runs of recording), and the unit's events.
// On the disk the index area holds the counts (32 key-frame counts, 32
// segment counts, the event count), then the key-frame entries of the
// channels present in the unit's bitmap, in channel order, then their
// segments the same way, then the events; channels absent from the bitmap
// own no entries whatever their counts say.

#include "FrameOrder.h"
#include "RawReader.h"
#include "UnitFormat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct KeyFrameItem
{
    int64_t pts = 0;  // microseconds
    uint32_t pos = 0; // of the frame head, from the frame area's start
};

struct RecSegItem
{
    uint32_t s = 0;         // first second
    uint32_t e = 0;         // last second
    uint32_t spos = 0;      // position of the segment's first frame
    uint32_t epos = 0;      // end of its frames
    uint32_t totalsize = 0; // bytes of its frames
};

struct EventInfo
{
    int64_t type = 0; // event kinds (bit mask)
    int64_t pts = 0;  // microseconds
    uint32_t pos = 0; // of the event's frame
};

// A record names a segment with 9 bits and an event with 16: entries beyond
// these are never handed out.
inline constexpr size_t kMaxSegmentsPerChannel = 512;
inline constexpr size_t kMaxEventsPerUnit = 65536;

// Damaged bytes between frames that the walk after a checkpoint passed
// over: from the head that is not a frame head to the next one that is.
struct DamagedSpan
{
    uint64_t start = 0;
    uint64_t resume = 0;
};

struct UnitIndex
{
    std::array<uint32_t, kUnitChannels> keyCount{};
    std::array<uint32_t, kUnitChannels> segCount{};
    uint32_t eventCount = 0;
    std::array<std::vector<KeyFrameItem>, kUnitChannels> keys;
    std::array<std::vector<RecSegItem>, kUnitChannels> segments;
    std::vector<EventInfo> events;
    std::vector<DamagedSpan> damaged; // in frame order
    // The times of the first and the last video frame the walk over the
    // frames met (ScanAfterCheckpoint); 0 when it met none.
    int64_t firstVideoPts = 0;
    int64_t lastVideoPts = 0;
};

enum IndexPart : unsigned
{
    kIndexKeys = 1,
    kIndexSegments = 2,
    kIndexEvents = 4,
};

// Loads the parts asked for (a mask of IndexPart) of the index of the unit
// `unit` (the unit's own bytes). False when the index cannot be read or its
// counts would carry an array past the index area; `out` is then empty.
bool LoadUnitIndex(const CRawReader& unit, const UnitLayout& layout, uint32_t chnBitmap, unsigned parts,
                   UnitIndex& out);

// How far on from where a unit's frames seem to end (zeros, foreign data)
// more of its frames are looked for.
inline constexpr uint64_t kZerosReach = 1 << 20;

// For a unit whose index is valid up to a checkpoint: walks the frames
// recorded after the last indexed key frame and adds their key frames,
// segments and opening events to `index` (which holds the loaded key
// frames, segments and events). A unit without a usable index (being
// written, its index damaged, or cut short by the end of its drive) is
// walked so from its first frame, with `index` empty. A head without the
// sync word, with a channel above 31 or with a frame that would run past
// the frame area, a frame whose length runs over the frame heads behind it
// (FrameHeadInside) and frames out of their place in time (OutOfPlaceRun)
// are damage: the walk resumes at the next valid frame head whose time fits
// the unit and notes the span in `index.damaged`; it stops where none
// follows (after zeros, none within kZerosReach), at the end of the frame
// area or of the bytes the drive holds, and at a video frame more than 30
// seconds older than the unit (left from the ring's previous pass).
void ScanAfterCheckpoint(const CRawReader& unit, const UnitLayout& layout, const BlockHead& head,
                         UnitIndex& index);

// Reads the frame head at `position` of the frame area `frames` (the drive
// holds `areaEnd` bytes of it): true when it is a whole frame head there.
bool ReadFrameHeadAt(const CRawReader& frames, uint64_t areaEnd, uint64_t position, FrameHead& frame);

// The bytes of the unit's frame area that can be walked: the whole area, or
// as far as the drive holds it.
uint64_t WalkableFrameArea(const CRawReader& unit, const UnitLayout& layout);

// After damage at `damaged` (an offset of the frame area `frames`, which
// ends at `areaEnd`): the next valid frame head before `limit` whose time
// lies within a day from 30 seconds before `recTime` (payload bytes that
// happen to hold the sync word rarely pass that too); none when there is
// none, or once the frames of the ring's previous pass begin.
std::optional<uint64_t> FindFrameHeadAfter(const CRawReader& frames, uint64_t areaEnd, uint64_t damaged,
                                           uint32_t recTime, uint64_t limit = UINT64_MAX);

// For the valid video frame head `frame` at `position` of the frame area
// `frames`: where the frames out of their place in time that begin with it
// end, as `order` judges the video frames (CFrameOrder; the times of sound,
// event and information frames are no test, as everywhere); none when it is
// in its place.
std::optional<uint64_t> OutOfPlaceRun(CFrameOrder& order, const CRawReader& frames, uint64_t areaEnd,
                                      uint64_t position, const FrameHead& frame, uint32_t recTime);

// Whether the payloads of the frames whose heads lie at `a` and `b` of the
// frame area `frames`, of `length` bytes each, are the same bytes.
bool SamePayload(const CRawReader& frames, uint64_t a, uint64_t b, uint32_t length);

// For the valid frame head `frame` at `position`: when no frame head follows
// the bytes the frame claims (the frames seem to end there) but one lies
// inside them, the frame's length is damage and that head is where the
// frames go on; none when the frame ends where it claims.
std::optional<uint64_t> FrameHeadInside(const CRawReader& frames, uint64_t areaEnd, uint64_t position,
                                        const FrameHead& frame, uint32_t recTime);
