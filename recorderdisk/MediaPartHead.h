#pragma once

// The header at the start of a media partition, its fixed regions, and the
// open parameters every search and read handle holds.
//
// Regions (offsets from the partition's start, as the header names them):
// the header at 0; the bad-unit bitmap ((BlkCount + 7) / 8 bytes, bit i mod 8
// of byte i / 8 set for a bad unit i) at BBTabOffs; the unit counter table
// (one byte per unit, 0 = usable) at BBCounterOffs; the storage units from
// 0x800000, unit i at 0x800000 + i x BlkSize.

#include <cstdint>
#include <optional>
#include <string>

class CRawReader;

inline constexpr uint32_t kMediaPartMagic = 0xAA55AA55;
// The magic of partitions formatted with format type 19, 34 or 52.
inline constexpr uint32_t kMediaPartVariantMagic = 0xAA55AA50;
inline constexpr uint32_t kMediaHeadSize = 200;
inline constexpr uint64_t kUnitAreaOffset = 0x800000;
inline constexpr int kCipherCodeField = 128;

// What a search or read handle was opened on.
struct PartOpenParam
{
    int32_t formatType = 0; // 19, 34 or 52 make the readers expect the variant magic
    std::string devicePath; // as the caller gave it; never cut
    uint64_t partitionStart = 0;
    uint64_t partitionLength = 0;
};

struct MediaPartHead
{
    uint32_t formatFlag = 0;
    uint32_t fmtVersion = 0;
    uint32_t blkCount = 0;
    uint32_t blkSize = 0;
    uint32_t bbTabOffs = 0;
    uint32_t bbCounterOffs = 0;
    uint32_t bbTabBakOffs = 0;
    uint32_t bbCounterBakOffs = 0;
    std::string description; // up to its first zero, at most 32 bytes
    int32_t encrypt = 0;
    uint32_t encryptMap = 0;
    // The 128-byte field with at most 127 characters of the password kept
    // and zeros after them: text up to the first zero, and the source of the
    // deciphering key.
    char cipherCode[kCipherCodeField] = {};
};

// The header in the first kMediaHeadSize bytes.
MediaPartHead ParseMediaPartHead(const uint8_t* bytes);

// True when a handle opened with `formatType` takes a header with `magic`.
bool AcceptsMagic(int32_t formatType, uint32_t magic);

// Why a header is refused; Accepted when its values can be used.
enum class HeadCheck
{
    Accepted,
    BadMagic,
    UnitCountOutOfRange, // none, or more than the 16 bits of a record's unit field name
    UnitSizeOutOfRange,  // not whole sectors, or no room for a unit's head, frames and index
    UnitsOutsidePartition,
    TablesOutsidePartition,
};

// Checks every value the readers use against the partition, in 64 bits.
HeadCheck CheckMediaPartHead(const MediaPartHead& head, int32_t formatType, uint64_t partitionLength);

// The bytes from the partition's start that its units and tables take, as
// the header's values say (in 64 bits).
uint64_t MediaPartExtent(const MediaPartHead& head);

inline constexpr uint32_t kMaxUnitCount = 65536;

// The header at the start of `partition` (a reader of the whole partition)
// when it can be read and passes the check for a handle opened with
// `formatType`.
std::optional<MediaPartHead> ReadAcceptedHead(const CRawReader& partition, int32_t formatType,
                                              uint64_t partitionLength);
