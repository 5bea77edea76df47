#pragma once

// The storage units of one media partition as the ring the recorder fills:
// the bad-unit bitmap and the unit counter table (read on first use and
// kept), the heads and tails of single units, and which unit is the newest
// and which the oldest. Shared by the search and the read side; one user at
// a time.
//
// A unit is usable when its bitmap bit is clear and its counter byte is 0;
// valid when it is usable and its head carries the valid flag; recorded
// when it is valid and its RecTime and RecSeq are not 0. Between the oldest
// and the newest unit, RecSeq grows by one per unit in ring order and
// RecTime does not fall.

#include "MediaPartHead.h"
#include "RawReader.h"
#include "ReadProblemReport.h"
#include "UnitFormat.h"

#include <cstdint>
#include <optional>
#include <vector>

class CUnitRing
{
public:
    // `partition` covers the whole partition; `head` passed the header check.
    CUnitRing(const CRawReader& partition, const MediaPartHead& head);

    uint32_t Count() const { return m_count; }
    const UnitLayout& Layout() const { return m_layout; }
    // The bytes of unit `unit` (< Count()).
    CRawReader UnitReader(uint32_t unit) const;

    // The tables; false when they cannot be read (then no unit is usable).
    bool LoadTables();
    bool IsMarkedBad(uint32_t unit);
    uint8_t Counter(uint32_t unit);
    bool IsUsable(uint32_t unit);

    std::optional<BlockHead> ReadHeadSummary(uint32_t unit) const;
    std::optional<BlockHead> ReadHead(uint32_t unit) const;
    // The tail, with its extension record in layout 1.
    std::optional<BlockTail> ReadTail(uint32_t unit) const;
    // The store map of layout 1; every channel stored in the other layout.
    std::optional<StoreMap> ReadStoreMap(uint32_t unit) const;

    bool IsValid(uint32_t unit);
    bool IsRecorded(uint32_t unit);
    // The head summary of a recorded unit.
    std::optional<BlockHead> RecordedSummary(uint32_t unit);

    // The valid unit with the highest RecSeq, found by bisection over the
    // unit numbers; none when no unit is valid.
    std::optional<uint32_t> FindNewest();
    // The first valid unit after the newest in ring order, or, while the
    // ring has not wrapped (that unit is free), the first valid unit from 0.
    std::optional<uint32_t> FindOldest(uint32_t newest);

    // Where a recording that runs past the end of `unit` (whose RecSeq is
    // `recSeq`) goes on: the first unit after it in ring order that is not
    // marked bad, has a valid head and, when its tail's closeFlag is 1, a
    // RecSeq not below `recSeq`; and only when that unit's RecSeq is exactly
    // one higher. Deleted units count (their counter byte is not looked at).
    std::optional<uint32_t> FindContinuation(uint32_t unit, uint32_t recSeq);

    // Whether the drive (a disk image cut short) ends inside the unit's
    // bytes or before them.
    bool IsCut(uint32_t unit) const;
    // Reports, once per `report`, that the drive ends inside the partition:
    // the partition's bytes from where the drive ends, with the milliseconds
    // of pictures that remain in the unit the cut ends (`remainMs`, where
    // known). Nothing when the drive holds the whole partition.
    void ReportCut(CDamageReport& report, std::optional<int64_t> remainMs) const;
    // The unit in which the drive ends, when it ends inside the unit area.
    std::optional<uint32_t> CutUnit() const;

    uint32_t Next(uint32_t unit) const { return unit + 1 == m_count ? 0 : unit + 1; }
    uint32_t Prev(uint32_t unit) const { return unit == 0 ? m_count - 1 : unit - 1; }
    // Units from `from` to `to` in ring order, both counted.
    uint32_t RingSpan(uint32_t from, uint32_t to) const { return (to + m_count - from) % m_count + 1; }

private:
    std::optional<uint32_t> FirstValidAtOrBelow(uint32_t unit, uint32_t low);

    CRawReader m_partition;
    uint32_t m_count;
    uint32_t m_blkSize;
    uint32_t m_bbTabOffs;
    uint32_t m_bbCounterOffs;
    UnitLayout m_layout;
    bool m_tablesRead = false;
    bool m_tablesOk = false;
    std::vector<uint8_t> m_bitmap;
    std::vector<uint8_t> m_counters;
};
