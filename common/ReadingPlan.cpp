#include "ReadingPlan.h"

#include "PtsArithmetic.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

bool Breaks(int64_t from, int64_t to)
{
    const int64_t apart = PtsDifference(to, from);
    return apart > CReadingPlan::kBreakMicros || apart < -CReadingPlan::kBreakMicros;
}

// Units that follow one another in the file, each where the one before
// ends, and kept.
struct Piece
{
    size_t first = 0; // unit indexes, inclusive
    size_t last = 0;
};

// How often the pieces in this order break away from the time of the
// piece before.
size_t BreaksIn(const std::vector<Piece>& order, const std::vector<CReadingPlan::Unit>& units)
{
    size_t breaks = 0;
    for (size_t i = 1; i < order.size(); ++i)
        breaks += Breaks(units[order[i - 1].last].time, units[order[i].first].time) ? 1 : 0;
    return breaks;
}

} // namespace

uint64_t CReadingPlan::DigestOf(const uint8_t* bytes, size_t length)
{
    // FNV-1a: copies of the same bytes are told, not foes.
    uint64_t digest = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) digest = (digest ^ bytes[i]) * 1099511628211ull;
    return digest ^ length;
}

CReadingPlan::CReadingPlan(std::vector<Unit> units, int64_t dataStart, int64_t dataEnd) : m_units(std::move(units))
{
    const size_t count = m_units.size();
    const auto follows = [&](size_t i) { return i > 0 && m_units[i].offset == m_units[i - 1].end; };

    // Copies: the units of one digest and length are one.
    std::vector<size_t> classOf(count);
    {
        std::unordered_map<uint64_t, size_t> classes;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t key = m_units[i].digest ^ (static_cast<uint64_t>(m_units[i].end - m_units[i].offset) << 1);
            classOf[i] = classes.emplace(key, i).first->second;
        }
    }

    // Runs: units that follow one another in the file without a break in
    // time. A unit whose time alone breaks away from its neighbours, which
    // agree with each other, keeps its place: its time is damaged, not the
    // order.
    std::vector<size_t> runOf(count);
    std::vector<size_t> runLength;
    for (size_t i = 0; i < count; ++i) {
        bool joins = follows(i);
        if (joins && Breaks(m_units[i - 1].time, m_units[i].time)) {
            const bool outlier = i + 1 < count && follows(i + 1) && !Breaks(m_units[i - 1].time, m_units[i + 1].time);
            const bool behindOutlier = i >= 2 && follows(i - 1) && !Breaks(m_units[i - 2].time, m_units[i].time);
            joins = outlier || behindOutlier;
        }
        if (!joins) runLength.push_back(0);
        runOf[i] = runLength.size() - 1;
        ++runLength.back();
    }

    // Of the copies of a unit, the one in the longest run stays (the first
    // of those): the others are second copies.
    std::vector<size_t> keptOf(count, SIZE_MAX); // per class (its first unit's index)
    for (size_t i = 0; i < count; ++i) {
        size_t& kept = keptOf[classOf[i]];
        if (kept == SIZE_MAX || runLength[runOf[i]] > runLength[runOf[kept]]) kept = i;
    }
    const auto isKept = [&](size_t i) { return keptOf[classOf[i]] == i; };

    // Pieces: kept units one behind the other in a run.
    std::vector<Piece> fileOrder;
    for (size_t i = 0; i < count; ++i) {
        if (!isKept(i)) continue;
        if (!fileOrder.empty() && fileOrder.back().last + 1 == i && runOf[i] == runOf[i - 1])
            fileOrder.back().last = i;
        else
            fileOrder.push_back({i, i});
    }
    std::vector<Piece> timeOrder = fileOrder;
    std::stable_sort(timeOrder.begin(), timeOrder.end(),
                     [&](const Piece& a, const Piece& b) { return m_units[a.first].time < m_units[b.first].time; });
    const std::vector<Piece>& order =
        BreaksIn(timeOrder, m_units) < BreaksIn(fileOrder, m_units) ? timeOrder : fileOrder;

    // Which unit followed which in the file, by their copies.
    std::unordered_set<uint64_t> followed;
    const auto pair = [&](size_t a, size_t b) { return static_cast<uint64_t>(classOf[a]) * count + classOf[b]; };
    for (size_t i = 1; i < count; ++i) {
        if (follows(i)) followed.insert(pair(i - 1, i));
    }
    m_deliveredOf.assign(count, SIZE_MAX);
    std::vector<size_t> deliveredUnits;
    for (const Piece& piece : order) {
        for (size_t i = piece.first; i <= piece.last; ++i) {
            m_continues.push_back(!deliveredUnits.empty() && followed.count(pair(deliveredUnits.back(), i)) > 0);
            m_deliveredOf[i] = m_delivered.size();
            deliveredUnits.push_back(i);
            m_delivered.push_back(m_units[i]);
        }
    }
    for (size_t i = 0; i < count; ++i) m_deliveredOf[i] = m_deliveredOf[keptOf[classOf[i]]];

    // What is passed over, in file order: the bytes between units, and
    // second copies.
    int64_t at = dataStart;
    for (size_t i = 0; i <= count; ++i) {
        const int64_t next = i < count ? m_units[i].offset : std::max(dataEnd, at);
        if (next > at) m_passed.push_back({at, next - at, std::nullopt, std::nullopt, 0});
        if (i == count) break;
        at = std::max(at, m_units[i].end);
        if (isKept(i)) continue;
        const Unit& unit = m_units[i];
        Passed* last = m_passed.empty() ? nullptr : &m_passed.back();
        if (last != nullptr && last->repeated && last->offset + last->bytes == unit.offset) {
            last->bytes = unit.end - last->offset;
            last->repeated->from = std::min(last->repeated->from, unit.time);
            last->repeated->to = std::max(last->repeated->to, unit.time);
        } else {
            m_passed.push_back({unit.offset, unit.end - unit.offset, std::nullopt, Span{unit.time, unit.time}, 0});
        }
    }
    for (Passed& passed : m_passed)
        passed.passedAt = IndexFrom(passed.offset + passed.bytes).value_or(m_delivered.size());
    // Where the delivered units do not follow one another, the recording's
    // units between them are missing: told with the bytes behind the one
    // before (or before the one after).
    const auto rangeAt = [&](int64_t offset, bool begins) -> Passed* {
        auto found = std::lower_bound(m_passed.begin(), m_passed.end(), offset,
                                      [](const Passed& p, int64_t value) { return p.offset < value; });
        if (begins) return found != m_passed.end() && found->offset == offset ? &*found : nullptr;
        if (found == m_passed.begin()) return nullptr;
        --found;
        return found->offset + found->bytes == offset ? &*found : nullptr;
    };
    for (size_t k = 1; k < m_delivered.size(); ++k) {
        if (m_continues[k]) continue;
        const Unit& before = m_delivered[k - 1];
        const Unit& after = m_delivered[k];
        Passed* passed = rangeAt(before.end, true);
        if (passed == nullptr) passed = rangeAt(after.offset, false);
        if (passed == nullptr) continue;
        const int64_t from = before.lastEnded.value_or(before.time);
        const int64_t to = after.firstBegun.value_or(after.time);
        const Span lost{std::min(from, to), std::max(from, to)};
        if (!passed->lost) {
            passed->lost = lost;
            passed->passedAt = k;
        } else {
            passed->lost->from = std::min(passed->lost->from, lost.from);
            passed->lost->to = std::max(passed->lost->to, lost.to);
        }
    }
}

std::optional<size_t> CReadingPlan::IndexOf(int64_t offset) const
{
    const auto at = std::lower_bound(m_units.begin(), m_units.end(), offset,
                                     [](const Unit& unit, int64_t value) { return unit.offset < value; });
    if (at == m_units.end() || at->offset != offset) return std::nullopt;
    return m_deliveredOf[static_cast<size_t>(at - m_units.begin())];
}

std::optional<size_t> CReadingPlan::IndexFrom(int64_t offset) const
{
    const auto at = std::lower_bound(m_units.begin(), m_units.end(), offset,
                                     [](const Unit& unit, int64_t value) { return unit.offset < value; });
    if (at == m_units.end()) return std::nullopt;
    return m_deliveredOf[static_cast<size_t>(at - m_units.begin())];
}
