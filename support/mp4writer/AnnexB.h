#pragma once

// Annex-B byte streams: units after start codes, and the unit types of H.264
// and H.265.

#include <cstdint>
#include <span>
#include <vector>

using ByteSpan = std::span<const uint8_t>;

// The units of `data`: each starts after a start code (00 00 01, or
// 00 00 00 01) and ends before the next run 00 00 01 or 00 00 00, or at the
// end of the data. Bytes before the first start code and empty units are
// skipped. The spans point into `data`.
std::vector<ByteSpan> SplitUnits(ByteSpan data);

// The unit without its trailing zero bytes.
ByteSpan TrimTrailingZeros(ByteSpan unit);

// Appends 00 00 00 01 and the unit.
void AppendWithStartCode(std::vector<uint8_t>& out, ByteSpan unit);

enum class VideoKind
{
    H264,
    H265
};

// What the writer does with a unit.
enum class UnitRole
{
    Drop,
    Keep,     // part of the sample
    Vps,      // parameter sets: for the track's configuration
    Sps,
    Pps
};

UnitRole RoleOfUnit(VideoKind kind, ByteSpan unit);
