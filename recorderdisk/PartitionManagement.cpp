/*
 * Formats a media partition, deletes its units and exports them, all through CManagedPart reads
 * and writes. Delete and export first take a header of either magic through CheckedHead, while a
 * quick format takes only the magic of its format type. Refuse logs and returns false, so callers
 * can return it directly. Format and delete end with Sync and return its result.
 */
#include "PartitionManagement.h"

#include "DebugTrace.h"
#include "LittleEndian.h"
#include "MediaPartHead.h"
#include "UnitFormat.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

// One step of the size thresholds: 100 kG is 400 GiB.
constexpr uint64_t kG = uint64_t{1} << 32;
constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kTableOffset = 0x200000;
constexpr uint32_t kCounterOffset = 0x300000;
// The partition's head before the units, and the room left after them.
constexpr uint64_t kReserved = 0x1000000;
constexpr uint32_t kExportPiece = 0x400000;
constexpr const char* kDescription = "Media Part V1.1.1.1";

bool IsVariantType(int32_t formatType)
{
    return formatType == 19 || formatType == 34 || formatType == 52;
}

bool Refuse(const char* what, const char* reason)
{
    DebugTrace("Vostrel: %s refused: %s", what, reason);
    return false;
}

// The header, when its values fit the partition (either magic).
std::optional<MediaPartHead> CheckedHead(CManagedPart& part)
{
    uint8_t sector[kSectorSize];
    if (!part.Read(0, sizeof sector, sector)) return std::nullopt;
    const MediaPartHead head = ParseMediaPartHead(sector);
    // Type 19 is one of the variant types, so a header with the variant magic passes the check,
    // and one with the standard magic passes under type 0.
    const int32_t formatType = head.formatFlag == kMediaPartVariantMagic ? 19 : 0;
    if (CheckMediaPartHead(head, formatType, part.Length()) != HeadCheck::Accepted) return std::nullopt;
    return head;
}

bool ZeroBytes(CManagedPart& part, uint64_t offset, uint32_t length)
{
    const std::vector<uint8_t> zeros(length, 0);
    return part.Write(offset, zeros.data(), length);
}

// Clears every unit: a head that carries only the valid flag, the first
// frame head of unit 0, and the tail of a unit of the 2048-byte layout.
bool ClearUnits(CManagedPart& part, uint32_t blkCount, uint32_t blkSize)
{
    uint8_t head[kBlockHeadSize] = {};
    SetLe32(head, kUnitValidFlag);
    for (uint32_t unit = 0; unit < blkCount; ++unit) {
        const uint64_t base = kUnitAreaOffset + uint64_t{unit} * blkSize;
        if (!part.Write(base, head, sizeof head)) return false;
        if (unit == 0 && !ZeroBytes(part, base + 2048, kFrameHeadSize)) return false;
        if (!ZeroBytes(part, base + blkSize - 512, kBlockTailSize)) return false;
    }
    return true;
}

} // namespace

uint32_t FormatUnitSize(uint64_t partitionLength)
{
    // Example: 1 TiB is above 200 kG (800 GiB) but not above 500 kG (2000 GiB), so it gets 1 GiB
    // units.
    if (partitionLength <= 100 * kG) return 0x10000000;
    if (partitionLength <= 200 * kG) return 0x20000000;
    if (partitionLength <= 500 * kG) return 0x40000000;
    return 0x80000000;
}

bool FormatMediaPart(CManagedPart& part, int32_t formatType)
{
    const uint32_t magic = IsVariantType(formatType) ? kMediaPartVariantMagic : kMediaPartMagic;
    uint8_t sector[kSectorSize];
    if (!part.Read(0, sizeof sector, sector)) return Refuse("format", "the header cannot be read");
    uint32_t blkCount = 0;
    uint32_t blkSize = 0;
    // Only this format type's magic leads to the quick format; a partition with the other magic,
    // or with none, gets a new header.
    if (Le32(sector) == magic) {
        // A quick format: the header and tables stay.
        const MediaPartHead head = ParseMediaPartHead(sector);
        if (CheckMediaPartHead(head, formatType, part.Length()) != HeadCheck::Accepted)
            return Refuse("format", "the partition's header has values that do not fit it");
        blkCount = head.blkCount;
        blkSize = head.blkSize;
    } else {
        blkSize = FormatUnitSize(part.Length());
        if (part.Length() < kReserved + blkSize)
            return Refuse("format", "the partition is too small for one storage unit");
        // Example: 1 TiB less 16 MiB, in 1 GiB units, gives 1023 units.
        blkCount =
            static_cast<uint32_t>(std::min<uint64_t>((part.Length() - kReserved) / blkSize, kMaxUnitCount));
        // The header's 200 bytes are new; the rest of its sector stays.
        std::memset(sector, 0, kMediaHeadSize);
        SetLe32(sector + 0, magic);
        SetLe32(sector + 4, 1);
        SetLe32(sector + 8, blkCount);
        SetLe32(sector + 12, blkSize);
        SetLe32(sector + 16, kTableOffset);
        SetLe32(sector + 20, kCounterOffset);
        std::memcpy(sector + 32, kDescription, std::strlen(kDescription));
        // The header is written last, and only after both tables are zeroed, so a failed table
        // write never leaves the new magic over old tables.
        if (!ZeroBytes(part, kCounterOffset, blkCount) ||
            !ZeroBytes(part, kTableOffset, (blkCount + 7) / 8) || !part.Write(0, sector, sizeof sector))
            return Refuse("format", "the header or tables cannot be written");
    }
    if (!ClearUnits(part, blkCount, blkSize)) return Refuse("format", "a unit cannot be written");
    return part.Sync();
}

bool DeleteUnit(CManagedPart& part, int32_t unit)
{
    const std::optional<MediaPartHead> head = CheckedHead(part);
    if (!head) return Refuse("delete", "the partition has no header whose values fit it");
    if (unit < 0 || static_cast<uint32_t>(unit) >= head->blkCount) return Refuse("delete", "no such unit");
    // The counter table holds one byte per unit, so unit i's byte is at the table offset plus i;
    // the header check keeps that byte inside the partition.
    const uint64_t at = uint64_t{head->bbCounterOffs} + static_cast<uint32_t>(unit);
    uint8_t counter = 0;
    if (!part.Read(at, 1, &counter)) return Refuse("delete", "the unit counter table cannot be read");
    ++counter; // 255 wraps to 0: the unit is usable again
    if (!part.Write(at, &counter, 1)) return Refuse("delete", "the unit counter table cannot be written");
    return part.Sync();
}

bool ExportRawUnit(CManagedPart& part, int32_t unit, const RawUnitSink& sink)
{
    const std::optional<MediaPartHead> head = CheckedHead(part);
    if (!head) return Refuse("export", "the partition has no header whose values fit it");
    if (unit < 0 || static_cast<uint32_t>(unit) >= head->blkCount) return Refuse("export", "no such unit");
    // The 4 MiB buffer is taken without throwing; when it cannot be had, the export fails with no
    // trace message.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kExportPiece]);
    if (buffer == nullptr) return false;
    const uint64_t base = kUnitAreaOffset + uint64_t{static_cast<uint32_t>(unit)} * head->blkSize;
    for (uint64_t done = 0; done < head->blkSize;) {
        // Example: a 256 MiB unit goes out in 64 pieces. The size is whole sectors but need not be
        // whole pieces.
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(kExportPiece, head->blkSize - done));
        if (!part.Read(base + done, piece, buffer.get())) return false;
        // The next read overwrites the buffer, so the sink must use the bytes within the call.
        sink(buffer.get(), piece);
        done += piece;
    }
    return true;
}
