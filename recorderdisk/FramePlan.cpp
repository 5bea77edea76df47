#include "FramePlan.h"

#include "PtsArithmetic.h"

#include <algorithm>
#include <map>
#include <numeric>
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

using FrameKey = std::tuple<uint32_t, uint32_t, int64_t, uint32_t>; // channel, type, time, length

FrameKey KeyOf(const PlanFrame& frame)
{
    return {frame.channel, frame.type, frame.pts, frame.length};
}

// Whether the payloads of the frames at `a` and `b`, of `length` bytes
// each, are the same bytes.
bool SamePayload(const CRawReader& frames, uint64_t a, uint64_t b, uint32_t length)
{
    constexpr uint32_t kChunk = 1 << 16;
    std::vector<uint8_t> first(std::min(length, kChunk));
    std::vector<uint8_t> second(first.size());
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min(length - done, kChunk);
        if (!frames.Read(a + kFrameHeadSize + done, n, first.data()) ||
            !frames.Read(b + kFrameHeadSize + done, n, second.data()) ||
            !std::equal(first.begin(), first.begin() + n, second.begin()))
            return false;
        done += n;
    }
    return true;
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

    // By the time of their first picture (of their first frame where they
    // hold none), in the order they lie where that is the same.
    auto firstOf = [&](const Piece& piece) {
        const std::optional<Span> span = PicturesOf(piece.frames);
        return span ? span->first : piece.frames.front().pts;
    };
    std::vector<size_t> byTime(pieces.size());
    std::iota(byTime.begin(), byTime.end(), size_t{0});
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](size_t a, size_t b) { return firstOf(pieces[a]) < firstOf(pieces[b]); });

    // The pieces by time: what repeats frames read before is a second copy;
    // a piece out of place whose times were read already cannot be placed.
    std::map<FrameKey, uint32_t> read; // -> where the frame read lies
    std::optional<int64_t> latest;
    auto pass = [&](const PlanFrame& frame) {
        skipped.emplace_back(frame.pos, uint64_t{frame.pos} + kFrameHeadSize + frame.length);
    };
    for (const size_t i : byTime) {
        Piece& piece = pieces[i];
        const bool hadPictures = PicturesOf(piece.frames).has_value();
        std::vector<PlanFrame> kept;
        for (const PlanFrame& frame : piece.frames) {
            const auto copy = read.find(KeyOf(frame));
            if (copy != read.end() && SamePayload(frames, copy->second, frame.pos, frame.length)) {
                pass(frame);
                continue;
            }
            kept.push_back(frame);
        }
        const std::optional<Span> span = PicturesOf(kept);
        const bool placed = !piece.moved || !latest || !span ||
                            span->first >= PtsShift(*latest, -CFrameOrder::kSkewMicros);
        if ((hadPictures && !span) || !placed) {
            std::for_each(kept.begin(), kept.end(), pass);
            continue;
        }
        for (const PlanFrame& frame : kept) {
            read.emplace(KeyOf(frame), frame.pos);
            m_places.emplace(frame.pos, static_cast<uint32_t>(m_frames.size()));
            if (frame.type == static_cast<uint32_t>(FrameType::KeyVideo))
                m_keys[frame.channel].push_back({frame.pts, frame.pos});
            m_frames.push_back(frame);
        }
        if (span) latest = latest ? std::max(*latest, span->last) : span->last;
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
