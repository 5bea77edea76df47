#pragma once

// The few fields of H.264 unit headers that finding and placing pictures
// without an index needs: which parameter sets a slice names, where a
// picture begins, its frame number and order count, a key picture's id,
// and the stream's timing. Every read is bounded by the unit; a field out
// of its range makes the header malformed (none).

#include <cstdint>
#include <optional>
#include <span>

// Of a unit's first byte.
inline int H264UnitType(uint8_t header)
{
    return header & 0x1F;
}
inline int H264RefIdc(uint8_t header)
{
    return header >> 5 & 3;
}

struct H264Sps
{
    int id = 0;
    bool separateColourPlanes = false;
    int frameNumBits = 4;
    int orderType = 0;    // how pictures count their order: 0 by bits of their own, 1 or 2 by frame numbers
    int orderLsbBits = 4; // of the order count's low bits (order type 0)
    bool frameNumGaps = false; // gaps in frame numbers are allowed
    bool framesOnly = true;    // no field pictures
    uint32_t macroblocks = 0;  // of a frame (of a field pair's frame for fields)
    // The VUI timing: a tick is unitsInTick / timeScale seconds, a frame two
    // ticks; 0 when the stream does not tell it.
    uint32_t unitsInTick = 0;
    uint32_t timeScale = 0;
};

struct H264Pps
{
    int id = 0;
    int spsId = 0;
};

struct H264SliceHead
{
    uint32_t firstMacroblock = 0;
    bool intra = false; // an I or SI slice: it refers to no other picture
    int ppsId = 0;
};

struct H264SliceFrame
{
    uint32_t frameNum = 0;
    bool field = false;               // a field picture, not a frame
    std::optional<uint32_t> idrPicId; // of a key (IDR) picture
    std::optional<uint32_t> orderLsb; // the order count's low bits (order type 0)
};

// `unit`: the whole unit with its one-byte header, emulation-prevention
// bytes still in.
std::optional<H264Sps> ParseH264Sps(std::span<const uint8_t> unit);
std::optional<H264Pps> ParseH264Pps(std::span<const uint8_t> unit);
// Whether a message unit (SEI) holds a recovery point: decoding may begin
// at the picture it goes with.
bool H264HasRecoveryPoint(std::span<const uint8_t> unit);
// A slice's first fields, before its parameter sets are known.
std::optional<H264SliceHead> ParseH264SliceHead(std::span<const uint8_t> unit);
// The frame number and field flag, read with the slice's sequence set, and
// the key picture's id and the order count's low bits where the unit holds
// them.
std::optional<H264SliceFrame> ParseH264SliceFrame(std::span<const uint8_t> unit, const H264Sps& sps);
