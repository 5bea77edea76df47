#include "UnitIndex.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

bool HasChannel(uint32_t bitmap, int channel)
{
    return (bitmap >> channel) & 1;
}

// Reads `count` entries of `size` bytes at `offset` of the unit.
bool ReadEntries(const CRawReader& unit, uint64_t offset, uint32_t count, uint32_t size,
                 std::vector<uint8_t>& bytes)
{
    bytes.resize(uint64_t{count} * size);
    return count == 0 || unit.Read(offset, static_cast<uint32_t>(bytes.size()), bytes.data());
}

} // namespace

bool LoadUnitIndex(const CRawReader& unit, const UnitLayout& layout, uint32_t chnBitmap, unsigned parts,
                   UnitIndex& out)
{
    out = UnitIndex{};
    const uint64_t indexOffset = layout.IndexOffset();
    uint8_t head[kIndexHeadSize];
    if (!unit.Read(indexOffset, sizeof head, head)) return false;
    UnitIndex index;
    uint64_t keyTotal = 0;
    uint64_t segTotal = 0;
    for (int n = 0; n < kUnitChannels; ++n) {
        index.keyCount[static_cast<size_t>(n)] = Le32(head + 4 * n);
        index.segCount[static_cast<size_t>(n)] = Le32(head + 128 + 4 * n);
        if (HasChannel(chnBitmap, n)) {
            keyTotal += index.keyCount[static_cast<size_t>(n)];
            segTotal += index.segCount[static_cast<size_t>(n)];
        }
    }
    index.eventCount = Le32(head + 256);
    const uint64_t needed = kIndexHeadSize + keyTotal * kKeyFrameItemSize + segTotal * kRecSegItemSize +
                            uint64_t{index.eventCount} * kEventInfoSize;
    if (needed > uint64_t{layout.indexAreaSize} - layout.tailSize) return false;

    std::vector<uint8_t> bytes;
    uint64_t offset = indexOffset + kIndexHeadSize;
    for (int n = 0; n < kUnitChannels; ++n) {
        if (!HasChannel(chnBitmap, n)) continue;
        const uint32_t count = index.keyCount[static_cast<size_t>(n)];
        if (parts & kIndexKeys) {
            if (!ReadEntries(unit, offset, count, kKeyFrameItemSize, bytes)) return false;
            auto& keys = index.keys[static_cast<size_t>(n)];
            keys.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* p = bytes.data() + uint64_t{i} * kKeyFrameItemSize;
                keys[i] = {LeI64(p), Le32(p + 8)};
            }
        }
        offset += uint64_t{count} * kKeyFrameItemSize;
    }
    for (int n = 0; n < kUnitChannels; ++n) {
        if (!HasChannel(chnBitmap, n)) continue;
        const uint32_t count = index.segCount[static_cast<size_t>(n)];
        if (parts & kIndexSegments) {
            if (!ReadEntries(unit, offset, count, kRecSegItemSize, bytes)) return false;
            auto& segments = index.segments[static_cast<size_t>(n)];
            segments.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* p = bytes.data() + uint64_t{i} * kRecSegItemSize;
                segments[i] = {Le32(p), Le32(p + 4), Le32(p + 8), Le32(p + 12), Le32(p + 16)};
            }
        }
        offset += uint64_t{count} * kRecSegItemSize;
    }
    if (parts & kIndexEvents) {
        if (!ReadEntries(unit, offset, index.eventCount, kEventInfoSize, bytes)) return false;
        index.events.resize(index.eventCount);
        for (uint32_t i = 0; i < index.eventCount; ++i) {
            const uint8_t* p = bytes.data() + uint64_t{i} * kEventInfoSize;
            index.events[i] = {LeI64(p), LeI64(p + 8), Le32(p + 16)};
        }
    }
    out = std::move(index);
    return true;
}

namespace {

// A frame head at `position` of the frame area that is whole inside it.
bool ReadFrameHead(const CRawReader& frames, uint64_t areaEnd, uint64_t position, FrameHead& frame)
{
    uint8_t bytes[kFrameHeadSize];
    if (position > areaEnd || areaEnd - position < kFrameHeadSize || !frames.Read(position, sizeof bytes, bytes))
        return false;
    frame = ParseFrameHead(bytes);
    return IsFrameHead(frame, position, areaEnd);
}

} // namespace

uint64_t WalkableFrameArea(const CRawReader& unit, const UnitLayout& layout)
{
    const uint64_t held = unit.HeldLength();
    return held <= layout.headSize ? 0 : std::min(layout.FrameAreaSize(), held - layout.headSize);
}

std::optional<uint64_t> FindFrameHeadAfter(const CRawReader& frames, uint64_t areaEnd, uint64_t damaged,
                                           uint32_t recTime, uint64_t limit)
{
    // The sync word lies 8 bytes into a head, after the time stamp.
    constexpr uint32_t kSyncOffset = 8;
    constexpr uint32_t kChunk = 1 << 16;
    const uint8_t sync[4] = {0x55, 0xAA, 0x55, 0xAA};
    // Heads before `limit` have their sync word before this.
    const uint64_t syncEnd = std::min(
        areaEnd, limit > UINT64_MAX - kSyncOffset - sizeof sync ? UINT64_MAX : limit + kSyncOffset + 3);
    std::vector<uint8_t> chunk(kChunk + sizeof sync - 1);
    for (uint64_t base = damaged + 1 + kSyncOffset; base < syncEnd; base += kChunk) {
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(chunk.size(), syncEnd - base));
        if (!frames.Read(base, length, chunk.data())) return std::nullopt;
        const uint8_t* end = chunk.data() + length;
        for (const uint8_t* p = chunk.data(); (p = std::search(p, end, sync, sync + 4)) != end; ++p) {
            const uint64_t at = base + static_cast<uint64_t>(p - chunk.data());
            if (at >= base + kChunk) break; // the next chunk starts there
            const uint64_t position = at - kSyncOffset;
            if (position >= limit) return std::nullopt;
            FrameHead frame;
            if (!ReadFrameHead(frames, areaEnd, position, frame)) continue;
            const auto ofUnit = [recTime](const FrameHead& head) {
                const int64_t seconds = PtsSeconds(head.pts);
                return seconds + 30 >= int64_t{recTime} && seconds <= int64_t{recTime} + 86400;
            };
            if (ofUnit(frame)) return position;
            // Two frames in a row of another time: the ring's previous pass,
            // behind which nothing newer lies. (A head of another time
            // followed by one of the unit's was pieced together by damage.)
            FrameHead following;
            if (ReadFrameHead(frames, areaEnd, position + kFrameHeadSize + frame.length, following) &&
                !ofUnit(following))
                return std::nullopt;
        }
    }
    return std::nullopt;
}

bool TimesApart(int64_t a, int64_t b)
{
    // Channels and sound are written as they are recorded.
    constexpr uint64_t kJump = 1000000;
    // Unsigned: times read from damaged frames may lie any distance apart.
    return static_cast<uint64_t>(std::max(a, b)) - static_cast<uint64_t>(std::min(a, b)) > kJump;
}

namespace {

// A run of frames from a valid video frame on whose video times keep
// together (each within a jump of the one before; the times of other
// frames are no test), and the video frame behind it.
struct FrameRun
{
    uint64_t end = 0;  // behind its last frame
    int64_t first = 0; // its earliest video time
    int64_t last = 0;  // its latest video time
    struct Behind
    {
        uint64_t position;
        FrameHead frame;
    };
    std::optional<Behind> after; // none where the frames end first, or the run goes on too far to tell
};

FrameRun RunFrom(const CRawReader& frames, uint64_t areaEnd, uint64_t position, const FrameHead& frame,
                 uint32_t recTime)
{
    // A run that goes on longer than this is where the recording goes on.
    constexpr uint64_t kReach = 1 << 20;
    FrameRun run{position + kFrameHeadSize + frame.length, frame.pts, frame.pts, std::nullopt};
    bool damaged = false;
    int64_t previous = frame.pts;
    for (uint64_t at = run.end; at - position <= kReach;) {
        FrameHead next;
        // Damage ends the run (a frame whose length runs over the heads
        // behind it too); the video frame behind it tells.
        const bool whole = ReadFrameHead(frames, areaEnd, at, next);
        const std::optional<uint64_t> resumed = whole ? FrameHeadInside(frames, areaEnd, at, next, recTime)
                                                      : FindFrameHeadAfter(frames, areaEnd, at, recTime);
        if (!whole && !resumed) break;
        if (resumed) {
            damaged = true;
            at = *resumed;
            continue;
        }
        if (IsVideoFrame(next.type)) {
            if (damaged || TimesApart(next.pts, previous)) {
                run.after = FrameRun::Behind{at, next};
                break;
            }
            run.first = std::min(run.first, next.pts);
            run.last = std::max(run.last, next.pts);
            previous = next.pts;
        }
        at += kFrameHeadSize + next.length;
        if (!damaged) run.end = at;
    }
    return run;
}

} // namespace

std::optional<uint64_t> OutOfPlaceRun(const CRawReader& frames, uint64_t areaEnd, uint64_t position,
                                      const FrameHead& frame, int64_t before, uint32_t recTime)
{
    const FrameRun run = RunFrom(frames, areaEnd, position, frame, recTime);
    if (!run.after) return std::nullopt;
    const int64_t after = run.after->frame.pts;
    const bool ahead =
        run.first > before && TimesApart(run.first, before) && run.first > after && TimesApart(run.first, after);
    const bool behind =
        run.last < before && TimesApart(run.last, before) && run.last < after && TimesApart(run.last, after);
    if (!ahead && !behind) return std::nullopt;
    // Of two stretches that disagree, the longer one stands: behind frames
    // moved away the intact ones run on.
    const FrameRun next = RunFrom(frames, areaEnd, run.after->position, run.after->frame, recTime);
    if (next.end - run.after->position <= run.end - position) return std::nullopt;
    return run.end;
}

std::optional<uint64_t> FrameHeadInside(const CRawReader& frames, uint64_t areaEnd, uint64_t position,
                                        const FrameHead& frame, uint32_t recTime)
{
    const uint64_t next = position + kFrameHeadSize + frame.length;
    FrameHead following;
    if (ReadFrameHead(frames, areaEnd, next, following)) return std::nullopt;
    // Only where the frames seem to end is the frame looked into: its own
    // bytes, once.
    return FindFrameHeadAfter(frames, areaEnd, position, recTime, next);
}

void ScanAfterCheckpoint(const CRawReader& unit, const UnitLayout& layout, const BlockHead& head,
                         UnitIndex& index)
{
    const uint64_t areaEnd = WalkableFrameArea(unit, layout);
    const CRawReader frames = unit.Sub(layout.headSize, areaEnd);
    auto readHead = [&](uint64_t position, FrameHead& frame) {
        return ReadFrameHead(frames, areaEnd, position, frame);
    };

    // The frame at the last indexed key frame is in the index already.
    bool indexed = false;
    uint64_t position = 0;
    for (int n = 0; n < kUnitChannels; ++n) {
        const auto& keys = index.keys[static_cast<size_t>(n)];
        if (!HasChannel(head.mediaChnBitmap, n) || keys.empty()) continue;
        position = std::max<uint64_t>(position, keys.back().pos);
        indexed = true;
    }
    FrameHead frame;
    // The time of the last video frame in its place.
    std::optional<int64_t> clock;
    if (indexed && readHead(position, frame)) {
        position += kFrameHeadSize + frame.length;
        if (IsVideoFrame(frame.type)) clock = frame.pts;
    }

    for (;;) {
        if (!readHead(position, frame)) {
            uint8_t probe[kFrameHeadSize];
            // Zeros (or the area's end) after the last frame are no damage.
            if (areaEnd - std::min(areaEnd, position) < kFrameHeadSize ||
                !frames.Read(position, sizeof probe, probe) ||
                std::all_of(probe, probe + sizeof probe, [](uint8_t b) { return b == 0; }))
                break;
            const std::optional<uint64_t> resume = FindFrameHeadAfter(frames, areaEnd, position, head.recTime);
            if (!resume) break;
            index.damaged.push_back({position, *resume});
            position = *resume;
            continue;
        }
        const int64_t seconds = PtsSeconds(frame.pts);
        if (IsVideoFrame(frame.type) && seconds + 30 < int64_t{head.recTime}) break;
        std::optional<uint64_t> damagedTo = FrameHeadInside(frames, areaEnd, position, frame, head.recTime);
        if (!damagedTo && IsVideoFrame(frame.type) && clock && TimesApart(frame.pts, *clock))
            damagedTo = OutOfPlaceRun(frames, areaEnd, position, frame, *clock, head.recTime);
        if (damagedTo) {
            index.damaged.push_back({position, *damagedTo});
            position = *damagedTo;
            continue;
        }
        if (IsVideoFrame(frame.type)) clock = frame.pts;
        if (IsVideoFrame(frame.type)) {
            if (index.firstVideoPts == 0) index.firstVideoPts = frame.pts;
            index.lastVideoPts = std::max(index.lastVideoPts, frame.pts);
        }
        const uint32_t pos = static_cast<uint32_t>(position);
        const uint64_t frameEnd = position + kFrameHeadSize + frame.length;
        if (frame.type == static_cast<uint32_t>(FrameType::KeyVideo))
            index.keys[frame.channel].push_back({frame.pts, pos});
        if (frame.type == static_cast<uint32_t>(FrameType::Event) && frame.length >= 16 &&
            index.events.size() < kMaxEventsPerUnit) {
            uint8_t record[16];
            if (frames.Read(position + kFrameHeadSize, sizeof record, record) && record[9] == 1)
                index.events.push_back({LeI64(record), frame.pts, pos});
        } else if (IsVideoFrame(frame.type) && seconds >= 0 && seconds <= UINT32_MAX) {
            const uint32_t t = static_cast<uint32_t>(seconds);
            auto& segments = index.segments[frame.channel];
            if (!segments.empty() && std::llabs(int64_t{t} - segments.back().e) < 16) {
                RecSegItem& last = segments.back();
                last.e = std::max(last.e, t);
                last.epos = static_cast<uint32_t>(frameEnd);
                last.totalsize += kFrameHeadSize + frame.length;
            } else if (segments.size() < kMaxSegmentsPerChannel) {
                segments.push_back(
                    {t, t, pos, static_cast<uint32_t>(frameEnd), kFrameHeadSize + frame.length});
            }
        }
        position = frameEnd;
    }
}
