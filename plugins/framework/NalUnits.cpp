/*
 * Splits H.264 and H.265 data into units, either as a chain of length-prefixed units or at Annex-B
 * start codes, and writes units back out behind start codes. ReadHeaderParameterSets picks its
 * reader by the first byte: an avcC or hvcC record is walked through its counted, length-prefixed
 * arrays, and anything else is split at start codes. Every reader files the first set of each kind
 * into a three-slot array through SlotOf. Complete then keeps the sets only when every kind the
 * codec needs is present.
 */
#include "NalUnits.h"

#include <array>

namespace {

// How many of a key frame's first units may hold its parameter sets.
constexpr size_t kParameterUnits = 10;

bool IsParameterSetType(int type, bool h265)
{
    // These are the types that SlotOf can place: H.265 types 32 to 34 and H.264 types 7 and 8.
    return h265 ? type >= 32 && type <= 34 : type == 7 || type == 8;
}

// The slot of a parameter-set type in the order a stream needs them:
// VPS, SPS, PPS for H.265; SPS, PPS for H.264.
size_t SlotOf(int type, bool h265)
{
    // Callers test IsParameterSetType first, so the slot is always 0 to 2. For example, H.265 type
    // 33 gives slot 1 and H.264 type 8 gives slot 1.
    return h265 ? static_cast<size_t>(type - 32) : static_cast<size_t>(type - 7);
}

// The first set of each kind, when every kind is there.
NalUnitList Complete(const std::array<std::span<const uint8_t>, 3>& found, bool h265)
{
    // A missing kind empties the whole list, but the caller still returns a result. For example,
    // an H.264 record with an SPS and no PPS yields a lengthSize and no sets.
    const size_t kinds = h265 ? 3 : 2;
    for (size_t i = 0; i < kinds; ++i) {
        if (found[i].empty()) return {};
    }
    return NalUnitList(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kinds));
}

std::optional<HeaderParameterSets> ReadAvcC(std::span<const uint8_t> c)
{
    // Seven bytes is the least that holds the five header bytes, the SPS count byte and a PPS
    // count byte.
    if (c.size() < 7) return std::nullopt;
    HeaderParameterSets result;
    // The low two bits of byte 4, plus one, give the length size; 3 gives 4-byte unit lengths.
    result.lengthSize = (c[4] & 3) + 1;
    std::array<std::span<const uint8_t>, 3> found;
    size_t at = 5;
    for (size_t kind = 0; kind < 2; ++kind) {
        if (at >= c.size()) return std::nullopt;
        // Only the low five bits of the first count byte count, while the second count byte is
        // used whole.
        const int count = kind == 0 ? c[at] & 0x1F : c[at];
        ++at;
        for (int i = 0; i < count; ++i) {
            // Each bounds check compares against the bytes still left, so `at` plus a length can
            // never wrap around.
            if (c.size() - at < 2) return std::nullopt;
            const size_t length = static_cast<size_t>(c[at]) << 8 | c[at + 1];
            at += 2;
            if (c.size() - at < length) return std::nullopt;
            // Only the first entry of each array is kept, and only if it is non-empty; an empty
            // first entry leaves that kind missing.
            if (i == 0 && length > 0) found[kind] = c.subspan(at, length);
            at += length;
        }
    }
    result.sets = Complete(found, false);
    return result;
}

std::optional<HeaderParameterSets> ReadHvcC(std::span<const uint8_t> c)
{
    constexpr size_t kArraysAt = 22;
    // Byte 22 holds the number of arrays, so the record needs at least 23 bytes.
    if (c.size() <= kArraysAt) return std::nullopt;
    HeaderParameterSets result;
    result.lengthSize = (c[21] & 3) + 1;
    std::array<std::span<const uint8_t>, 3> found;
    size_t at = kArraysAt + 1;
    // Arrays of every type are stepped over, so any array that does not hold a parameter set is
    // skipped without losing the position.
    for (int array = 0; array < c[kArraysAt]; ++array) {
        if (c.size() - at < 3) return std::nullopt;
        const int type = c[at] & 0x3F;
        const int count = c[at + 1] << 8 | c[at + 2];
        at += 3;
        for (int i = 0; i < count; ++i) {
            if (c.size() - at < 2) return std::nullopt;
            const size_t length = static_cast<size_t>(c[at]) << 8 | c[at + 1];
            at += 2;
            if (c.size() - at < length) return std::nullopt;
            // The first non-empty set of each type wins, and later duplicates are ignored.
            if (length > 0 && IsParameterSetType(type, true) && found[SlotOf(type, true)].empty())
                found[SlotOf(type, true)] = c.subspan(at, length);
            at += length;
        }
    }
    result.sets = Complete(found, true);
    return result;
}

} // namespace

// Only 1-, 2- or 4-byte length fields are accepted. Each length is read big-endian; with
// lengthSize 2, the bytes 00 03 announce a 3-byte unit. Success requires the last unit to end
// exactly at the end of the data. A truncated field or an over-long length clears the units and
// returns false, and so does empty data.
bool SplitLengthPrefixed(std::span<const uint8_t> data, int lengthSize, std::vector<LengthPrefixedUnit>& units)
{
    units.clear();
    if (lengthSize != 1 && lengthSize != 2 && lengthSize != 4) return false;
    const size_t fieldSize = static_cast<size_t>(lengthSize);
    for (size_t at = 0; at < data.size();) {
        if (data.size() - at < fieldSize) break;
        size_t length = 0;
        for (size_t i = 0; i < fieldSize; ++i) length = length << 8 | data[at + i];
        if (length > data.size() - at - fieldSize) break;
        units.push_back({at, data.subspan(at + fieldSize, length)});
        at += fieldSize + length;
        if (at == data.size()) return true;
    }
    units.clear();
    return false;
}

// Bytes before the first 00 00 01 are dropped. Zero bytes just before a start code are trimmed
// from the unit that precedes it, and units left empty are skipped, so every unit returned is
// non-empty.
NalUnitList SplitAnnexB(std::span<const uint8_t> data)
{
    NalUnitList units;
    size_t unitStart = 0;
    bool inUnit = false;
    for (size_t i = 0; i + 3 <= data.size();) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            ++i;
            continue;
        }
        if (inUnit) {
            size_t end = i;
            while (end > unitStart && data[end - 1] == 0) --end; // the zero before a 4-byte start code
            if (end > unitStart) units.push_back(data.subspan(unitStart, end - unitStart));
        }
        i += 3;
        unitStart = i;
        inUnit = true;
    }
    // The last unit runs to the end of the data and keeps any trailing zeros.
    if (inUnit && unitStart < data.size()) units.push_back(data.subspan(unitStart));
    return units;
}

void AppendWithStartCodes(std::vector<uint8_t>& out, const NalUnitList& units, size_t from)
{
    // A `from` at or past the end of the list appends nothing.
    for (size_t i = from; i < units.size(); ++i) {
        out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
        out.insert(out.end(), units[i].begin(), units[i].end());
    }
}

bool NalUnitKinds::HasParameterSets(const NalUnitList& units) const
{
    // The list of found kinds is indexed VPS, SPS, PPS. H.264 SPS and PPS are shifted up one slot
    // (see below), so slot 0 is preset for H.264.
    bool found[3] = {!h265, false, false}; // H.264 has no VPS
    // Units past kParameterUnits are not checked, and empty units are skipped because Type reads
    // their first byte.
    for (size_t i = 0; i < units.size() && i < kParameterUnits; ++i) {
        if (units[i].empty()) continue;
        const int type = Type(units[i]);
        if (IsParameterSetType(type, h265)) found[SlotOf(type, h265) + (h265 ? 0 : 1)] = true;
    }
    return found[0] && found[1] && found[2];
}

std::optional<HeaderParameterSets> ReadHeaderParameterSets(std::span<const uint8_t> configuration, bool h265)
{
    if (configuration.empty()) return std::nullopt;
    // A leading byte of 1 is taken as a configuration record; any other byte means start-code
    // data.
    if (configuration[0] == 1) return h265 ? ReadHvcC(configuration) : ReadAvcC(configuration);
    // Start codes: the first of each kind.
    std::array<std::span<const uint8_t>, 3> found;
    const NalUnitKinds kinds{h265};
    for (std::span<const uint8_t> unit : SplitAnnexB(configuration)) {
        const int type = kinds.Type(unit);
        if (IsParameterSetType(type, h265) && found[SlotOf(type, h265)].empty()) found[SlotOf(type, h265)] = unit;
    }
    // Nothing is returned only when no parameter set was found at all; a partial find gives a
    // result with no sets and the default lengthSize of 4.
    if (found[0].empty() && found[1].empty() && found[2].empty()) return std::nullopt;
    HeaderParameterSets result;
    result.sets = Complete(found, h265);
    return result;
}
