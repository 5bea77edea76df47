/*
 * Reads a unit's index from its index area and, for units whose index stops early, adds key
 * frames, segments and events by walking the frame heads. LoadUnitIndex fills a UnitIndex, and
 * ScanAfterCheckpoint then extends it in place. The walk reads heads with ReadFrameHeadAt and
 * treats a frame as damage when FrameHeadInside finds a head inside its claimed bytes, or when
 * OutOfPlaceRun, through a CFrameOrder kept for the whole walk, finds it out of time order.
 * FindFrameHeadAfter searches the sync word for where valid frames resume, and all the damage
 * checks rely on it.
 */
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
    // With zero entries no read is made, so an empty array succeeds even at the area's end.
    return count == 0 || unit.Read(offset, static_cast<uint32_t>(bytes.size()), bytes.data());
}

} // namespace

bool LoadUnitIndex(const CRawReader& unit, const UnitLayout& layout, uint32_t chnBitmap, unsigned parts,
                   UnitIndex& out)
{
    // Cleared first so that every early return leaves `out` empty; the result is built in a local
    // and moved in only on success.
    out = UnitIndex{};
    const uint64_t indexOffset = layout.IndexOffset();
    uint8_t head[kIndexHeadSize];
    if (!unit.Read(indexOffset, sizeof head, head)) return false;
    UnitIndex index;
    uint64_t keyTotal = 0;
    uint64_t segTotal = 0;
    // Counts of channels absent from the bitmap are kept but add nothing to the totals, since
    // those channels own no entries.
    for (int n = 0; n < kUnitChannels; ++n) {
        index.keyCount[static_cast<size_t>(n)] = Le32(head + 4 * n);
        index.segCount[static_cast<size_t>(n)] = Le32(head + 128 + 4 * n);
        if (HasChannel(chnBitmap, n)) {
            keyTotal += index.keyCount[static_cast<size_t>(n)];
            segTotal += index.segCount[static_cast<size_t>(n)];
        }
    }
    index.eventCount = Le32(head + 256);
    // Summed in 64 bits, so 32 counts near 2^32 cannot wrap and slip past the size check.
    const uint64_t needed = kIndexHeadSize + keyTotal * kKeyFrameItemSize + segTotal * kRecSegItemSize +
                            uint64_t{index.eventCount} * kEventInfoSize;
    // The tail sits at the end of the index area, so the head and all entries must fit in the area
    // less the tail: with an 8192-byte area and a 20-byte tail, at most 8172 bytes.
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
        // Advanced whether or not keys were asked for, because the segment arrays lie behind all
        // key entries.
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

bool ReadFrameHeadAt(const CRawReader& frames, uint64_t areaEnd, uint64_t position, FrameHead& frame)
{
    uint8_t bytes[kFrameHeadSize];
    // Bounds are tested before reading, so no read runs past the area and areaEnd - position
    // cannot wrap when position lies beyond it.
    if (position > areaEnd || areaEnd - position < kFrameHeadSize || !frames.Read(position, sizeof bytes, bytes))
        return false;
    frame = ParseFrameHead(bytes);
    return IsFrameHead(frame, position, areaEnd);
}

uint64_t WalkableFrameArea(const CRawReader& unit, const UnitLayout& layout)
{
    const uint64_t held = unit.HeldLength();
    // A unit cut short by its drive is walked only over the bytes held: 2,000,000 held with an
    // 840-byte head allows at most 1,999,160.
    return held <= layout.headSize ? 0 : std::min(layout.FrameAreaSize(), held - layout.headSize);
}

std::optional<uint64_t> FindFrameHeadAfter(const CRawReader& frames, uint64_t areaEnd, uint64_t damaged,
                                           uint32_t recTime, uint64_t limit)
{
    // The sync word lies 8 bytes into a head, after the time stamp.
    constexpr uint32_t kSyncOffset = 8;
    // The scan reads 64 KiB chunks, each three bytes longer, so a sync word that straddles two
    // chunks is still found whole.
    constexpr uint32_t kChunk = 1 << 16;
    const uint8_t sync[4] = {0x55, 0xAA, 0x55, 0xAA};
    // Heads before `limit` have their sync word before this.
    const uint64_t syncEnd = std::min(
        areaEnd, limit > UINT64_MAX - kSyncOffset - sizeof sync ? UINT64_MAX : limit + kSyncOffset + 3);
    std::vector<uint8_t> chunk(kChunk + sizeof sync - 1);
    // The search begins at the sync place of a head one byte past the damaged head, so the damaged
    // position is never found again.
    for (uint64_t base = damaged + 1 + kSyncOffset; base < syncEnd; base += kChunk) {
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(chunk.size(), syncEnd - base));
        if (!frames.Read(base, length, chunk.data())) return std::nullopt;
        const uint8_t* end = chunk.data() + length;
        for (const uint8_t* p = chunk.data(); (p = std::search(p, end, sync, sync + 4)) != end; ++p) {
            const uint64_t at = base + static_cast<uint64_t>(p - chunk.data());
            // A match in the three overlap bytes is left to the next chunk, which starts there, so
            // no position is tried twice.
            if (at >= base + kChunk) break; // the next chunk starts there
            const uint64_t position = at - kSyncOffset;
            // Matches come in rising order, so the first head at or past limit ends the search.
            if (position >= limit) return std::nullopt;
            FrameHead frame;
            // A sync word in payload bytes that fails the head checks is passed over.
            if (!ReadFrameHeadAt(frames, areaEnd, position, frame)) continue;
            const auto ofUnit = [recTime](const FrameHead& head) {
                const int64_t seconds = PtsSeconds(head.pts);
                // The time fits from 30 seconds before recTime to a day after it: recTime 1000
                // accepts seconds 970 to 87,400.
                return seconds + 30 >= int64_t{recTime} && seconds <= int64_t{recTime} + 86400;
            };
            if (ofUnit(frame)) return position;
            // Two frames in a row of another time: the ring's previous pass,
            // behind which nothing newer lies. (A head of another time
            // followed by one of the unit's was pieced together by damage.)
            FrameHead following;
            // A single head of another time with no valid head behind it is skipped, and the
            // search goes on.
            if (ReadFrameHeadAt(frames, areaEnd, position + kFrameHeadSize + frame.length, following) &&
                !ofUnit(following))
                return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

// The first whole video frame from `from` on that begins before `limit`,
// past damage (as the walk passes it) and frames of other kinds.
std::optional<CFrameOrder::TimedFrame> VideoFrameFrom(const CRawReader& frames, uint64_t areaEnd,
                                                      uint64_t from, uint64_t limit, uint32_t recTime)
{
    for (uint64_t at = from; at < limit;) {
        FrameHead next;
        const bool whole = ReadFrameHeadAt(frames, areaEnd, at, next);
        // At a whole head, damage inside its length is looked for first; at a broken head, the
        // search for the next head stands in, so `resumed` is where the walk goes on past damage.
        const std::optional<uint64_t> resumed = whole
                                                    ? FrameHeadInside(frames, areaEnd, at, next, recTime)
                                                    : FindFrameHeadAfter(frames, areaEnd, at, recTime, limit);
        if (resumed) {
            at = *resumed;
            continue;
        }
        // A broken head with no valid head after it ends the search.
        if (!whole) return std::nullopt;
        const uint64_t end = at + kFrameHeadSize + next.length;
        // Sound, event and information frames are stepped over, since only video times are judged.
        if (IsVideoFrame(next.type))
            return CFrameOrder::TimedFrame{static_cast<int64_t>(at), static_cast<int64_t>(end), next.pts, {}, next.channel};
        at = end;
    }
    return std::nullopt;
}

} // namespace

std::optional<uint64_t> OutOfPlaceRun(CFrameOrder& order, const CRawReader& frames, uint64_t areaEnd,
                                      uint64_t position, const FrameHead& frame, uint32_t recTime)
{
    const auto at = static_cast<int64_t>(position);
    // The frame is handed over as the span from its head to its payload's end, and the callback
    // gives the order the first video frame between two positions as the walk would meet it.
    const std::optional<int64_t> resume =
        order.OutOfPlaceUntil({at, at + static_cast<int64_t>(kFrameHeadSize + frame.length), frame.pts, {}, frame.channel},
                              [&](int64_t from, int64_t limit) {
                                  return VideoFrameFrom(frames, areaEnd, static_cast<uint64_t>(from),
                                                        static_cast<uint64_t>(limit), recTime);
                              });
    if (!resume) return std::nullopt;
    return static_cast<uint64_t>(*resume);
}

bool SamePayload(const CRawReader& frames, uint64_t a, uint64_t b, uint32_t length)
{
    constexpr uint32_t kChunk = 1 << 16;
    // Both buffers hold at most 64 KiB, so long payloads are compared chunk by chunk; a failed
    // read counts as different, and length 0 is equal with no reads.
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

std::optional<uint64_t> FrameHeadInside(const CRawReader& frames, uint64_t areaEnd, uint64_t position,
                                        const FrameHead& frame, uint32_t recTime)
{
    const uint64_t next = position + kFrameHeadSize + frame.length;
    FrameHead following;
    // A valid head right behind the frame means its length is taken as it is.
    if (ReadFrameHeadAt(frames, areaEnd, next, following)) return std::nullopt;
    // Only where the frames seem to end is the frame looked into: its own
    // bytes, once.
    return FindFrameHeadAfter(frames, areaEnd, position, recTime, next);
}

void ScanAfterCheckpoint(const CRawReader& unit, const UnitLayout& layout, const BlockHead& head,
                         UnitIndex& index)
{
    // A drive cut short stops the walk at its last held byte.
    const uint64_t areaEnd = WalkableFrameArea(unit, layout);
    // The reader starts at the frame area, so positions match the index's pos fields.
    const CRawReader frames = unit.Sub(layout.headSize, areaEnd);
    auto readHead = [&](uint64_t position, FrameHead& frame) {
        return ReadFrameHeadAt(frames, areaEnd, position, frame);
    };

    // The frame at the last indexed key frame is in the index already.
    bool indexed = false;
    uint64_t position = 0;
    // The walk resumes at the latest last key frame over the present channels: 5,000 on channel 0
    // and 9,000 on channel 1 resume at 9,000; with no key frames it starts at the area's start.
    for (int n = 0; n < kUnitChannels; ++n) {
        const auto& keys = index.keys[static_cast<size_t>(n)];
        if (!HasChannel(head.mediaChnBitmap, n) || keys.empty()) continue;
        position = std::max<uint64_t>(position, keys.back().pos);
        indexed = true;
    }
    FrameHead frame;
    // The video frames in their place so far.
    CFrameOrder order;
    // The indexed key frame is skipped, but its time seeds the order so later video frames are
    // judged against it; an unreadable one is met again by the loop.
    if (indexed && readHead(position, frame)) {
        position += kFrameHeadSize + frame.length;
        if (IsVideoFrame(frame.type)) order.Restart(frame.pts);
    }

    for (;;) {
        if (!readHead(position, frame)) {
            uint8_t probe[kFrameHeadSize];
            // Zeros (or the area's end) after the last frame are no damage,
            // unless frames of the unit follow them close by (zeroed or
            // foreign data among its frames).
            if (areaEnd - std::min(areaEnd, position) < kFrameHeadSize || !frames.Read(position, sizeof probe, probe))
                break;
            const bool zeros = std::all_of(probe, probe + sizeof probe, [](uint8_t b) { return b == 0; });
            // After zeros the search reaches only kZerosReach past them; after other bytes it runs
            // to the area's end.
            const std::optional<uint64_t> resume = FindFrameHeadAfter(
                frames, areaEnd, position, head.recTime, zeros ? position + kZerosReach : UINT64_MAX);
            if (!resume) break;
            // Each damaged span is noted with where the frames resume, in walk order.
            index.damaged.push_back({position, *resume});
            position = *resume;
            continue;
        }
        const int64_t seconds = PtsSeconds(frame.pts);
        // recTime 1000 stops the walk at a video frame of second 969, but not of second 970.
        if (IsVideoFrame(frame.type) && seconds + 30 < int64_t{head.recTime}) break;
        std::optional<uint64_t> damagedTo = FrameHeadInside(frames, areaEnd, position, frame, head.recTime);
        // The time order is checked only for video frames whose length is not damaged.
        if (!damagedTo && IsVideoFrame(frame.type))
            damagedTo = OutOfPlaceRun(order, frames, areaEnd, position, frame, head.recTime);
        if (damagedTo) {
            index.damaged.push_back({position, *damagedTo});
            position = *damagedTo;
            continue;
        }
        if (IsVideoFrame(frame.type)) {
            // firstVideoPts stays at the first video time met, since 0 marks it as unset, while
            // lastVideoPts keeps the largest.
            if (index.firstVideoPts == 0) index.firstVideoPts = frame.pts;
            index.lastVideoPts = std::max(index.lastVideoPts, frame.pts);
        }
        const uint32_t pos = static_cast<uint32_t>(position);
        const uint64_t frameEnd = position + kFrameHeadSize + frame.length;
        if (frame.type == static_cast<uint32_t>(FrameType::KeyVideo))
            index.keys[frame.channel].push_back({frame.pts, pos});
        // Events are taken only up to kMaxEventsPerUnit, only from frames with at least 16 payload
        // bytes and only when byte 9 of the record is 1; the first 8 bytes give the event's type.
        if (frame.type == static_cast<uint32_t>(FrameType::Event) && frame.length >= 16 &&
            index.events.size() < kMaxEventsPerUnit) {
            uint8_t record[16];
            if (frames.Read(position + kFrameHeadSize, sizeof record, record) && record[9] == 1)
                index.events.push_back({LeI64(record), frame.pts, pos});
        } else if (IsVideoFrame(frame.type) && seconds >= 0 && seconds <= UINT32_MAX) {
            const uint32_t t = static_cast<uint32_t>(seconds);
            auto& segments = index.segments[frame.channel];
            // A frame joins the channel's last segment when its second lies within 15 of that
            // segment's last second, either way: e 100 takes t 85 to 115, while t 116 opens a new
            // segment.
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
        // The next head is expected right behind this frame's payload.
        position = frameEnd;
    }
}
