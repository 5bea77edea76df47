/*
 * Answers a search for records and events one unit at a time. LoadUnit reads a unit's head and
 * tail, classifies the unit, and loads its index. Frames that no index covers are walked, and any
 * damage found is reported. The loaded unit is kept by number, so repeated searches of the same
 * unit skip the reload. SearchRecords then follows the unit's state. A unit being written gives
 * one whole-channel record per channel (OpenUnitRecords). Closed and checkpointed units give one
 * record per index segment (TakeSegment) and, if asked for, their events. FirstEventType,
 * TakeSegment and CollectEvents all read the unit that was loaded last.
 */
#include "SearchBlock.h"

#include "SearchRules.h"

#include <algorithm>

namespace {

constexpr uint32_t kOpenUnitSize = 0x3C00000;
constexpr uint32_t kDay = 86400;

bool Hidden(uint32_t lockMask, int channel)
{
    // Bit n of the mask hides channel n. For example, mask 0b10 hides only channel 1.
    return (lockMask >> channel) & 1;
}

bool EventMatches(int64_t type, int64_t filter)
{
    // A filter of zero matches every event. Otherwise the event's type must share at least one bit
    // with the filter.
    return filter == 0 || (type & filter) != 0;
}

} // namespace

bool CSearchBlock::LoadUnit(uint32_t unit)
{
    if (m_unit == unit) return true;
    // The cached unit number and index are cleared before reading. After a failed load no unit
    // counts as loaded, and CollectEvents finds nothing.
    m_unit.reset();
    m_index = UnitIndex{};
    const std::optional<BlockHead> head = m_ring.ReadHead(unit);
    std::optional<BlockTail> tail = m_ring.ReadTail(unit);
    // A unit the drive's end cuts has no tail: it is searched as one being
    // written.
    if (!tail && m_ring.IsCut(unit)) tail = BlockTail{};
    if (!head || !tail) return false;
    m_head = *head;
    m_state = ClassifyUnit(m_head, *tail, true);
    const CRawReader reader = m_ring.UnitReader(unit);
    if (m_state == UnitState::Closed || m_state == UnitState::Checkpointed) {
        const bool checkpointed = m_state == UnitState::Checkpointed;
        // Key-frame entries are loaded only for a checkpointed unit. Segments and events are
        // loaded for both closed and checkpointed units.
        const unsigned parts = kIndexSegments | kIndexEvents | (checkpointed ? kIndexKeys : 0u);
        // A unit whose index cannot be read is searched by its frames, as
        // one being written.
        if (!LoadUnitIndex(reader, m_ring.Layout(), m_head.mediaChnBitmap, parts, m_index))
            m_state = UnitState::Open;
    }
    // The frames no index covers are walked: what a unit being written
    // holds ends where its frames end.
    if (m_state == UnitState::Checkpointed || m_state == UnitState::Open) {
        ScanAfterCheckpoint(reader, m_ring.Layout(), m_head, m_index);
        const CRawReader frames = reader.Sub(m_ring.Layout().headSize, m_ring.Layout().FrameAreaSize());
        // Each damaged span is reported at its device offset (frame area base plus span start),
        // with a length of resume minus start.
        for (const DamagedSpan& span : m_index.damaged)
            m_damage.Skipped(frames.DevicePath().c_str(), static_cast<int64_t>(frames.Base() + span.start),
                             static_cast<int64_t>(span.resume - span.start));
    }
    // A unit being written lists its recordings whole: its events cut no
    // pieces out of them.
    if (m_state == UnitState::Open) m_index.events.clear();
    // The number of events kept per unit is capped, so both event lookups and event collection
    // stop at kMaxEventsPerUnit.
    if (m_index.events.size() > kMaxEventsPerUnit) m_index.events.resize(kMaxEventsPerUnit);
    m_unit = unit;
    return true;
}

int64_t CSearchBlock::FirstEventType(uint32_t s, uint32_t e, int64_t filter) const
{
    for (const EventInfo& event : m_index.events) {
        const int64_t t = PtsSeconds(event.pts);
        if (t < s || t > e) continue;
        // With no filter, the first event in the range with any of its low 32 type bits set is
        // taken, or 0 when there is none. With a filter, -1 is returned when no event matches, and
        // the caller then drops the segment.
        if (filter != 0 ? (event.type & filter) != 0 : (event.type & 0xFFFFFFFF) != 0) return event.type;
    }
    return filter == 0 ? 0 : -1;
}

void CSearchBlock::OpenUnitRecords(uint32_t unit, const RecordQuery& query,
                                   std::vector<RecordItem_t>& out) const
{
    const uint32_t start = m_head.recTime;
    // At most to the next midnight after the start (a unit started at
    // midnight runs to the following one), or 12 hours on when that comes
    // first; and no further than the channel's frames reach.
    const uint64_t midnight = (uint64_t{start} / kDay + 1) * kDay;
    const uint32_t latest =
        static_cast<uint32_t>(std::min<uint64_t>({midnight, uint64_t{start} + 43200, UINT32_MAX}));
    for (int c = 0; c < kUnitChannels; ++c) {
        if (query.channel >= 0 && c != query.channel) continue;
        if (!((m_head.mediaChnBitmap >> c) & 1) || Hidden(query.lockMask, c)) continue;
        const std::vector<RecSegItem>& segments = m_index.segments[static_cast<size_t>(c)];
        if (segments.empty()) continue; // no frame of the channel
        uint32_t reached = 0;
        for (const RecSegItem& segment : segments)
            reached = std::max(reached, segment.e);
        // end is never earlier than start, even when the channel's segments end before the unit's
        // start time.
        const uint32_t end = std::max(start, std::min(latest, reached));
        if (start > query.end || end < query.begin) continue;
        const uint32_t word = MakeRecordWord(unit, static_cast<uint32_t>(c), 0);
        // Record kind 1 uses segment number 0 and the fixed kOpenUnitSize as its size. Stream
        // start reads it as the whole unit.
        out.push_back({0, word, static_cast<uint32_t>(c), start, end, kOpenUnitSize, 1});
    }
}

bool CSearchBlock::TakeSegment(uint32_t unit, int channel, uint32_t j, const RecordQuery& query,
                               std::vector<RecordItem_t>& out) const
{
    const RecSegItem& segment = m_index.segments[static_cast<size_t>(channel)][j];
    // A segment is taken only if it overlaps the query range and its channel is not hidden.
    if (segment.s >= query.end || segment.e < query.begin || Hidden(query.lockMask, channel)) return false;
    const int64_t type = FirstEventType(segment.s, segment.e, query.filter);
    if (type < 0) return false;
    const bool checkpointed = m_state == UnitState::Checkpointed;
    // A checkpointed unit is still being written: its segments are not cut
    // at the range's end.
    const uint64_t end = checkpointed ? uint64_t{0x7FFFFFFF} : query.end;
    RecordItem_t record{};
    record.eventMask = type;
    record.recordWord = MakeRecordWord(unit, static_cast<uint32_t>(channel), j);
    record.channel = static_cast<uint32_t>(channel);
    record.startTime = std::max(segment.s, query.begin);
    // The end is cut at the range's end. For example, segment 100 to 200 with query 150 to 180
    // gives start 150 and end 180 (200 > 181). A checkpointed unit's end is the largest positive
    // 32-bit value, so its segments keep their own end.
    record.endTime = uint64_t{segment.e} <= end + 1 ? segment.e : static_cast<uint32_t>(end);
    // At least two seconds must remain. Start 150 with end 151 is dropped.
    if (uint64_t{record.startTime} + 1 >= record.endTime) return false;
    if (checkpointed) {
        record.sizeOrPos = segment.spos;
        record.kind = 2;
    } else {
        record.sizeOrPos = segment.totalsize;
        const bool clipped = record.startTime != segment.s || record.endTime != segment.e;
        if (clipped && segment.e > segment.s) {
            // A clipped segment's size is scaled by its average rate. For example, a total of 1000
            // bytes over 100 seconds gives 10 per second, and the 30 seconds kept give 300.
            const uint64_t perSecond = segment.totalsize / (segment.e - segment.s);
            record.sizeOrPos = static_cast<uint32_t>(perSecond * (record.endTime - record.startTime));
        }
        record.kind = 0;
    }
    out.push_back(record);
    return true;
}

int CSearchBlock::SearchRecords(uint32_t unit, const RecordQuery& query, std::vector<RecordItem_t>& out,
                                std::vector<EventItem_t>* events)
{
    // -1 means the unit could not be read. Otherwise the result is how many records this call
    // appended to out.
    if (!LoadUnit(unit)) return -1;
    const size_t before = out.size();
    switch (m_state) {
    case UnitState::Open:
        OpenUnitRecords(unit, query, out);
        break;
    case UnitState::Closed:
    case UnitState::Checkpointed:
        if (query.channel >= 0) {
            const auto& segments = m_index.segments[static_cast<size_t>(query.channel)];
            const size_t count = std::min(segments.size(), kMaxSegmentsPerChannel);
            for (uint32_t j = 0; j < count; ++j)
                TakeSegment(unit, query.channel, j, query, out);
        } else {
            size_t most = 0;
            for (const auto& segments : m_index.segments)
                most = std::max(most, segments.size());
            most = std::min(most, kMaxSegmentsPerChannel);
            // The segment number runs in the outer loop, so records come out in the order segment
            // 0 for every channel, then segment 1, and so on.
            for (uint32_t j = 0; j < most; ++j) {
                for (int c = 0; c < kUnitChannels; ++c) {
                    if (j < m_index.segments[static_cast<size_t>(c)].size())
                        TakeSegment(unit, c, j, query, out);
                }
            }
        }
        if (events != nullptr) CollectEvents(query.begin, query.end, query.filter, *events);
        break;
    case UnitState::Invalid:
    case UnitState::Free:
        break;
    }
    return static_cast<int>(out.size() - before);
}

void CSearchBlock::CollectEvents(uint32_t begin, uint32_t end, int64_t filter,
                                 std::vector<EventItem_t>& events) const
{
    if (!m_unit) return;
    for (size_t i = 0; i < m_index.events.size(); ++i) {
        const EventInfo& event = m_index.events[i];
        const int64_t t = PtsSeconds(event.pts);
        // Both bounds are strict, so an event exactly at begin or end is left out. TakeSegment, by
        // contrast, includes both ends.
        if (t <= begin || t >= end || !EventMatches(event.type, filter)) continue;
        // The word carries the event's index in the low 16 bits and the unit number from bit 16
        // up. For example, unit 3 and index 5 give 0x30005.
        const uint32_t word = static_cast<uint32_t>(i) | *m_unit << 16;
        events.push_back({event.type, word, static_cast<uint32_t>(t)});
    }
}
