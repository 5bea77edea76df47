#pragma once

// The index of one storage unit as the search reads it: its head, state,
// record segments and events (with the frames after a checkpoint
// scanned in). The unit last asked for stays loaded while it is asked
// again. One user at a time.

#include "ReadProblemReport.h"
#include "UnitIndex.h"
#include "UnitRing.h"
#include "Vostrel.h"

#include <cstdint>
#include <optional>
#include <vector>

// What one unit's record search looks for.
struct RecordQuery
{
    uint32_t begin = 0;
    uint32_t end = 0;
    int32_t channel = -1;  // -1 all channels
    uint32_t lockMask = 0; // channels hidden from the search
    int64_t filter = 0;    // event kinds; 0 any recording
};

class CSearchBlock
{
public:
    explicit CSearchBlock(CUnitRing& ring) : m_ring(ring) {}

    // Loads the unit (head, tail, segments, events), walking the frames no
    // index covers (ScanAfterCheckpoint) and reporting the damaged spans the
    // walk passed over, once per search; false when the head or the tail
    // cannot be read (a unit the drive's end cuts has no tail and is walked).
    bool LoadUnit(uint32_t unit);

    // The recordings of the unit in [begin, end], appended to `out`: for a
    // unit being written (or one without a usable index, or cut by the end
    // of its drive), one record per present channel that has frames, from
    // its start to the last second of those frames, at most to the next
    // midnight or 12 hours on, whichever comes first (kind 1); for
    // a closed or checkpointed unit its segments (kind 0 or 2) in segment
    // order, all channels of one segment number together, each clipped to
    // the range and carrying the kinds of its first event (with a filter,
    // only segments that have a matching event). With `events`, the unit's
    // events strictly inside (begin, end) that match the filter (any event
    // without one) are appended too. The number of records appended, -1
    // when the unit cannot be read.
    int SearchRecords(uint32_t unit, const RecordQuery& query, std::vector<RecordItem_t>& out,
                      std::vector<EventItem_t>* events);

    // The loaded unit's events strictly inside (begin, end) whose kinds share
    // a bit with `filter` (any event when it is 0).
    void CollectEvents(uint32_t begin, uint32_t end, int64_t filter, std::vector<EventItem_t>& events) const;

    // The loaded unit's head and index.
    const BlockHead& Head() const { return m_head; }
    const UnitIndex& Index() const { return m_index; }

private:
    int64_t FirstEventType(uint32_t s, uint32_t e, int64_t filter) const;
    void OpenUnitRecords(uint32_t unit, const RecordQuery& query, std::vector<RecordItem_t>& out) const;
    bool TakeSegment(uint32_t unit, int channel, uint32_t j, const RecordQuery& query,
                     std::vector<RecordItem_t>& out) const;

    CUnitRing& m_ring;
    std::optional<uint32_t> m_unit; // the loaded unit
    BlockHead m_head;
    UnitState m_state = UnitState::Invalid;
    UnitIndex m_index;
    CDamageReport m_damage; // of the walks over the frames
};
