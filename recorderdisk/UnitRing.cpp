/*
 * Reads one media partition's units as a ring. Each unit is a block-sized slice after a fixed
 * unit-area offset. The bad-unit bitmap and counter table are read once and cached. Usable, valid
 * and recorded build on each other in that order. FindNewest bisects unit numbers by RecSeq,
 * FindOldest and FindContinuation walk forward in ring order, and the cut methods compare the
 * bytes the drive holds with the partition's length.
 */
#include "UnitRing.h"

CUnitRing::CUnitRing(const CRawReader& partition, const MediaPartHead& head)
    : m_partition(partition), m_count(head.blkCount), m_blkSize(head.blkSize), m_bbTabOffs(head.bbTabOffs),
      m_bbCounterOffs(head.bbCounterOffs), m_layout(UnitLayoutFor(head.fmtVersion, head.blkSize))
{
}

CRawReader CUnitRing::UnitReader(uint32_t unit) const
{
    // Widening to 64 bits before multiplying keeps large units from wrapping, e.g. unit 70000 with
    // 0x100000-byte blocks passes 2^32.
    return m_partition.Sub(kUnitAreaOffset + uint64_t{unit} * m_blkSize, m_blkSize);
}

bool CUnitRing::LoadTables()
{
    if (m_tablesRead) return m_tablesOk;
    // The flag is set before the reads, so a failed load is not retried; every later call returns
    // the cached false.
    m_tablesRead = true;
    // One bit per unit, rounded up: 13 units take 2 bytes.
    m_bitmap.resize((uint64_t{m_count} + 7) / 8);
    m_counters.resize(m_count);
    m_tablesOk = m_partition.Read(m_bbTabOffs, static_cast<uint32_t>(m_bitmap.size()), m_bitmap.data()) &&
                 m_partition.Read(m_bbCounterOffs, m_count, m_counters.data());
    return m_tablesOk;
}

bool CUnitRing::IsMarkedBad(uint32_t unit)
{
    // An out-of-range unit or unreadable tables count as bad, so IsUsable rejects it.
    if (!LoadTables() || unit >= m_count) return true;
    return (m_bitmap[unit / 8] >> (unit % 8)) & 1;
}

uint8_t CUnitRing::Counter(uint32_t unit)
{
    // 0xFF is not 0, so IsUsable fails for the same cases as IsMarkedBad.
    if (!LoadTables() || unit >= m_count) return 0xFF;
    return m_counters[unit];
}

bool CUnitRing::IsUsable(uint32_t unit)
{
    return !IsMarkedBad(unit) && Counter(unit) == 0;
}

bool CUnitRing::IsCut(uint32_t unit) const
{
    const CRawReader reader = UnitReader(unit);
    // The sub-reader holds fewer bytes than a block when the drive ends inside or before this
    // unit.
    return reader.HeldLength() < m_blkSize;
}

std::optional<uint32_t> CUnitRing::CutUnit() const
{
    const uint64_t held = m_partition.HeldLength();
    if (held <= kUnitAreaOffset || m_blkSize == 0) return std::nullopt;
    // Example: held = kUnitAreaOffset + 2.5 blocks gives unit 2, which IsCut then confirms as
    // short.
    const uint64_t unit = (held - kUnitAreaOffset) / m_blkSize;
    if (unit >= m_count || !IsCut(static_cast<uint32_t>(unit))) return std::nullopt;
    return static_cast<uint32_t>(unit);
}

void CUnitRing::ReportCut(CDamageReport& report, std::optional<int64_t> remainMs) const
{
    const uint64_t held = m_partition.HeldLength();
    const uint64_t length = m_partition.Length();
    // The drive holds the whole partition, so there is nothing to report.
    if (held >= length) return;
    report.Skipped(m_partition.DevicePath().c_str(), static_cast<int64_t>(m_partition.Base() + held),
                   static_cast<int64_t>(length - held),
                   ReadReason{ReasonCode::CutShort,
                              remainMs ? std::vector<int64_t>{*remainMs} : std::vector<int64_t>{}});
}

std::optional<BlockHead> CUnitRing::ReadHeadSummary(uint32_t unit) const
{
    uint8_t bytes[kHeadSummarySize];
    if (unit >= m_count || !UnitReader(unit).Read(0, sizeof bytes, bytes)) return std::nullopt;
    return ParseHeadSummary(bytes);
}

std::optional<BlockHead> CUnitRing::ReadHead(uint32_t unit) const
{
    uint8_t bytes[kBlockHeadSize];
    if (unit >= m_count || !UnitReader(unit).Read(0, sizeof bytes, bytes)) return std::nullopt;
    return ParseBlockHead(bytes);
}

std::optional<BlockTail> CUnitRing::ReadTail(uint32_t unit) const
{
    if (unit >= m_count) return std::nullopt;
    const CRawReader reader = UnitReader(unit);
    uint8_t bytes[kBlockTailSize + kTailExtensionSize];
    // The buffer always has room for the extension, but it is read only in the layout with
    // extensions.
    const uint32_t length = kBlockTailSize + (m_layout.hasExtensions ? kTailExtensionSize : 0);
    if (!reader.Read(m_layout.TailOffset(), length, bytes)) return std::nullopt;
    return ParseBlockTail(bytes, m_layout.hasExtensions ? bytes + kBlockTailSize : nullptr);
}

std::optional<StoreMap> CUnitRing::ReadStoreMap(uint32_t unit) const
{
    // Without extensions, an empty StoreMap comes back without any read.
    if (!m_layout.hasExtensions) return StoreMap{};
    uint8_t bytes[8];
    if (unit >= m_count || !UnitReader(unit).Read(kStoreMapOffset, sizeof bytes, bytes)) return std::nullopt;
    return ParseStoreMap(bytes);
}

bool CUnitRing::IsValid(uint32_t unit)
{
    if (!IsUsable(unit)) return false;
    const std::optional<BlockHead> head = ReadHeadSummary(unit);
    return head && head->validFlag == kUnitValidFlag;
}

std::optional<BlockHead> CUnitRing::RecordedSummary(uint32_t unit)
{
    if (!IsUsable(unit)) return std::nullopt;
    std::optional<BlockHead> head = ReadHeadSummary(unit);
    if (!head || head->validFlag != kUnitValidFlag || head->recTime == 0 || head->recSeq == 0)
        return std::nullopt;
    return head;
}

bool CUnitRing::IsRecorded(uint32_t unit)
{
    return RecordedSummary(unit).has_value();
}

std::optional<uint32_t> CUnitRing::FirstValidAtOrBelow(uint32_t unit, uint32_t low)
{
    // Counts down from `unit` to `low`. The test against `low` comes before the decrement, so u
    // never passes below `low`. Callers must pass unit >= low.
    for (uint32_t u = unit;; --u) {
        if (IsValid(u)) return u;
        if (u == low) return std::nullopt;
    }
}

std::optional<uint32_t> CUnitRing::FindNewest()
{
    std::optional<uint32_t> lo;
    // lo is the lowest-numbered valid unit.
    for (uint32_t u = 0; u < m_count && !lo; ++u) {
        if (IsValid(u)) lo = u;
    }
    if (!lo) return std::nullopt;
    // hi is the highest-numbered valid unit, or lo when no other unit is valid.
    const uint32_t hi = FirstValidAtOrBelow(m_count - 1, *lo).value_or(*lo);
    auto seqOf = [this](uint32_t u) { return ReadHeadSummary(u).value_or(BlockHead{}).recSeq; };
    uint32_t best = *lo;
    uint32_t bestSeq = seqOf(best);
    auto remember = [&](uint32_t u) {
        const uint32_t seq = seqOf(u);
        if (seq > bestSeq) {
            best = u;
            bestSeq = seq;
        }
    };
    remember(hi);
    uint32_t low = *lo;
    uint32_t high = hi;
    // Bisection assumes RecSeq rises with unit number up to the wrap point. A middle newer than
    // `low` moves `low` up, and an older one moves `high` down. Equal RecSeqs stop the search.
    // `best` keeps the highest RecSeq seen, so an early stop still returns it.
    while (low < high) {
        // `low` is valid, so the middle always exists. When no unit between
        // `low` and the midpoint is valid (units there are bad or deleted),
        // the first valid one above the midpoint is the middle.
        const uint32_t half = low + (high - low) / 2;
        uint32_t middle = FirstValidAtOrBelow(half, low).value_or(low);
        // No valid unit lies in (low, half], so the search looks above half for one.
        if (middle == low) {
            uint32_t above = half + 1;
            while (above < high && !IsValid(above))
                ++above;
            // No valid unit lies between half and high, so the span cannot shrink further.
            if (above >= high) break;
            middle = above;
        }
        remember(middle);
        const uint32_t middleSeq = seqOf(middle);
        const uint32_t lowSeq = seqOf(low);
        if (middleSeq > lowSeq) {
            low = middle;
        } else if (middleSeq < lowSeq) {
            high = middle;
        } else {
            break;
        }
    }
    return best;
}

std::optional<uint32_t> CUnitRing::FindOldest(uint32_t newest)
{
    // At most m_count - 1 steps, so the newest unit itself is never revisited. The first valid
    // unit after it decides the case. A nonzero RecSeq means the ring has wrapped and that unit is
    // the oldest. A zero RecSeq falls through to the scan from 0.
    for (uint32_t u = Next(newest), n = 1; n < m_count; u = Next(u), ++n) {
        if (!IsValid(u)) continue;
        if (ReadHeadSummary(u).value_or(BlockHead{}).recSeq != 0) return u;
        break;
    }
    // The ring has not wrapped: the oldest is the first valid unit from 0.
    for (uint32_t u = 0; u < m_count; ++u) {
        if (IsValid(u)) return u;
    }
    return std::nullopt;
}

std::optional<uint32_t> CUnitRing::FindContinuation(uint32_t unit, uint32_t recSeq)
{
    for (uint32_t u = Next(unit), n = 1; n < m_count; u = Next(u), ++n) {
        if (IsMarkedBad(u)) continue;
        const std::optional<BlockHead> head = ReadHeadSummary(u);
        if (!head || head->validFlag != kUnitValidFlag) continue;
        const std::optional<BlockTail> tail = ReadTail(u);
        if (!tail) continue;
        // A closed unit with a lower RecSeq is older recording and is passed over.
        if (tail->closeFlag == 1 && head->recSeq < recSeq) continue;
        // The 64-bit sum keeps recSeq 0xFFFFFFFF from wrapping to 0. Any other valid unit that is
        // not exactly the next RecSeq ends the search with none.
        if (uint64_t{head->recSeq} != uint64_t{recSeq} + 1) return std::nullopt;
        return u;
    }
    return std::nullopt;
}
