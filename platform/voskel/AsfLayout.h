#pragma once

// The layout of an ASF file as this reader uses it: the identifiers of its
// objects and the sizes and offsets of their fixed parts (little-endian,
// offsets from the start of each object).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace asf {

using Guid = std::array<uint8_t, 16>;

inline constexpr Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kData = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kCodecList = {0x40, 0x52, 0xD1, 0x86, 0x1D, 0x31, 0xD0, 0x11,
                                    0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
inline constexpr Guid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kExtendedContent = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                          0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
inline constexpr Guid kStreamBitrates = {0xCE, 0x75, 0xF8, 0x7B, 0x8D, 0x46, 0xD1, 0x11,
                                         0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2};
inline constexpr Guid kPadding = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                  0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
// Stream types and error-correction types of a stream's description.
inline constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
inline constexpr Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
inline constexpr Guid kCommandMedia = {0xC0, 0xCF, 0xDA, 0x59, 0xE6, 0x59, 0xD0, 0x11,
                                       0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
inline constexpr Guid kNoErrorCorrection = {0x00, 0x57, 0xFB, 0x20, 0x55, 0x5B, 0xCF, 0x11,
                                            0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
inline constexpr Guid kAudioSpread = {0x50, 0xCD, 0xC3, 0xBF, 0x8F, 0x61, 0xCF, 0x11,
                                      0x8B, 0xB2, 0x00, 0xAA, 0x00, 0xB4, 0xE2, 0x20};

// The header object's head: identifier, size (at 16), object count (at 24)
// and two reserved bytes.
inline constexpr size_t kHeaderObjectSize = 30;
inline constexpr size_t kHeaderObjectCountAt = 24;
inline constexpr size_t kHeaderReservedAt = 28;
// Every object's head: identifier and size (at 16).
inline constexpr size_t kObjectHeadSize = 24;
inline constexpr size_t kObjectSizeAt = 16;
// The data object's head: identifier, size, file identifier, packet count
// (at 40), reserved.
inline constexpr size_t kDataObjectHeadSize = 50;
inline constexpr size_t kDataPacketCountAt = 40;

// The file properties object.
inline constexpr size_t kFilePropertiesSize = 104;
inline constexpr size_t kFileSizeAt = 40;
inline constexpr size_t kCreationDateAt = 48;
inline constexpr size_t kPacketCountAt = 56;
inline constexpr size_t kPlayDurationAt = 64; // 100-ns steps, preroll included
inline constexpr size_t kPrerollAt = 80;      // milliseconds
inline constexpr size_t kFlagsAt = 88;
inline constexpr size_t kMinPacketAt = 92;
inline constexpr size_t kMaxPacketAt = 96;

// A stream's description: its type (at 24), its error-correction type (at
// 40), the lengths of its type-specific and error-correction data (at 64
// and 68), its flags with its number in the low 7 bits (at 72), then (its
// fixed part ends at 78) the type-specific data.
inline constexpr size_t kStreamTypeAt = 24;
inline constexpr size_t kErrorCorrectionTypeAt = 40;
inline constexpr size_t kTypeSpecificLengthAt = 64;
inline constexpr size_t kErrorCorrectionLengthAt = 68;
inline constexpr size_t kStreamFlagsAt = 72;
inline constexpr size_t kStreamPropertiesHead = 78;

// A data packet begins with these error-correction bytes where its writer
// gives it some.
inline constexpr uint8_t kPacketSync[3] = {0x82, 0x00, 0x00};

// Whether `bytes` hold `guid` at `at`.
inline bool HoldsGuid(std::span<const uint8_t> bytes, size_t at, const Guid& guid)
{
    return at <= bytes.size() && bytes.size() - at >= guid.size() &&
           std::memcmp(bytes.data() + at, guid.data(), guid.size()) == 0;
}

} // namespace asf
