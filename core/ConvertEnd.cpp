#include "ConvertEnd.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace {

// Positions come with the pictures: the last one reached lies up to a
// picture (of 4 or more a second) before the end of the range.
constexpr int kEndSlackMs = 250;

} // namespace

void CConvertEnd::Opened(std::vector<ReadProblem> problems, std::vector<LeftOutTrack> leftOut)
{
    std::lock_guard lock(m_lock);
    m_opened = std::move(problems);
    m_leftOut = std::move(leftOut);
    m_end.reset();
}

namespace {

void CopyFigures(const std::vector<int64_t>& figures, int32_t (&to)[3], int32_t* count)
{
    const size_t copied = std::min(figures.size(), std::size(to));
    for (size_t i = 0; i < copied; ++i)
        to[i] = static_cast<int32_t>(std::clamp<int64_t>(figures[i], INT32_MIN, INT32_MAX));
    *count = static_cast<int32_t>(copied);
}

} // namespace

void CConvertEnd::Ended(int startMs, int endMs, int position, bool measured,
                        const std::vector<ReadProblem>& problems, bool leftOutOfPlace)
{
    _tagConvertEnd end{};
    end.askedMs = std::max(endMs - startMs, 0);
    for (const ReadProblem& problem : problems) {
        if (problem.kind == ReadProblemKind::Damaged) ++end.damagedRanges;
    }
    if (leftOutOfPlace) ++end.damagedRanges;
    std::lock_guard lock(m_lock);
    end.heldMs = std::clamp(position - startMs, 0, end.askedMs);
    if (end.heldMs + kEndSlackMs >= end.askedMs || !measured) end.heldMs = end.askedMs;
    // A file cut short tells its cut as it opens. A range that reaches the
    // end of the pictures it kept (the range may be held to them: the
    // search lists a group with its pictures' length) holds all the
    // recording kept, but not all it recorded: the cut is told.
    const auto cutShort = [](const ReadProblem& p) {
        return p.reason.code == ReasonCode::CutShort && !p.reason.figures.empty();
    };
    const auto opened = std::find_if(m_opened.begin(), m_opened.end(), cutShort);
    const bool reachesCut = measured && opened != m_opened.end() && endMs + kEndSlackMs >= opened->reason.figures[0];
    // Why, where the output holds less than asked or passes over damage:
    // the first reason a reader gave while reading, else while opening (a
    // file cut short says so when it opens).
    if (end.heldMs < end.askedMs || end.damagedRanges > 0 || reachesCut) {
        std::vector<ReadProblem> told = problems;
        told.insert(told.end(), m_opened.begin(), m_opened.end());
        const auto reasoned =
            std::find_if(told.begin(), told.end(), [](const ReadProblem& p) { return !p.reason.Empty(); });
        if (reasoned != told.end()) {
            end.reasonCode = static_cast<int32_t>(reasoned->reason.code);
            CopyFigures(reasoned->reason.figures, end.figures, &end.figureCount);
        }
    }
    for (const LeftOutTrack& track : m_leftOut) {
        if (end.leftOutCount == kMaxLeftOutTracks) break;
        _tagConvertLeftOut& out = end.leftOut[end.leftOutCount++];
        out.reasonCode = static_cast<int32_t>(track.reason.code);
        out.channel = track.channel;
        CopyFigures(track.reason.figures, out.figures, &out.figureCount);
        std::snprintf(out.detail, sizeof out.detail, "%s", track.reason.detail.c_str());
    }
    m_end = end;
}

bool CConvertEnd::Get(_tagConvertEnd& out) const
{
    std::lock_guard lock(m_lock);
    if (!m_end) return false;
    out = *m_end;
    return true;
}
