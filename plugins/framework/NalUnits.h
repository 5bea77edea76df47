#pragma once

// H.264 and H.265 units as containers store them: each behind a big-endian
// length field of 1, 2 or 4 bytes, or behind a start code; and the
// parameter sets a stream's header keeps for its key frames.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct LengthPrefixedUnit
{
    size_t offset; // of its length field in the data
    std::span<const uint8_t> unit;
};

using NalUnitList = std::vector<std::span<const uint8_t>>;

// The units of `data` when it is a chain of `lengthSize`-byte lengths, each
// followed by that many bytes, that covers the data exactly; false (and no
// units) otherwise.
bool SplitLengthPrefixed(std::span<const uint8_t> data, int lengthSize, std::vector<LengthPrefixedUnit>& units);

// The units between the start codes of Annex-B data (none before the first
// start code).
NalUnitList SplitAnnexB(std::span<const uint8_t> data);

// The start code that replaces a 4-byte length.
inline constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// Each unit from `from` on behind a start code, appended to `out`.
void AppendWithStartCodes(std::vector<uint8_t>& out, const NalUnitList& units, size_t from = 0);

// Unit types of H.264 or H.265 as the readers tell them apart.
struct NalUnitKinds
{
    bool h265 = false;

    int Type(std::span<const uint8_t> unit) const { return h265 ? (unit[0] >> 1) & 0x3F : unit[0] & 0x1F; }
    bool IsKey(std::span<const uint8_t> u) const { return h265 ? Type(u) >= 16 && Type(u) <= 23 : Type(u) == 5; }
    bool IsSps(std::span<const uint8_t> u) const { return Type(u) == (h265 ? 33 : 7); }
    bool IsPlainSlice(std::span<const uint8_t> u) const { return h265 ? Type(u) <= 9 : Type(u) == 1; }
    // Whether a key frame carries its parameter sets (VPS for H.265, SPS and
    // PPS) among its first units.
    bool HasParameterSets(const NalUnitList& units) const;
};

// What a decoder needs from a stream's header before its first key frame:
// the size of the sample's unit-length fields and the first parameter sets
// in the order the stream needs them.
struct HeaderParameterSets
{
    int lengthSize = 4;
    NalUnitList sets; // empty when the header lacks one of them
};

// The parameter sets of a decoder configuration (an avcC or hvcC record, or
// parameter sets behind start codes, as some writers keep them); none when
// the record is malformed.
std::optional<HeaderParameterSets> ReadHeaderParameterSets(std::span<const uint8_t> configuration, bool h265);
