/*
 * Searches one partition's ring of storage units. Open reads the header and builds the ring and a
 * single block that holds the loaded unit; each search first reports a drive cut, once per object.
 * Search finds the span from the oldest to the newest recorded unit, clips the requested range to
 * it and binary-searches the unit it starts in. It then walks forward, gathering records and
 * events until the tails show that each has ended, and cuts the records by the event periods. Days
 * come from recursively splitting the span, and the unit lists come from reading each unit's head.
 */
#include "SearchPart.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kDay = 86400;
// The whole span of a unit's own search: up to one day below the largest
// signed 32-bit second.
constexpr uint32_t kUnitSearchEnd = 0x7FFEAE7F;
// Event kinds the event periods are built from: all.
constexpr int64_t kAllEventKinds = -1;

void AddDay(uint32_t time, std::vector<uint32_t>& days)
{
    if (time == 0) return;
    // Rounds down to the day's first second and adds 1, so 90000 (one day plus 3600 s) becomes
    // 86401. A time of 0 counts as unset and is skipped, and a day already listed is found by a
    // linear search and not added again.
    const uint32_t day = time / kDay * kDay + 1;
    if (std::find(days.begin(), days.end(), day) == days.end()) days.push_back(day);
}

} // namespace

bool CSearchPart::Open(const PartOpenParam& param)
{
    // Closing first drops any old block and ring before the cache is reopened on the new device.
    Close();
    m_param = param;
    if (!m_cache.Open(param.devicePath)) return false;
    const CRawReader partition(m_cache, param.partitionStart, param.partitionLength);
    const std::optional<MediaPartHead> head =
        ReadAcceptedHead(partition, param.formatType, param.partitionLength);
    if (!head) {
        Close();
        return false;
    }
    m_head = *head;
    m_ring = std::make_unique<CUnitRing>(partition, m_head);
    // The block keeps a reference to the ring, so it is made after the ring here and destroyed
    // before it in Close.
    m_block = std::make_unique<CSearchBlock>(*m_ring);
    return true;
}

void CSearchPart::Close()
{
    // Reset before the ring, because the block refers to it.
    m_block.reset();
    m_ring.reset();
    m_cache.Close();
}

std::optional<CSearchPart::Span> CSearchPart::RecordedSpan()
{
    // The newest unit anchors the span. When the oldest unit cannot be found or its head cannot be
    // read, the span shrinks to the newest unit alone.
    const std::optional<uint32_t> newest = m_ring->FindNewest();
    if (!newest) return std::nullopt;
    const std::optional<BlockHead> newestHead = m_ring->RecordedSummary(*newest);
    if (!newestHead) return std::nullopt;
    Span span{*newest, *newest, newestHead->recTime, newestHead->recTime};
    const std::optional<uint32_t> oldest = m_ring->FindOldest(*newest);
    if (oldest) {
        if (const std::optional<BlockHead> oldestHead = m_ring->RecordedSummary(*oldest)) {
            span.oldest = *oldest;
            span.oldestTime = oldestHead->recTime;
        }
    }
    return span;
}

std::optional<uint32_t> CSearchPart::FirstRecorded(uint32_t from, uint32_t to, bool forward)
{
    // Walks from `from` to `to` inclusive, stepping with unsigned wrap. Reaching `to` is the only
    // stop, so the caller must choose a direction that reaches it.
    for (uint32_t u = from;; u = forward ? u + 1 : u - 1) {
        if (m_ring->IsRecorded(u)) return u;
        if (u == to) return std::nullopt;
    }
}

uint32_t CSearchPart::UnitHolding(uint32_t low, uint32_t high, uint32_t time)
{
    // The last recorded unit of [low, high] that started at or before
    // `time`: RecTime does not fall along the run.
    uint32_t answer = low;
    // Each probe steps back from the middle to the nearest recorded unit not below l. E.g. units
    // 10..20 with 10, 14 and 18 recorded at 100, 200 and 300, and time 250: middle 15 probes 14
    // (200), so the answer is 14 and l becomes 16. Middle 18 probes 18 (300), so h becomes 17.
    // Middles 16 and 17 find nothing, and the answer stays 14.
    uint32_t l = low;
    uint32_t h = high;
    while (l <= h) {
        const uint32_t middle = l + (h - l) / 2;
        std::optional<uint32_t> m = FirstRecorded(middle, l, false);
        // No recorded unit lies in [l, middle], so only the right part can hold the answer.
        if (!m) {
            l = middle + 1;
            continue;
        }
        if (m_ring->RecordedSummary(*m).value_or(BlockHead{}).recTime <= time) {
            answer = *m;
            l = middle + 1;
        } else {
            // Stops here because h would wrap below 0.
            if (*m == 0) break;
            h = *m - 1;
        }
    }
    return answer;
}

uint32_t CSearchPart::StartUnit(const Span& span, const RangeClip& clip)
{
    // A range that starts at or before the oldest unit begins there, and one past the newest needs
    // only the newest unit; only Inside and ToNewest need a search.
    switch (clip.kind) {
    case ClipKind::AfterNewest:
        return span.newest;
    case ClipKind::FromOldest:
    case ClipKind::Whole:
    case ClipKind::Nothing:
        return span.oldest;
    case ClipKind::Inside:
    case ClipKind::ToNewest:
        break;
    }
    // Without wrap, oldest..newest is one ascending run.
    if (span.newest >= span.oldest) return UnitHolding(span.oldest, span.newest, clip.begin);
    // The ring has wrapped: the range starts either in the run from the
    // oldest unit to the ring's end or in the run from its start.
    const uint32_t count = m_ring->Count();
    // If the first recorded unit from index 0 started at or before the range's begin, the begin
    // lies in the run from 0 to the newest unit. Otherwise it lies between the oldest unit and the
    // last recorded unit before the ring's end.
    const std::optional<uint32_t> first = FirstRecorded(0, count - 1, true);
    if (first && m_ring->RecordedSummary(*first).value_or(BlockHead{}).recTime <= clip.begin)
        return UnitHolding(*first, span.newest, clip.begin);
    const uint32_t last = FirstRecorded(count - 1, span.oldest, false).value_or(span.oldest);
    return UnitHolding(span.oldest, last, clip.begin);
}

uint32_t CSearchPart::StoredChannels(uint32_t unit)
{
    const std::optional<StoreMap> store = m_ring->ReadStoreMap(unit);
    // An unreadable store map counts as all 32 channels stored, so no gap piece is dropped on that
    // account.
    return store ? store->StoredChannels() : 0xFFFFFFFFu;
}

void CSearchPart::ReportCut()
{
    // std::exchange sets the flag and returns its old value, so the cut is looked at only once,
    // even when it fails. The remaining time is the cut unit's video PTS span divided by 1000.
    if (std::exchange(m_cutLooked, true)) return;
    std::optional<int64_t> remainMs;
    const std::optional<uint32_t> unit = m_ring->CutUnit();
    if (unit && m_ring->IsRecorded(*unit) && m_block->LoadUnit(*unit))
        remainMs = (m_block->Index().lastVideoPts - m_block->Index().firstVideoPts) / 1000;
    m_ring->ReportCut(m_damage, remainMs);
}

void CSearchPart::Search(const SearchParam_t& param, uint32_t lockMask, std::vector<RecordItem_t>& out)
{
    ReportCut();
    const std::optional<Span> span = RecordedSpan();
    if (!span) return;
    const RangeClip clip = ClipRange(span->oldestTime, span->newestTime, param.beginTime, param.endTime);
    if (clip.kind == ClipKind::Nothing) return;
    const uint32_t start = StartUnit(*span, clip);
    const RecordQuery query{clip.begin, param.endTime, param.channel, lockMask, param.eventMask};

    // One walk serves the records and the events they are cut by; each
    // stops on its own rule.
    std::vector<RecordItem_t> records;
    std::vector<PeriodEvent> events;
    bool wantRecords = true;
    // A range after the newest unit collects no events, so no periods cut its records.
    bool wantEvents = clip.kind != ClipKind::AfterNewest;
    // The visit count bounds the walk to the units from start to newest, counted across the wrap.
    const uint32_t visits = m_ring->RingSpan(start, span->newest);
    for (uint32_t u = start, n = 0; n < visits && (wantRecords || wantEvents); u = m_ring->Next(u), ++n) {
        const std::optional<BlockHead> head = m_ring->RecordedSummary(u);
        if (!head) continue;
        int found = 0;
        if (wantRecords) {
            // SearchRecords also loads the unit, so CollectEvents below reads that same unit; once
            // records are no longer wanted, only a load is needed.
            found = m_block->SearchRecords(u, query, records, nullptr);
        } else if (!m_block->LoadUnit(u)) {
            found = -1;
        }
        size_t eventsFound = 0;
        if (wantEvents && found >= 0) {
            std::vector<EventItem_t> unitEvents;
            m_block->CollectEvents(clip.begin, param.endTime, kAllEventKinds, unitEvents);
            // Each event's period comes from its own unit's head.
            const BlockHead& unitHead = m_block->Head();
            for (const EventItem_t& event : unitEvents)
                events.push_back({event.type, event.time, unitHead.preRecTime, unitHead.almDelayTime});
            eventsFound = unitEvents.size();
        }
        // Only a unit that yields nothing for a wanted side has its tail read. Records stop once a
        // tail starts after the range's end or carries a different recording sequence than its
        // head; events stop only on the start time. A unit whose tail cannot be read stops
        // neither.
        const bool noRecords = wantRecords && found <= 0;
        const bool noEvents = wantEvents && eventsFound == 0;
        if (!noRecords && !noEvents) continue;
        const std::optional<BlockTail> tail = m_ring->ReadTail(u);
        if (!tail) continue;
        if (noRecords && (tail->startTime > param.endTime || tail->recSeq != head->recSeq))
            wantRecords = false;
        if (noEvents && tail->startTime > param.endTime) wantEvents = false;
    }
    // The periods are built from events of every kind; the filter then decides which pieces stay.
    if (records.empty()) return;
    out = CutByPeriods(records, BuildEventPeriods(events), param.eventMask,
                       [this](uint32_t unit) { return StoredChannels(unit); });
}

void CSearchPart::SearchUnit(uint32_t unit, uint32_t lockMask, std::vector<RecordItem_t>& out,
                             std::vector<EventItem_t>* events)
{
    ReportCut();
    // The whole unit, with all channels and no filter, and no periods: each recording becomes a
    // single gap piece, kept only for a stored channel.
    const RecordQuery query{0, kUnitSearchEnd, -1, lockMask, 0};
    std::vector<RecordItem_t> records;
    if (m_block->SearchRecords(unit, query, records, events) <= 0) return;
    out = CutByPeriods(records, {}, 0, [this](uint32_t u) { return StoredChannels(u); });
}

std::optional<CSearchPart::DayUnit> CSearchPart::DescribeByTail(uint32_t unit)
{
    const std::optional<BlockHead> head = m_ring->RecordedSummary(unit);
    const std::optional<BlockTail> tail = m_ring->ReadTail(unit);
    if (!head || !tail) return std::nullopt;
    // A closed unit (its tail's recSeq matches its head's) spans its tail's start and end;
    // otherwise only its head time is known.
    if (tail->recSeq == head->recSeq) return DayUnit{unit, tail->startTime, tail->endTime};
    return DayUnit{unit, head->recTime, head->recTime};
}

void CSearchPart::CollectDaysBetween(const DayUnit& a, const DayUnit& b, std::vector<uint32_t>& days,
                                     int depth)
{
    if (a.unit == b.unit) {
        AddDay(a.start, days);
        AddDay(a.end, days);
        return;
    }
    // Splitting stops when the units are neighbours, when a ends on the day b starts, or after 64
    // levels; the four endpoint times then give the days.
    if (m_ring->Next(a.unit) == b.unit || a.end / kDay == b.start / kDay || depth > 64) {
        AddDay(a.start, days);
        AddDay(a.end, days);
        AddDay(b.start, days);
        AddDay(b.end, days);
        return;
    }
    const uint64_t count = m_ring->Count();
    // The midpoint along the ring. With wrap, e.g. count 100, a 90 and b 10 give (90 + 10 + 100) /
    // 2 % 100 = 0.
    const uint32_t middle = static_cast<uint32_t>(
        a.unit < b.unit ? (uint64_t{a.unit} + b.unit) / 2 : (uint64_t{a.unit} + b.unit + count) / 2 % count);
    uint32_t m1 = middle;
    // m1 steps back to the nearest recorded unit after a, and m2 steps forward from just past the
    // middle. Each half is then split again between its described ends.
    while (m1 != a.unit && !m_ring->IsRecorded(m1))
        m1 = m_ring->Prev(m1);
    uint32_t m2 = m_ring->Next(middle);
    while (m2 != b.unit && !m_ring->IsRecorded(m2))
        m2 = m_ring->Next(m2);
    const std::optional<DayUnit> first = m1 == a.unit ? std::optional(a) : DescribeByTail(m1);
    const std::optional<DayUnit> second = m2 == b.unit ? std::optional(b) : DescribeByTail(m2);
    if (first) CollectDaysBetween(a, *first, days, depth + 1);
    if (second) CollectDaysBetween(*second, b, days, depth + 1);
}

void CSearchPart::CollectDays(std::vector<uint32_t>& days)
{
    ReportCut();
    const std::optional<Span> span = RecordedSpan();
    if (!span) return;
    if (static_cast<int>(ClipRange(span->oldestTime, span->newestTime, 0, UINT32_MAX).kind) < 1) return;
    auto describe = [this](uint32_t unit) -> std::optional<DayUnit> {
        const std::optional<BlockHead> head = m_ring->RecordedSummary(unit);
        const std::optional<BlockTail> tail = m_ring->ReadTail(unit);
        if (!head) return std::nullopt;
        const bool closed = tail && tail->recSeq == head->recSeq;
        // Unlike DescribeByTail, the start is always the head's time, and a missing tail still
        // yields the unit.
        return DayUnit{unit, head->recTime, closed ? tail->endTime : head->recTime};
    };
    const std::optional<DayUnit> oldest = describe(span->oldest);
    const std::optional<DayUnit> newest = describe(span->newest);
    if (oldest && newest) CollectDaysBetween(*oldest, *newest, days, 0);
}

void CSearchPart::UnitList(std::vector<UnitItem_t>& units)
{
    const std::optional<Span> span = RecordedSpan();
    if (!span) return;
    if (static_cast<int>(ClipRange(span->oldestTime, span->newestTime, 0, UINT32_MAX).kind) < 1) return;
    const uint32_t visits = m_ring->RingSpan(span->oldest, span->newest);
    for (uint32_t u = span->oldest, n = 0; n < visits; u = m_ring->Next(u), ++n) {
        if (const std::optional<BlockHead> head = m_ring->RecordedSummary(u))
            units.push_back({u, head->recTime});
    }
}

void CSearchPart::BadUnitList(std::vector<UnitItem_t>& units)
{
    // Every unit of the ring is checked, not only the recorded span. A unit is listed if it is
    // marked bad, has a nonzero counter, has an unreadable head or has a wrong valid flag; one
    // with an unreadable head is listed with time 0.
    for (uint32_t u = 0; u < m_ring->Count(); ++u) {
        const std::optional<BlockHead> head = m_ring->ReadHeadSummary(u);
        const bool bad =
            m_ring->IsMarkedBad(u) || m_ring->Counter(u) != 0 || !head || head->validFlag != kUnitValidFlag;
        if (bad) units.push_back({u, head ? head->recTime : 0});
    }
}

bool CSearchPart::CheckPassword(const char* password) const
{
    // A null password never matches; any other is compared byte for byte, case-sensitive, with the
    // header's cipher text.
    return password != nullptr && std::strcmp(password, m_head.cipherCode) == 0;
}
