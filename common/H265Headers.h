#pragma once

// The few fields of H.265 unit headers that placing pictures needs: which
// parameter sets a slice names and the low bits of its order count. Every
// read is bounded by the unit; a field out of its range makes the header
// malformed (none).

#include <cstdint>
#include <optional>
#include <span>

// Of a unit's first byte.
inline int H265UnitType(uint8_t header)
{
    return header >> 1 & 0x3F;
}

struct H265Sps
{
    int id = 0;
    bool separateColourPlanes = false;
    int orderLsbBits = 4; // of the order count's low bits
};

struct H265Pps
{
    int id = 0;
    int spsId = 0;
    bool outputFlag = false; // slices carry a flag whether their picture shows
    int extraSliceBits = 0;  // bits a slice head holds beyond the standard's
};

struct H265SliceHead
{
    bool firstInPicture = false;
    int ppsId = 0;
};

// `unit`: the whole unit with its two-byte header, emulation-prevention
// bytes still in.
std::optional<H265Sps> ParseH265Sps(std::span<const uint8_t> unit);
std::optional<H265Pps> ParseH265Pps(std::span<const uint8_t> unit);
std::optional<H265SliceHead> ParseH265SliceHead(std::span<const uint8_t> unit);
// The low bits of the order count of a picture's first slice, read with its
// parameter sets: 0 for a key (IDR) picture, which starts the count again.
std::optional<uint32_t> ParseH265SliceOrder(std::span<const uint8_t> unit, const H265Pps& pps,
                                            const H265Sps& sps);
