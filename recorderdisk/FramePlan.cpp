#include "FramePlan.h"

#include "PtsArithmetic.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

namespace {

// A stretch of the recording's own data between two cuts of the damage.
struct Piece
{
    std::vector<PlanFrame> frames; // in the order they lie
    bool moved = false;            // out of its place in time where it lies
    uint64_t start = 0;            // where its first head lies
    uint64_t end = 0;              // where its last frame ends
};

// The earliest and the latest picture of a piece; none without pictures.
struct Span
{
    int64_t first = 0;
    int64_t last = 0;
};

std::optional<Span> PicturesOf(const std::vector<PlanFrame>& frames)
{
    std::optional<Span> span;
    for (const PlanFrame& frame : frames) {
        if (!IsVideoFrame(frame.type)) continue;
        if (!span) span = Span{frame.pts, frame.pts};
        span->first = std::min(span->first, frame.pts);
        span->last = std::max(span->last, frame.pts);
    }
    return span;
}

// The time of the first picture (of the first frame where there is none).
int64_t FirstOf(const std::vector<PlanFrame>& frames)
{
    const std::optional<Span> span = PicturesOf(frames);
    return span ? span->first : frames.front().pts;
}

// A picture more than a break (CFrameOrder::kBreakMicros) away from the
// pictures before and behind it in its piece is a stray: a head pieced
// together by the damage, with a time of no picture there. Each goes into a
// piece of its own, out of its place.
std::vector<Piece> WithoutStrayPictures(std::vector<Piece> pieces)
{
    std::vector<Piece> split;
    for (Piece& piece : pieces) {
        std::vector<size_t> at; // of the piece's pictures
        for (size_t i = 0; i < piece.frames.size(); ++i) {
            if (IsVideoFrame(piece.frames[i].type)) at.push_back(i);
        }
        auto apart = [&](size_t a, size_t b) {
            return PtsDifference(piece.frames[at[a]].pts, piece.frames[at[b]].pts) > CFrameOrder::kBreakMicros ||
                   PtsDifference(piece.frames[at[b]].pts, piece.frames[at[a]].pts) > CFrameOrder::kBreakMicros;
        };
        Piece rest{{}, piece.moved, piece.start, piece.end};
        size_t next = 0; // of the pictures
        for (size_t i = 0; i < piece.frames.size(); ++i) {
            const PlanFrame& frame = piece.frames[i];
            const bool stray = next < at.size() && at[next] == i && at.size() > 1 &&
                               (next == 0 || apart(next, next - 1)) && (next + 1 == at.size() || apart(next, next + 1));
            if (next < at.size() && at[next] == i) ++next;
            if (!stray) {
                rest.frames.push_back(frame);
                continue;
            }
            if (!rest.frames.empty()) split.push_back(std::move(rest));
            split.push_back({{frame}, true, frame.pos, uint64_t{frame.pos} + kFrameHeadSize + frame.length});
            rest = Piece{{}, piece.moved, piece.start, piece.end};
        }
        if (!rest.frames.empty()) split.push_back(std::move(rest));
    }
    return split;
}

// Half the time between two pictures of each channel (the median within the
// pieces): a picture nearer than that to another of its channel shows the
// same moment.
std::array<int64_t, kUnitChannels> HalfPictureIntervals(const std::vector<Piece>& pieces)
{
    std::array<std::vector<int64_t>, kUnitChannels> gaps;
    for (const Piece& piece : pieces) {
        std::array<std::optional<int64_t>, kUnitChannels> previous;
        for (const PlanFrame& frame : piece.frames) {
            if (!IsVideoFrame(frame.type)) continue;
            std::optional<int64_t>& before = previous[frame.channel];
            if (before && frame.pts > *before) gaps[frame.channel].push_back(frame.pts - *before);
            before = frame.pts;
        }
    }
    std::array<int64_t, kUnitChannels> half{};
    for (size_t c = 0; c < kUnitChannels; ++c) {
        if (gaps[c].empty()) continue;
        auto middle = gaps[c].begin() + static_cast<ptrdiff_t>(gaps[c].size() / 2);
        std::nth_element(gaps[c].begin(), middle, gaps[c].end());
        half[c] = *middle / 2;
    }
    return half;
}

using FrameKey = std::tuple<uint32_t, uint32_t, int64_t, uint32_t>; // channel, type, time, length

FrameKey KeyOf(const PlanFrame& frame)
{
    return {frame.channel, frame.type, frame.pts, frame.length};
}

// A copy of data begun inside a frame's head leaves the first bytes of that
// head's time over the rest of another frame's head and its payload: a head
// that names another frame's kind, channel and size, over its payload, and
// is followed by a copy of the frame that follows that one, is the copy's
// first frame with a time it does not own. Of the two, the one whose time
// lies farther from that of the frame after it is the torn head. Each frame
// is weighed against the first of its copies only.
std::set<uint32_t> TornHeads(const CRawReader& frames, const std::vector<Piece>& pieces)
{
    std::unordered_map<uint64_t, const PlanFrame*> endingAt;
    std::map<FrameKey, std::vector<const PlanFrame*>> copies;
    for (const Piece& piece : pieces) {
        for (const PlanFrame& frame : piece.frames) {
            endingAt.emplace(uint64_t{frame.pos} + kFrameHeadSize + frame.length, &frame);
            copies[KeyOf(frame)].push_back(&frame);
        }
    }
    const auto before = [&](const PlanFrame& frame) -> const PlanFrame* {
        const auto found = endingAt.find(frame.pos);
        return found == endingAt.end() ? nullptr : found->second;
    };
    const auto distance = [](int64_t a, int64_t b) {
        return a > b ? PtsDifference(a, b) : PtsDifference(b, a);
    };
    std::set<uint32_t> torn;
    for (const auto& [key, same] : copies) {
        const PlanFrame& first = *same.front();
        const PlanFrame* firstBefore = before(first);
        if (firstBefore == nullptr) continue;
        for (size_t i = 1; i < same.size(); ++i) {
            const PlanFrame* other = before(*same[i]);
            if (other == nullptr || other->channel != firstBefore->channel || other->type != firstBefore->type ||
                other->length != firstBefore->length || other->pts == firstBefore->pts ||
                !SamePayload(frames, first.pos, same[i]->pos, first.length) ||
                !SamePayload(frames, firstBefore->pos, other->pos, other->length))
                continue;
            const int64_t firstGap = distance(firstBefore->pts, first.pts);
            const int64_t otherGap = distance(other->pts, same[i]->pts);
            if (firstGap != otherGap) torn.insert(firstGap > otherGap ? firstBefore->pos : other->pos);
        }
    }
    return torn;
}

// Passes over the torn heads (TornHeads) of the pieces, which are cut there:
// the frames behind a torn head are the copy's, whose place the times of
// its first frames decide, not the time the torn head kept.
std::vector<Piece> WithoutTornHeads(const CRawReader& frames, std::vector<Piece> pieces,
                                    std::vector<std::pair<uint64_t, uint64_t>>& skipped)
{
    const std::set<uint32_t> torn = TornHeads(frames, pieces);
    if (torn.empty()) return pieces;
    std::vector<Piece> split;
    for (Piece& piece : pieces) {
        Piece rest{{}, piece.moved, piece.start, piece.end};
        for (const PlanFrame& frame : piece.frames) {
            if (!torn.contains(frame.pos)) {
                if (rest.frames.empty()) rest.start = frame.pos;
                rest.frames.push_back(frame);
                rest.end = uint64_t{frame.pos} + kFrameHeadSize + frame.length;
                continue;
            }
            skipped.emplace_back(frame.pos, uint64_t{frame.pos} + kFrameHeadSize + frame.length);
            if (!rest.frames.empty()) split.push_back(std::move(rest));
            rest = Piece{{}, piece.moved, 0, 0};
        }
        if (!rest.frames.empty()) split.push_back(std::move(rest));
    }
    return split;
}

} // namespace

bool CFramePlan::Build(const CRawReader& frames, uint64_t areaEnd, uint32_t recTime)
{
    *this = CFramePlan{};
    // The walk: the unit's whole frames, cut into pieces where damage lies.
    std::vector<Piece> pieces;
    Piece current;
    auto cut = [&] {
        if (!current.frames.empty()) pieces.push_back(std::move(current));
        current = Piece{};
    };
    CFrameOrder order; // of the video frames in their place
    uint64_t position = 0;
    uint64_t lastEnd = 0;
    std::optional<uint64_t> runEnd; // of the frames out of place being walked
    size_t total = 0;
    for (;;) {
        FrameHead frame;
        if (!ReadFrameHeadAt(frames, areaEnd, position, frame)) {
            const uint64_t limit = lastEnd > UINT64_MAX - kReach ? UINT64_MAX : lastEnd + kReach;
            const std::optional<uint64_t> resume = FindFrameHeadAfter(frames, areaEnd, position, recTime, limit);
            if (!resume) break;
            cut();
            position = *resume;
            continue;
        }
        // Left from the ring's previous pass: nothing newer lies behind.
        if (IsVideoFrame(frame.type) && PtsSeconds(frame.pts) + 30 < int64_t{recTime}) break;
        if (runEnd && position >= *runEnd) {
            runEnd.reset();
            cut();
        }
        if (const std::optional<uint64_t> inside = FrameHeadInside(frames, areaEnd, position, frame, recTime)) {
            cut();
            position = *inside;
            continue;
        }
        if (!runEnd && IsVideoFrame(frame.type)) {
            runEnd = OutOfPlaceRun(order, frames, areaEnd, position, frame, recTime);
            if (runEnd) cut();
        }
        if (++total > kMaxFrames) return false;
        if (current.frames.empty()) {
            current.moved = runEnd.has_value();
            current.start = position;
        }
        current.frames.push_back(
            {static_cast<uint32_t>(position), frame.length, frame.pts, frame.type, frame.channel});
        position += kFrameHeadSize + frame.length;
        current.end = position;
        lastEnd = position;
    }
    cut();

    // The bytes between the pieces are damage.
    std::vector<std::pair<uint64_t, uint64_t>> skipped; // [from, to) of the frame area
    uint64_t before = 0;
    for (const Piece& piece : pieces) {
        if (piece.start > before) skipped.emplace_back(before, piece.start);
        before = piece.end;
    }
    pieces = WithoutStrayPictures(WithoutTornHeads(frames, std::move(pieces), skipped));

    // The pieces the frame order found in their place, then those out of it,
    // each by the time of their first picture (of their first frame where
    // they hold none): what repeats frames read before is a second copy, and
    // a picture at the time of another of its channel's read before cannot
    // be placed.
    const std::array<int64_t, kUnitChannels> near = HalfPictureIntervals(pieces);
    std::vector<size_t> sequence(pieces.size());
    std::iota(sequence.begin(), sequence.end(), size_t{0});
    std::stable_sort(sequence.begin(), sequence.end(), [&](size_t a, size_t b) {
        return std::pair(pieces[a].moved, FirstOf(pieces[a].frames)) <
               std::pair(pieces[b].moved, FirstOf(pieces[b].frames));
    });
    std::map<FrameKey, uint32_t> read; // -> where the frame read lies
    std::array<std::set<int64_t>, kUnitChannels> pictures;
    auto pass = [&](const PlanFrame& frame) {
        skipped.emplace_back(frame.pos, uint64_t{frame.pos} + kFrameHeadSize + frame.length);
    };
    auto placed = [&](const PlanFrame& frame) {
        if (!IsVideoFrame(frame.type)) return true;
        const std::set<int64_t>& times = pictures[frame.channel];
        const auto after = times.lower_bound(frame.pts);
        const int64_t span = near[frame.channel];
        return (after == times.end() || *after - frame.pts > span) &&
               (after == times.begin() || frame.pts - *std::prev(after) > span) &&
               (after == times.end() || *after != frame.pts);
    };
    std::vector<std::vector<PlanFrame>> accepted;
    auto repeats = [&](const std::map<FrameKey, uint32_t>& earlier, const PlanFrame& frame) {
        const auto copy = earlier.find(KeyOf(frame));
        return copy != earlier.end() && SamePayload(frames, copy->second, frame.pos, frame.length);
    };
    for (const size_t i : sequence) {
        const Piece& piece = pieces[i];
        std::vector<PlanFrame> kept;
        // A copy of the piece's own frames lies in it when its times come
        // back no more than a clock set back does.
        std::map<FrameKey, uint32_t> keptHere;
        for (const PlanFrame& frame : piece.frames) {
            if (repeats(read, frame) || repeats(keptHere, frame) || !placed(frame)) {
                pass(frame);
                continue;
            }
            keptHere.emplace(KeyOf(frame), frame.pos);
            kept.push_back(frame);
        }
        if (PicturesOf(piece.frames) && !PicturesOf(kept)) {
            std::for_each(kept.begin(), kept.end(), pass);
            continue;
        }
        for (const PlanFrame& frame : kept) {
            read.emplace(KeyOf(frame), frame.pos);
            if (IsVideoFrame(frame.type)) pictures[frame.channel].insert(frame.pts);
        }
        if (!kept.empty()) accepted.push_back(std::move(kept));
    }

    // Read by time, in the order they lie where that is the same.
    std::stable_sort(accepted.begin(), accepted.end(), [](const auto& a, const auto& b) {
        return std::pair(FirstOf(a), a.front().pos) < std::pair(FirstOf(b), b.front().pos);
    });
    for (const std::vector<PlanFrame>& piece : accepted) {
        for (const PlanFrame& frame : piece) {
            m_places.emplace(frame.pos, static_cast<uint32_t>(m_frames.size()));
            if (frame.type == static_cast<uint32_t>(FrameType::KeyVideo))
                m_keys[frame.channel].push_back({frame.pts, frame.pos});
            m_frames.push_back(frame);
        }
    }

    // Each stretch of bytes passed over is met after the frames that lay
    // before it.
    std::sort(skipped.begin(), skipped.end());
    std::vector<std::pair<uint64_t, uint32_t>> placesInFile; // position -> index
    placesInFile.reserve(m_frames.size());
    for (uint32_t index = 0; index < m_frames.size(); ++index)
        placesInFile.emplace_back(m_frames[index].pos, index);
    std::sort(placesInFile.begin(), placesInFile.end());
    for (const auto& [from, to] : skipped) {
        if (!m_skips.empty() && from <= m_skips.back().offset + m_skips.back().bytes) {
            PlanSkip& last = m_skips.back();
            last.bytes = std::max(last.offset + last.bytes, to) - last.offset;
            continue;
        }
        const auto after = std::lower_bound(placesInFile.begin(), placesInFile.end(),
                                            std::pair<uint64_t, uint32_t>{from, 0});
        const size_t point = after == placesInFile.begin() ? 0 : std::prev(after)->second + size_t{1};
        m_skips.push_back({point, from, to - from});
    }
    std::stable_sort(m_skips.begin(), m_skips.end(),
                     [](const PlanSkip& a, const PlanSkip& b) { return a.point < b.point; });
    return true;
}

std::optional<size_t> CFramePlan::IndexOf(uint64_t pos) const
{
    if (pos > UINT32_MAX) return std::nullopt;
    const auto found = m_places.find(static_cast<uint32_t>(pos));
    if (found == m_places.end()) return std::nullopt;
    return found->second;
}
