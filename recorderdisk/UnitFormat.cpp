/*
 * Decodes a unit's head, store map, tail and frame heads from fixed little-endian offsets. It also
 * works out where the index area and tail lie for a format version and block size, and sorts a
 * unit into a state by matching the head's sequence number against the tail's. The parsers read
 * only, so the caller must pass buffers of the documented sizes.
 */
#include "UnitFormat.h"

#include "LittleEndian.h"

#include <cstring>

namespace {

// Stops at the first zero or after `field` bytes, so a field filled to its end still gives at most
// `field` characters.
std::string FixedText(const uint8_t* bytes, size_t field)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, field));
}

} // namespace

UnitLayout UnitLayoutFor(uint32_t fmtVersion, uint32_t blkSize)
{
    UnitLayout layout;
    // Any version other than 1 keeps the 840-byte head and 20-byte tail without extensions.
    if (fmtVersion == 1) {
        layout.headSize = 2048;
        layout.tailSize = 512;
        layout.hasExtensions = true;
    }
    layout.blkSize = blkSize;
    // The tail plus blkSize/256 bytes, rounded up to 4096: with blkSize 1,048,576 and a 20-byte
    // tail, (20 + 4095 + 4096) / 4096 * 4096 = 8192.
    const uint64_t area = (uint64_t{layout.tailSize} + 4095 + blkSize / 256) / 4096 * 4096;
    layout.indexAreaSize = static_cast<uint32_t>(area);
    return layout;
}

BlockHead ParseHeadSummary(const uint8_t* bytes)
{
    BlockHead head;
    head.validFlag = Le32(bytes + 0);
    head.recTime = Le32(bytes + 4);
    head.recSeq = Le32(bytes + 8);
    return head;
}

BlockHead ParseBlockHead(const uint8_t* bytes)
{
    BlockHead head = ParseHeadSummary(bytes);
    head.preRecTime = Le32(bytes + 12);
    head.almDelayTime = Le32(bytes + 16);
    head.vehicleNum = FixedText(bytes + 20, 16);
    head.vehicleId = FixedText(bytes + 36, 32);
    head.mediaChnBitmap = Le32(bytes + 68);
    // The 32 channel records are 24 bytes each from offset 72, so the last one ends at 72 + 32 *
    // 24 = 840, the head's size.
    for (int n = 0; n < kUnitChannels; ++n) {
        const uint8_t* p = bytes + 72 + 24 * n;
        ChnProp& prop = head.prop[static_cast<size_t>(n)];
        prop.bitrate = Le32(p + 0);
        prop.vType = p[4];
        prop.frameRate = p[5];
        prop.resolution = p[6];
        prop.gop = p[7];
        prop.sample = Le32(p + 8);
        prop.bitWidth = Le32(p + 12);
        prop.audioFrameLen = Le32(p + 16);
        prop.aType = p[20];
        prop.chnByte = p[21];
    }
    return head;
}

StoreMap ParseStoreMap(const uint8_t* bytes)
{
    return {Le32(bytes + 0), Le32(bytes + 4)};
}

BlockTail ParseBlockTail(const uint8_t* tail, const uint8_t* extension)
{
    BlockTail parsed;
    parsed.closeFlag = Le32(tail + 4);
    parsed.recSeq = Le32(tail + 8);
    parsed.startTime = Le32(tail + 12);
    parsed.endTime = Le32(tail + 16);
    if (extension != nullptr) {
        parsed.exRecSeq = Le32(extension + 0);
        parsed.exStartTime = Le32(extension + 4);
        parsed.exEndTime = Le32(extension + 8);
    }
    return parsed;
}

UnitState ClassifyUnit(const BlockHead& head, const BlockTail& tail, bool freeByRecTime)
{
    if (head.validFlag != kUnitValidFlag) return UnitState::Invalid;
    // A unit the recorder started always has a sequence number, so a unit
    // without one holds nothing, whatever its time says.
    if (head.recSeq == 0 || (freeByRecTime && head.recTime == 0)) return UnitState::Free;
    // The tail's sequence number is tested before the extension's, so a unit that matches both
    // counts as closed.
    if (head.recSeq == tail.recSeq) return UnitState::Closed;
    if (head.recSeq == tail.exRecSeq) return UnitState::Checkpointed;
    return UnitState::Open;
}

FrameHead ParseFrameHead(const uint8_t* bytes)
{
    FrameHead head;
    head.pts = LeI64(bytes + 0);
    head.sync = Le32(bytes + 8);
    head.type = Le32(bytes + 12);
    head.channel = Le32(bytes + 16);
    head.length = Le32(bytes + 20);
    return head;
}
