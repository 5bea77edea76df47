/*
 * Splits Annex-B streams into units at start codes, trims units and re-prefixes them with a
 * four-byte start code, and sorts each unit by its header type for H.264 or H.265.
 */
#include "AnnexB.h"

namespace {

// Whether a run 00 00 01 (or, with `orZero`, 00 00 00) starts at `at`.
bool RunAt(ByteSpan data, size_t at, bool orZero)
{
    return at + 3 <= data.size() && data[at] == 0 && data[at + 1] == 0 &&
           (data[at + 2] == 1 || (orZero && data[at + 2] == 0));
}

} // namespace

std::vector<ByteSpan> SplitUnits(ByteSpan data)
{
    std::vector<ByteSpan> units;
    size_t at = 0;
    // Bytes before the first 00 00 01 belong to no unit and are skipped.
    while (at < data.size() && !RunAt(data, at, false))
        ++at;
    while (at < data.size()) {
        const size_t begin = at + 3; // just after 00 00 01
        size_t end = begin;
        // A unit also ends at 00 00 00, so the extra leading zero of a four-byte start code never
        // joins the unit before it.
        while (end < data.size() && !RunAt(data, end, true))
            ++end;
        // Back-to-back start codes yield an empty unit, which is not kept.
        if (end > begin) units.push_back(data.subspan(begin, end - begin));
        // On to the next start code; zero runs in between belong to no unit.
        at = end;
        while (at < data.size() && !RunAt(data, at, false))
            ++at;
    }
    return units;
}

ByteSpan TrimTrailingZeros(ByteSpan unit)
{
    size_t size = unit.size();
    // 65 88 00 00 becomes 65 88. An all-zero unit becomes empty, and the writer does not keep it.
    while (size > 0 && unit[size - 1] == 0)
        --size;
    return unit.first(size);
}

void AppendWithStartCode(std::vector<uint8_t>& out, ByteSpan unit)
{
    static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.insert(out.end(), unit.begin(), unit.end());
}

UnitRole RoleOfUnit(VideoKind kind, ByteSpan unit)
{
    if (unit.empty()) return UnitRole::Drop;
    if (kind == VideoKind::H264) {
        // The H.264 type is the low five bits of the first byte; for example, 0x67 gives 7.
        switch (unit[0] & 0x1F) {
        case 6: // SEI
            return UnitRole::Drop;
        case 7:
            return UnitRole::Sps;
        case 8:
            return UnitRole::Pps;
        default:
            return UnitRole::Keep;
        }
    }
    // The H.265 type is bits 1 to 6 of the first byte: 0x40 gives 32 and 0x26 gives 19, a slice.
    const int type = (unit[0] >> 1) & 0x3F;
    if (type <= 9 || (type >= 16 && type <= 21)) return UnitRole::Keep; // slices
    switch (type) {
    case 32:
        return UnitRole::Vps;
    case 33:
        return UnitRole::Sps;
    case 34:
        return UnitRole::Pps;
    default: // delimiters, SEI, end of sequence, filler, reserved
        return UnitRole::Drop;
    }
}
