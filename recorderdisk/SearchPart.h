#pragma once

// One media partition opened for searching: its header, the unit ring and
// the range logic of the searches (where a range starts in the ring, the
// walk over the units, the event periods, the day list, the unit lists).
// Results go into plain vectors; the exports hand them out as lists. One
// user at a time.

#include "MediaPartHead.h"
#include "SearchBlock.h"
#include "SearchRules.h"
#include "SectorCache.h"
#include "UnitRing.h"
#include "Vostrel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CSearchPart
{
public:
    // Opens the drive and reads the header; false when the drive cannot be
    // read or the header is refused (the object is then closed).
    bool Open(const PartOpenParam& param);
    void Close();
    bool IsOpen() const { return m_ring != nullptr; }
    const MediaPartHead& Head() const { return m_head; }

    // What the drive delivered so far (for measurements).
    const CDiskDevice& Device() const { return m_cache.Device(); }

    // The recording pieces of the request (see DR_Search).
    void Search(const SearchParam_t& param, uint32_t lockMask, std::vector<RecordItem_t>& out);
    // Every recording of one unit, whole; its events when asked for.
    void SearchUnit(uint32_t unit, uint32_t lockMask, std::vector<RecordItem_t>& out,
                    std::vector<EventItem_t>* events);
    void CollectDays(std::vector<uint32_t>& days);
    void UnitList(std::vector<UnitItem_t>& units);
    void BadUnitList(std::vector<UnitItem_t>& units);
    // True when the text is the disk's password (exact comparison).
    bool CheckPassword(const char* password) const;

private:
    struct Span
    {
        uint32_t oldest = 0;
        uint32_t newest = 0;
        uint32_t oldestTime = 0;
        uint32_t newestTime = 0;
    };
    struct DayUnit
    {
        uint32_t unit;
        uint32_t start;
        uint32_t end;
    };

    std::optional<Span> RecordedSpan();
    uint32_t StartUnit(const Span& span, const RangeClip& clip);
    uint32_t UnitHolding(uint32_t low, uint32_t high, uint32_t time);
    std::optional<uint32_t> FirstRecorded(uint32_t from, uint32_t to, bool forward);
    void CollectDaysBetween(const DayUnit& a, const DayUnit& b, std::vector<uint32_t>& days, int depth);
    std::optional<DayUnit> DescribeByTail(uint32_t unit);
    uint32_t StoredChannels(uint32_t unit);
    // Reports, at the search's first call, that the drive ends inside the
    // partition (a disk image cut short), with what remains of the recording
    // of the unit the cut ends.
    void ReportCut();

    CSectorCache m_cache;
    PartOpenParam m_param;
    MediaPartHead m_head;
    std::unique_ptr<CUnitRing> m_ring;
    std::unique_ptr<CSearchBlock> m_block;
    CDamageReport m_damage; // of the cut
    bool m_cutLooked = false;
};
