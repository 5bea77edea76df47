/*
 * Gives decode times to pictures handed over in decode order. Add corrects late and repeated
 * presentation times and buffers each picture, learns d once kWindow pictures wait, and then
 * settles the oldest picture whenever more than kWindow wait. Finish settles the rest, and
 * TakeSettled hands them out. m_unused holds the presentation times that are still free to become
 * decode times.
 */
#include "DecodeTimes.h"

#include <algorithm>
#include <climits>
#include <utility>

bool CDecodeTimes::Repeats(int64_t ptsMs) const
{
    return m_unused.count(ptsMs) != 0;
}

int64_t CDecodeTimes::ShownAt(int64_t ptsMs) const
{
    // Before d is learnt, no picture counts as late.
    if (!m_depth) return ptsMs;
    const auto later = static_cast<size_t>(std::count_if(m_recentMs.begin(), m_recentMs.end(),
                                                         [&](int64_t earlier) { return earlier > ptsMs; }));
    // Suppose d is 1 and the recent times are 0, 80, 40, 120. A new 20 has three later times,
    // which is more than 2, so it is shown at 121.
    if (later <= std::max(*m_depth, kLaterDepth)) return ptsMs;
    return *std::max_element(m_recentMs.begin(), m_recentMs.end()) + 1;
}

bool CDecodeTimes::Add(Picture picture, int64_t retryStepMs)
{
    picture.ptsMs = ShownAt(picture.ptsMs);
    // There is one retry only; a second clash drops the picture.
    if (Repeats(picture.ptsMs)) picture.ptsMs += retryStepMs;
    if (Repeats(picture.ptsMs)) return false;
    m_recentMs.push_back(picture.ptsMs);
    if (m_recentMs.size() > kWindow) m_recentMs.pop_front();
    m_unused.insert(picture.ptsMs);
    m_waiting.push_back(std::move(picture));
    if (!m_depth) {
        // Returning here holds the first kWindow pictures until d can be learnt.
        if (m_waiting.size() < kWindow) return true;
        Learn();
    }
    while (m_waiting.size() > kWindow)
        SettleOldest();
    return true;
}

void CDecodeTimes::Learn()
{
    size_t depth = 0;
    // For I0 P120 B40 B80, each B has one earlier-decoded picture shown later, so d is 1.
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        const size_t ahead = static_cast<size_t>(
            std::count_if(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(i),
                          [&](const Picture& earlier) { return earlier.ptsMs > m_waiting[i].ptsMs; }));
        depth = std::max(depth, ahead);
    }
    m_depth = depth;
    m_firstShownMs = m_unused.empty() ? 0 : *m_unused.begin();
}

void CDecodeTimes::SettleOldest()
{
    const size_t index = m_settledCount++;
    int64_t dts = 0;
    // With d = 1, first shown time 0 and a frame of 40, the first picture decodes at -40. Later
    // pictures take the smallest unused presentation time.
    if (index < *m_depth) {
        dts = m_firstShownMs - static_cast<int64_t>(*m_depth - index) * m_frameMs;
    } else {
        dts = *m_unused.begin();
        m_unused.erase(m_unused.begin());
    }
    // Early enough that every picture waiting can be decoded before it is
    // shown, each a millisecond after the one before.
    for (size_t ahead = 0; ahead < m_waiting.size(); ++ahead)
        dts = std::min(dts, m_waiting[ahead].ptsMs - static_cast<int64_t>(ahead));
    // This keeps decode times strictly increasing.
    if (m_lastDtsMs != INT64_MIN) dts = std::max(dts, m_lastDtsMs + 1);
    Picture picture = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Deeper than the window: shown as it is decoded rather than lost.
    picture.ptsMs = std::max(picture.ptsMs, dts);
    m_lastDtsMs = dts;
    picture.dtsMs = dts;
    m_settled.push_back(std::move(picture));
}

void CDecodeTimes::Finish()
{
    // A stream shorter than kWindow learns d from the pictures it has.
    if (!m_depth && !m_waiting.empty()) Learn();
    while (!m_waiting.empty())
        SettleOldest();
}

std::vector<CDecodeTimes::Picture> CDecodeTimes::TakeSettled()
{
    return std::exchange(m_settled, {});
}
