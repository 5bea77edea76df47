#include "UnitIndex.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cstdlib>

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

void ScanAfterCheckpoint(const CRawReader& unit, const UnitLayout& layout, const BlockHead& head,
                         UnitIndex& index)
{
    const uint64_t areaEnd = layout.FrameAreaSize();
    const CRawReader frames = unit.Sub(layout.headSize, areaEnd);
    auto readHead = [&](uint64_t position, FrameHead& frame) {
        uint8_t bytes[kFrameHeadSize];
        if (position + kFrameHeadSize > areaEnd || !frames.Read(position, sizeof bytes, bytes)) return false;
        frame = ParseFrameHead(bytes);
        return frame.sync == kFrameSync && frame.channel < kUnitChannels &&
               position + kFrameHeadSize + frame.length <= areaEnd;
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
    if (indexed && readHead(position, frame)) position += kFrameHeadSize + frame.length;

    while (readHead(position, frame)) {
        const int64_t seconds = PtsSeconds(frame.pts);
        if (IsVideoFrame(frame.type) && seconds + 30 < int64_t{head.recTime}) break;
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
