/*
 * Keeps every listed entry in place and marks the taken ones in m_left, alongside two ordered sets
 * of the entries left: one keyed by date, second, channel and index, one by path view and index.
 * Take removes an entry from both sets together, so Empty, which asks only the path set, is true
 * exactly when all are taken. TakeFirst's cursor only moves forward, so all its scans together
 * cost at most n steps.
 */
#include "RecPool.h"

#include <algorithm>
#include <limits>
#include <map>

CRecPool::CRecPool(std::vector<Entry> entries) : m_entries(std::move(entries)), m_left(m_entries.size(), true)
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_byStart.insert(StartOf(m_entries[i], i));
        // The views point into m_entries, which nothing resizes after this constructor, so they
        // stay valid for the pool's life.
        m_byPath.emplace(std::string_view(m_entries[i].path), i);
    }
}

uint32_t CRecPool::DateOf(const SYSTEMTIME& t)
{
    return uint32_t{t.wYear} * 10000 + uint32_t{t.wMonth} * 100 + t.wDay;
}

CRecPool::StartKey CRecPool::StartOf(const Entry& entry, size_t index)
{
    const SYSTEMTIME& t = entry.start;
    return {DateOf(t), t.wHour * 3600 + t.wMinute * 60 + t.wSecond, entry.channel, index};
}

CRecPool::Entry CRecPool::TakeFirst()
{
    while (!m_left[m_next])
        ++m_next;
    const size_t first = m_next;
    Take(first);
    return m_entries[first];
}

void CRecPool::Take(size_t index)
{
    if (index >= m_entries.size() || !m_left[index]) return;
    m_left[index] = false;
    m_byStart.erase(StartOf(m_entries[index], index));
    m_byPath.erase({std::string_view(m_entries[index].path), index});
}

std::vector<size_t> CRecPool::FirstOfEachChannel(const SYSTEMTIME& day, int first, int last) const
{
    constexpr auto kLowest = std::numeric_limits<int64_t>::min();
    const uint32_t date = DateOf(day);
    std::map<int64_t, size_t> firstOfChannel;
    for (int second = first; second <= last; ++second) {
        // Within one second the entries run by channel, then listing order:
        // the first of a channel is the only one looked at.
        auto it = m_byStart.lower_bound({date, second, kLowest, 0});
        while (it != m_byStart.end() && std::get<0>(*it) == date && std::get<1>(*it) == second) {
            const int64_t channel = std::get<2>(*it);
            const auto [slot, added] = firstOfChannel.emplace(channel, std::get<3>(*it));
            // A channel can start at several seconds of the window, and the lowest listing index
            // wins: index 7 at one second and 3 at the next keeps 3.
            if (!added) slot->second = std::min(slot->second, std::get<3>(*it));
            // Channel plus one with index 0 is the smallest key of any higher channel at this
            // second, so the rest of this channel is skipped in one lookup. The channel came from
            // an int32_t, so the addition cannot overflow.
            it = m_byStart.lower_bound({date, second, channel + 1, 0});
        }
    }
    std::vector<size_t> found;
    for (const auto& entry : firstOfChannel)
        found.push_back(entry.second);
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<size_t> CRecPool::WithPathPrefix(std::string_view prefix) const
{
    std::vector<size_t> found;
    for (auto it = m_byPath.lower_bound({prefix, 0}); it != m_byPath.end() && it->first.starts_with(prefix); ++it)
        found.push_back(it->second);
    std::sort(found.begin(), found.end());
    return found;
}
