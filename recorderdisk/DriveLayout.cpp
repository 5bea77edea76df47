/*
 * Reads a drive's partition table from its own sectors into a flat list of LayoutEntry.
 * ReadDriveLayout checks the boot record at byte 0. A protective entry among its four slots sends
 * it to ReadGpt, which tries the header at LBA 1 and then the one at the last LBA, checking each
 * by CRC before listing its entries. Otherwise it lists the four primary slots and walks the chain
 * of boot records from the first extended entry, four slots per record. The device's sector size
 * turns every LBA into a byte offset.
 */
#include "DriveLayout.h"

#include "LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <zlib.h>

namespace {

constexpr uint8_t kGptProtective = 0xEE;
constexpr uint32_t kMbrEntriesAt = 446;
constexpr uint32_t kMbrEntrySize = 16;
// Bounds the walk of a chain. With the four primary slots, more than six records already exceed
// kMaxLayoutEntries (4 + 4 x 7 = 32), so the layout is then dropped.
constexpr size_t kMaxExtendedRecords = 64;
constexpr uint32_t kMaxGptEntries = 1024;
constexpr uint32_t kMaxGptEntrySize = 1024;

bool IsExtendedType(uint8_t type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

struct MbrEntry
{
    uint8_t type;
    uint32_t firstLba;
    uint32_t sectors;
};

// The four entries of a boot record, or none without its signature.
bool ReadBootRecord(CDiskDevice& device, uint64_t offset, std::array<MbrEntry, 4>& entries)
{
    // Always 512 bytes, whatever the drive's sector size: the signature sits at bytes 510 and 511
    // and the entries start at 446.
    uint8_t sector[512];
    if (!device.Read(offset, sector, sizeof sector) || sector[510] != 0x55 || sector[511] != 0xAA)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t* p = sector + kMbrEntriesAt + kMbrEntrySize * i;
        // Each 16-byte entry keeps its type at byte 4, its first sector at byte 8 and its sector
        // count at byte 12, little-endian.
        entries[i] = {p[4], Le32(p + 8), Le32(p + 12)};
    }
    return true;
}

// Entry `slot` of the boot record at `recordLba`; its partition starts at
// `baseLba` + its first sector.
LayoutEntry MbrLayoutEntry(uint64_t recordLba, uint64_t baseLba, size_t slot, const MbrEntry& entry,
                           uint32_t sectorSize)
{
    if (entry.type == 0) return {};
    // Example with a record at LBA 2048, slot 2, sector size 512 and an entry at sector 63 for
    // 1000 sectors: start (2048 + 63) x 512 = 1080832, length 512000, entry bytes at 2048 x 512 +
    // 446 + 32 = 1049054.
    return {(baseLba + entry.firstLba) * sectorSize, uint64_t{entry.sectors} * sectorSize,
            IsRecognizedMbrType(entry.type), recordLba * sectorSize + kMbrEntriesAt + kMbrEntrySize * slot,
            kMbrEntrySize};
}

void ReadExtendedChain(CDiskDevice& device, uint64_t extendedLba, uint32_t sectorSize,
                       std::vector<LayoutEntry>& layout)
{
    uint64_t recordLba = extendedLba;
    std::vector<uint64_t> visited;
    for (size_t n = 0; n < kMaxExtendedRecords; ++n) {
        std::array<MbrEntry, 4> entries;
        if (!ReadBootRecord(device, recordLba * sectorSize, entries)) return;
        visited.push_back(recordLba);
        // The first slot is the logical partition (from this record); the
        // second links the next record (from the extended partition's start).
        layout.push_back(MbrLayoutEntry(recordLba, recordLba, 0, entries[0], sectorSize));
        // The link slot is listed as a non-candidate without its place in the record, so each
        // record still gives four slots in order.
        layout.push_back(entries[1].type == 0
                             ? LayoutEntry{}
                             : LayoutEntry{(extendedLba + entries[1].firstLba) * sectorSize,
                                           uint64_t{entries[1].sectors} * sectorSize, false});
        layout.push_back(MbrLayoutEntry(recordLba, recordLba, 2, entries[2], sectorSize));
        layout.push_back(MbrLayoutEntry(recordLba, recordLba, 3, entries[3], sectorSize));
        if (!IsExtendedType(entries[1].type)) return;
        recordLba = extendedLba + entries[1].firstLba;
        // A link back to any record already read ends the chain, so a looped chain is read only
        // once.
        if (std::find(visited.begin(), visited.end(), recordLba) != visited.end()) return;
    }
}

struct GptHeader
{
    uint64_t entriesLba = 0;
    uint32_t entryCount = 0;
    uint32_t entrySize = 0;
    uint32_t entriesCrc = 0;
};

bool ReadGptHeader(CDiskDevice& device, uint64_t lba, uint32_t sectorSize, GptHeader& header)
{
    std::vector<uint8_t> sector(sectorSize);
    // Bounding the LBA by the drive's size keeps lba x sectorSize from overflowing.
    if (lba > device.Size() / sectorSize || !device.Read(lba * sectorSize, sector.data(), sector.size()))
        return false;
    if (std::memcmp(sector.data(), "EFI PART", 8) != 0) return false;
    const uint32_t headerSize = Le32(sector.data() + 12);
    if (headerSize < 92 || headerSize > sectorSize) return false;
    const uint32_t storedCrc = Le32(sector.data() + 16);
    // The stored CRC covers the header with its own CRC field zeroed.
    std::memset(sector.data() + 16, 0, 4);
    if (crc32(0, sector.data(), headerSize) != storedCrc) return false;
    // The header names its own LBA, so a header found at the other copy's place is refused.
    if (Le64(sector.data() + 24) != lba) return false;
    header.entriesLba = Le64(sector.data() + 72);
    header.entryCount = Le32(sector.data() + 80);
    header.entrySize = Le32(sector.data() + 84);
    header.entriesCrc = Le32(sector.data() + 88);
    return header.entrySize >= 128 && header.entrySize <= kMaxGptEntrySize && header.entrySize % 8 == 0 &&
           header.entryCount <= kMaxGptEntries;
}

bool ReadGptEntries(CDiskDevice& device, const GptHeader& header, uint32_t sectorSize,
                    std::vector<LayoutEntry>& layout)
{
    std::vector<uint8_t> bytes(size_t{header.entryCount} * header.entrySize);
    if (header.entriesLba > device.Size() / sectorSize ||
        !device.Read(header.entriesLba * sectorSize, bytes.data(), bytes.size()))
        return false;
    if (crc32(0, bytes.data(), static_cast<uInt>(bytes.size())) != header.entriesCrc) return false;
    static const uint8_t kUnused[16] = {};
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        const uint8_t* p = bytes.data() + size_t{i} * header.entrySize;
        // An all-zero type identifier (the entry's first 16 bytes) marks an unused entry, which is
        // left out rather than listed.
        if (std::memcmp(p, kUnused, 16) == 0) continue;
        const uint64_t first = Le64(p + 32);
        const uint64_t last = Le64(p + 40);
        const uint64_t limit = UINT64_MAX / sectorSize;
        LayoutEntry entry;
        entry.recognized = p[2] == 0x01 || p[2] == 0xD0;
        entry.recordAt = header.entriesLba * sectorSize + uint64_t{i} * header.entrySize;
        entry.recordBytes = header.entrySize;
        // Requiring last below UINT64_MAX / sectorSize keeps both products within 64 bits. An
        // entry that fails this, or whose last sector lies before its first, stays listed with
        // start and length 0, so it is never a candidate.
        if (last >= first && last < limit) {
            entry.start = first * sectorSize;
            entry.length = (last - first + 1) * sectorSize;
        }
        layout.push_back(entry);
    }
    return true;
}

bool ReadGpt(CDiskDevice& device, uint32_t sectorSize, std::vector<LayoutEntry>& layout)
{
    GptHeader header;
    const uint64_t lastLba = device.Size() / sectorSize - 1;
    for (const uint64_t lba : {uint64_t{1}, lastLba}) {
        layout.clear();
        if (ReadGptHeader(device, lba, sectorSize, header) &&
            ReadGptEntries(device, header, sectorSize, layout))
            return true;
    }
    layout.clear();
    return false;
}

} // namespace

bool IsRecognizedMbrType(uint8_t type)
{
    switch (type) {
    case 0x01: // FAT12
    case 0x04: // FAT16 below 32 MiB
    case 0x06: // FAT16
    case 0x07: // installable file system (NTFS, exFAT)
    case 0x0B: // FAT32
    case 0x0C: // FAT32 with LBA
    case 0x0E: // FAT16 with LBA
        return true;
    default:
        break;
    }
    // Members of a fault-tolerant set carry the 0x80 flag on their type.
    const uint8_t base = type & 0x3F;
    // Example: 0x87 has the flag and base 0x07, so it counts; 0x47 lacks the flag and does not.
    return (type & 0x80) != 0 && (base == 0x06 || base == 0x07 || base == 0x0B || base == 0x0C);
}

bool IsMediaCandidate(const LayoutEntry& entry)
{
    // Through the signed cast, a start or length of 2^63 bytes or more counts as not above 0.
    return entry.recognized && static_cast<int64_t>(entry.start) > 0 &&
           static_cast<int64_t>(entry.length) > 0;
}

std::vector<LayoutEntry> ReadDriveLayout(CDiskDevice& device)
{
    std::vector<LayoutEntry> layout;
    std::array<MbrEntry, 4> primary;
    if (device.Size() < 1024 || !ReadBootRecord(device, 0, primary)) return layout;
    const bool gpt = std::any_of(primary.begin(), primary.end(),
                                 [](const MbrEntry& e) { return e.type == kGptProtective; });
    if (gpt) {
        // An image keeps no sector size of its own: a GPT written for 4096-byte
        // sectors has its header at 4096.
        bool found = ReadGpt(device, device.SectorSize(), layout);
        // Block devices report their own sector size, so only images get the second try.
        if (!found && !device.IsBlockDevice()) found = ReadGpt(device, 4096, layout);
    } else {
        const uint32_t sectorSize = device.SectorSize();
        for (size_t slot = 0; slot < primary.size(); ++slot)
            layout.push_back(MbrLayoutEntry(0, 0, slot, primary[slot], sectorSize));
        for (const MbrEntry& entry : primary) {
            if (IsExtendedType(entry.type)) {
                // Only the first extended entry is followed; its first sector is the base that the
                // chain's links count from.
                ReadExtendedChain(device, entry.firstLba, sectorSize, layout);
                break;
            }
        }
    }
    // The check comes after the whole table is read, so a long chain or a large GPT yields an
    // empty layout, not a truncated one.
    if (layout.size() > kMaxLayoutEntries) layout.clear();
    return layout;
}
