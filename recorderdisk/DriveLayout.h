#pragma once

// The partition table of a drive, read by own code from its first sectors:
// an MBR with its chain of extended boot records, or a GPT (primary, else
// backup) behind a protective MBR. Entries come in the order the table
// lists them: for an MBR four per table (the primary table, then each
// extended boot record, empty slots included), for a GPT one per used
// entry.

#include "DiskDevice.h"

#include <cstdint>
#include <vector>

struct LayoutEntry
{
    uint64_t start = 0;  // bytes from the drive's start
    uint64_t length = 0; // bytes
    // The entry's kind marks it as one that may hold a media partition: an
    // MBR entry of a recognised file-system type, or a GPT entry whose type
    // identifier has 0x01 or 0xD0 (basic data) in its third stored byte.
    bool recognized = false;
    // Where the table keeps the entry on the drive: its 16 bytes in a boot
    // record, or its GPT entry.
    uint64_t recordAt = 0;
    uint32_t recordBytes = 0;
};

// A drive whose table lists more entries than this is passed over whole.
inline constexpr size_t kMaxLayoutEntries = 31;

// The entries; empty when the drive has no readable table or too many
// entries.
std::vector<LayoutEntry> ReadDriveLayout(CDiskDevice& device);

// A candidate for a media partition: recognised, with a start and a length
// above 0.
bool IsMediaCandidate(const LayoutEntry& entry);

// The MBR partition types a candidate may have.
bool IsRecognizedMbrType(uint8_t type);
