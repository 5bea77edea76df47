/*
 * Range rules of the partition search. ClipRange places a requested range against the oldest and
 * newest recorded times. BuildEventPeriods turns events into sorted, merged alarm periods.
 * CutByPeriods slices each record at those periods and keeps the pieces that pass the filter and
 * the stored channels, grouping records by unit and segment so that all channels of one segment
 * come out slice by slice.
 */
#include "SearchRules.h"

#include <algorithm>

RangeClip ClipRange(uint32_t oldest, uint32_t newest, uint32_t begin, uint32_t end)
{
    // Checks run in order. E.g. with oldest 100 and newest 200: [10,100] is Nothing, because its
    // end is not after the oldest; [50,150] is FromOldest 100..150; [120,180] is Inside; [150,300]
    // is ToNewest 150..200; [250,300] is AfterNewest.
    if (end <= oldest) return {ClipKind::Nothing, 0, 0};
    if (begin <= oldest && end > newest) return {ClipKind::Whole, oldest, newest};
    if (begin <= oldest) return {ClipKind::FromOldest, oldest, end};
    if (end <= newest) return {ClipKind::Inside, begin, end};
    if (begin > newest) return {ClipKind::AfterNewest, begin, end};
    return {ClipKind::ToNewest, begin, newest};
}

std::vector<EventPeriodItem_t> BuildEventPeriods(const std::vector<PeriodEvent>& events)
{
    std::vector<EventPeriodItem_t> periods;
    for (const PeriodEvent& event : events) {
        // The period runs from `before` seconds earlier (floored at 0) to `after` seconds later
        // (capped at UINT32_MAX). An event whose start falls inside the last period joins it, and
        // on a join the period still takes this event's end.
        const uint32_t begin = event.time > event.before ? event.time - event.before : 0;
        const uint32_t end =
            static_cast<uint32_t>(std::min<uint64_t>(uint64_t{event.time} + event.after, UINT32_MAX));
        if (!periods.empty() && begin >= periods.back().beginTime && begin <= periods.back().endTime) {
            periods.back().eventMask |= event.type;
        } else {
            periods.push_back({event.type, begin, end});
        }
        periods.back().endTime = end;
    }
    // A later event's period may reach back into an earlier one (a unit with
    // a longer pre-event time, or an end that fell): join them, so that no
    // second is cut twice.
    std::stable_sort(
        periods.begin(), periods.end(),
        [](const EventPeriodItem_t& a, const EventPeriodItem_t& b) { return a.beginTime < b.beginTime; });
    std::vector<EventPeriodItem_t> joined;
    for (const EventPeriodItem_t& period : periods) {
        // An end below the begin is raised to the begin. Overlapping or touching periods merge,
        // e.g. [10,20] and [20,30] become [10,30].
        const uint32_t end = std::max(period.beginTime, period.endTime);
        if (!joined.empty() && period.beginTime <= joined.back().endTime) {
            joined.back().eventMask |= period.eventMask;
            joined.back().endTime = std::max(joined.back().endTime, end);
        } else {
            joined.push_back({period.eventMask, period.beginTime, end});
        }
    }
    return joined;
}

namespace {

// A group holds at most 32 records; a longer run of the same unit and segment starts a new group.
constexpr size_t kMaxGroup = 32;

struct Piece
{
    size_t slice;  // 2k: before period k; 2k + 1: inside period k
    size_t member; // the recording's place in its group
    RecordItem_t item;
};

bool SameGroup(const RecordItem_t& a, const RecordItem_t& b)
{
    return RecordUnit(a.recordWord) == RecordUnit(b.recordWord) &&
           RecordSegment(a.recordWord) == RecordSegment(b.recordWord);
}

// The pieces of one recording.
void CutRecording(const RecordItem_t& record, size_t member, const std::vector<EventPeriodItem_t>& periods,
                  std::vector<Piece>& pieces)
{
    auto add = [&](size_t slice, uint32_t begin, uint32_t end, int64_t mask) {
        RecordItem_t item = record;
        item.eventMask = mask;
        item.startTime = begin;
        item.endTime = end;
        pieces.push_back({slice, member, item});
    };
    // The first period that does not end before the recording starts.
    size_t k = static_cast<size_t>(
        std::partition_point(periods.begin(), periods.end(),
                             [&](const EventPeriodItem_t& p) { return p.endTime < record.startTime; }) -
        periods.begin());
    uint32_t cursor = record.startTime;
    bool done = false;
    for (; k < periods.size() && periods[k].beginTime <= record.endTime; ++k) {
        const EventPeriodItem_t& period = periods[k];
        // A gap before the period takes the even slice 2k with no kinds, and the overlap takes 2k
        // + 1 with the period's kinds. E.g. record 100..200 and period 150..170 give 100..150
        // (slice 0), 150..170 (slice 1) and, after the loop, 170..200 (slice 2).
        if (cursor < period.beginTime) add(2 * k, cursor, period.beginTime, 0);
        add(2 * k + 1, std::max(cursor, period.beginTime), std::min(period.endTime, record.endTime),
            period.eventMask);
        if (period.endTime >= record.endTime) {
            done = true;
            break;
        }
        cursor = period.endTime;
    }
    // The rest after the last touching period takes the next period's even slice, so it sorts
    // after that period's pieces.
    if (!done && cursor < record.endTime) add(2 * k, cursor, record.endTime, 0);
}

} // namespace

std::vector<RecordItem_t> CutByPeriods(const std::vector<RecordItem_t>& records,
                                       const std::vector<EventPeriodItem_t>& periods, int64_t filter,
                                       const std::function<uint32_t(uint32_t unit)>& storedChannels)
{
    std::vector<RecordItem_t> out;
    std::vector<Piece> pieces;
    for (size_t first = 0; first < records.size();) {
        size_t last = first + 1;
        while (last < records.size() && last - first < kMaxGroup && SameGroup(records[first], records[last]))
            ++last;
        pieces.clear();
        for (size_t i = first; i < last; ++i)
            CutRecording(records[i], i - first, periods, pieces);
        // Sorting by slice and then by member interleaves the group's channels, so that all
        // channels of one time slice come out together, each in its original order.
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
            return a.slice != b.slice ? a.slice < b.slice : a.member < b.member;
        });
        const uint32_t stored = storedChannels(RecordUnit(records[first].recordWord));
        for (const Piece& piece : pieces) {
            const RecordItem_t& item = piece.item;
            // Pieces shorter than two seconds are dropped; the sum is taken in 64 bits so that a
            // start of UINT32_MAX does not wrap.
            if (uint64_t{item.startTime} + 1 >= item.endTime) continue;
            const bool alarm = piece.slice % 2 == 1;
            // Alarm pieces need a matching kind unless there is no filter. Gap pieces are kept
            // only without a filter, and only for a channel stored in the group's unit.
            const bool keep = alarm ? filter == 0 || (item.eventMask & filter) != 0
                                    : filter == 0 && item.channel < 32 && ((stored >> item.channel) & 1);
            if (keep) out.push_back(item);
        }
        first = last;
    }
    return out;
}
