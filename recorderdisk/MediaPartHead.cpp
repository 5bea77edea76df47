/*
 * Decodes the 200-byte header of a media partition and decides whether its values may be used.
 * CheckMediaPartHead tests the magic, unit count, unit size and the extents of units and tables
 * against the partition length, in that order, and returns the first failure. ReadAcceptedHead
 * chains a bounded read, the parse and that check.
 */
#include "MediaPartHead.h"

#include "LittleEndian.h"
#include "RawReader.h"
#include "UnitFormat.h"

#include <algorithm>
#include <cstring>

MediaPartHead ParseMediaPartHead(const uint8_t* bytes)
{
    MediaPartHead head;
    head.formatFlag = Le32(bytes + 0);
    head.fmtVersion = Le32(bytes + 4);
    head.blkCount = Le32(bytes + 8);
    head.blkSize = Le32(bytes + 12);
    head.bbTabOffs = Le32(bytes + 16);
    head.bbCounterOffs = Le32(bytes + 20);
    head.bbTabBakOffs = Le32(bytes + 24);
    head.bbCounterBakOffs = Le32(bytes + 28);
    const char* description = reinterpret_cast<const char*>(bytes + 32);
    head.description.assign(description, strnlen(description, 32));
    head.encrypt = LeI32(bytes + 64);
    head.encryptMap = Le32(bytes + 68);
    const char* cipher = reinterpret_cast<const char*>(bytes + 72);
    // At most 127 bytes are copied, up to the first zero; the field starts zeroed, so it always
    // ends with a zero.
    std::memcpy(head.cipherCode, cipher, strnlen(cipher, kCipherCodeField - 1));
    return head;
}

bool AcceptsMagic(int32_t formatType, uint32_t magic)
{
    // Types 19, 34 and 52 take only the variant magic, and every other type takes only the
    // standard one.
    const bool variant = formatType == 19 || formatType == 34 || formatType == 52;
    return magic == (variant ? kMediaPartVariantMagic : kMediaPartMagic);
}

HeadCheck CheckMediaPartHead(const MediaPartHead& head, int32_t formatType, uint64_t partitionLength)
{
    if (!AcceptsMagic(formatType, head.formatFlag)) return HeadCheck::BadMagic;
    if (head.blkCount == 0 || head.blkCount > kMaxUnitCount) return HeadCheck::UnitCountOutOfRange;
    const UnitLayout layout = UnitLayoutFor(head.fmtVersion, head.blkSize);
    if (head.blkSize % 512 != 0 || uint64_t{head.blkSize} <= uint64_t{layout.headSize} + layout.indexAreaSize)
        return HeadCheck::UnitSizeOutOfRange;
    // The sum is in 64 bits: 65536 units of 0x80000000 bytes end near 2^47, past what 32 bits
    // hold.
    const uint64_t unitsEnd = kUnitAreaOffset + uint64_t{head.blkCount} * head.blkSize;
    if (unitsEnd > partitionLength) return HeadCheck::UnitsOutsidePartition;
    if (MediaPartExtent(head) > partitionLength) return HeadCheck::TablesOutsidePartition;
    return HeadCheck::Accepted;
}

uint64_t MediaPartExtent(const MediaPartHead& head)
{
    const uint64_t unitsEnd = kUnitAreaOffset + uint64_t{head.blkCount} * head.blkSize;
    // Example: 1000 units take a 125-byte bitmap and a 1000-byte counter table.
    const uint64_t bitmapEnd = uint64_t{head.bbTabOffs} + (uint64_t{head.blkCount} + 7) / 8;
    const uint64_t counterEnd = uint64_t{head.bbCounterOffs} + head.blkCount;
    return std::max({unitsEnd, bitmapEnd, counterEnd});
}

std::optional<MediaPartHead> ReadAcceptedHead(const CRawReader& partition, int32_t formatType,
                                              uint64_t partitionLength)
{
    uint8_t bytes[kMediaHeadSize];
    if (!partition.Read(0, sizeof bytes, bytes)) return std::nullopt;
    MediaPartHead head = ParseMediaPartHead(bytes);
    if (CheckMediaPartHead(head, formatType, partitionLength) != HeadCheck::Accepted) return std::nullopt;
    return head;
}
