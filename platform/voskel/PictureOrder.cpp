#include "PictureOrder.h"

#include <algorithm>

void CPictureOrder::Learn(std::span<const Picture> first, int decoderDelay)
{
    m_reorders = false;
    m_delay = 0;
    // The first group, while every picture tells its order count.
    size_t count = 0;
    while (count < first.size() && first[count].poc && (count == 0 || !first[count].key)) ++count;
    if (count < 2) return;
    const auto group = first.first(count);
    bool decodeTimes = true;
    int observed = 0; // the pictures a decoder must hold back, at least
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && group[i].storedMs < group[i - 1].storedMs) decodeTimes = false;
        const auto rank = std::count_if(group.begin(), group.end(), [&](const Picture& p) { return *p.poc < *group[i].poc; });
        // Shown once the pictures up to this one in decode order are in.
        observed = std::max(observed, static_cast<int>(i) - static_cast<int>(rank));
    }
    if (observed == 0 || !decodeTimes) return;
    m_reorders = true;
    m_delay = std::clamp(std::max(observed, decoderDelay), 0, kDeepestReorder);
    m_periodMs = (group[count - 1].storedMs - group[0].storedMs) / static_cast<int64_t>(count - 1);
}

int64_t CPictureOrder::Next(const Picture& picture, std::span<const Picture> following)
{
    if (picture.key) m_groupPocs.clear();
    if (!picture.poc) return picture.storedMs;
    const int poc = *picture.poc;
    // Its rank among the group's pictures: those before it and those
    // behind it up to the next group.
    auto rank = std::count_if(m_groupPocs.begin(), m_groupPocs.end(), [poc](int p) { return p < poc; });
    for (const Picture& later : following) {
        if (later.key) break;
        if (later.poc && *later.poc < poc) ++rank;
    }
    const auto before = static_cast<int64_t>(m_groupPocs.size());
    m_groupPocs.push_back(poc);
    // The stored time of the picture rank + delay places in decode order,
    // counted from this one; past the end, at the group's pace.
    const int64_t steps = rank + m_delay - before;
    if (steps <= 0) return picture.storedMs;
    if (steps <= static_cast<int64_t>(following.size())) return following[static_cast<size_t>(steps - 1)].storedMs;
    const int64_t last = following.empty() ? picture.storedMs : following.back().storedMs;
    return last + (steps - static_cast<int64_t>(following.size())) * m_periodMs;
}
