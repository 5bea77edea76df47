/*
 * Reads the few H.264 fields the reader needs from single NAL units, each given as its bytes
 * starting with the one-byte header, through a CNalBits reader. From a sequence set it takes frame
 * numbering, picture order, size in macroblocks and timing. It takes a picture set's link to its
 * sequence set, whether a supplemental unit holds a recovery point, and a slice's first fields.
 * The calls chain: a slice head names its picture set, that set names its sequence set, and
 * ParseH264SliceFrame needs that parsed set to read the frame number and what follows. Unused
 * fields are read only to step past them.
 */
#include "H264Headers.h"

#include "NalBits.h"

#include <initializer_list>

namespace {

// Profiles whose sequence sets carry the chroma format, bit depths and
// scaling matrices.
bool HasChromaFields(uint32_t profile)
{
    // The profile_idc values for which the standard puts chroma_format_idc, bit depths and scaling
    // matrices into the sequence set.
    for (uint32_t high : {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u}) {
        if (profile == high) return true;
    }
    return false;
}

void SkipScalingList(CNalBits& bits, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size && !bits.Failed(); ++j) {
        // Each delta moves the scale modulo 256; once a next scale of 0 appears, the rest of the
        // list repeats the last scale and no further bits are read.
        if (next != 0) next = (last + bits.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

std::optional<H264Sps> ParseH264Sps(std::span<const uint8_t> unit)
{
    if (unit.empty() || H264UnitType(unit[0]) != 7) return std::nullopt;
    CNalBits bits(unit, 1);
    H264Sps sps;
    const uint32_t profile = bits.Bits(8);
    bits.Bits(16); // constraint flags, level
    sps.id = static_cast<int>(bits.UeUpTo(31));
    if (HasChromaFields(profile)) {
        const uint32_t chroma = bits.UeUpTo(3);
        if (chroma == 3) sps.separateColourPlanes = bits.Flag();
        bits.UeUpTo(6); // luma bit depth - 8
        bits.UeUpTo(6); // chroma bit depth - 8
        bits.Flag();
        if (bits.Flag()) {
            // The first six lists are 4x4 and the rest 8x8; chroma format 3 has 12 lists, the
            // others 8.
            for (int i = 0; i < (chroma == 3 ? 12 : 8) && !bits.Failed(); ++i) {
                if (bits.Flag()) SkipScalingList(bits, i < 6 ? 16 : 64);
            }
        }
    }
    // The coded value is log2_max_frame_num_minus4, so frame numbers take 4 to 16 bits; the order
    // LSB width below is formed the same way.
    sps.frameNumBits = static_cast<int>(bits.UeUpTo(12)) + 4;
    sps.orderType = static_cast<int>(bits.UeUpTo(2));
    if (sps.orderType == 0) {
        sps.orderLsbBits = static_cast<int>(bits.UeUpTo(12)) + 4;
    } else if (sps.orderType == 1) {
        // Order type 1 carries only values the reader drops: a flag, two offsets and up to 255
        // cycle offsets, read to reach the next field.
        bits.Flag();
        bits.Se();
        bits.Se();
        const uint32_t cycle = bits.UeUpTo(255);
        for (uint32_t i = 0; i < cycle && !bits.Failed(); ++i)
            bits.Se();
    }
    bits.UeUpTo(16); // reference frames
    sps.frameNumGaps = bits.Flag();
    const uint32_t widthMbs = bits.UeUpTo(1023) + 1;
    const uint32_t heightUnits = bits.UeUpTo(1023) + 1;
    sps.framesOnly = bits.Flag();
    // Height counts map units, which are field pairs when fields may occur, hence the factor 2:
    // 1920x1088 progressive gives 120 x 68 = 8160, and 720x576 interlaced gives 45 x 18 x 2 =
    // 1620.
    sps.macroblocks = widthMbs * heightUnits * (sps.framesOnly ? 1 : 2);
    if (!sps.framesOnly) bits.Flag();
    bits.Flag(); // direct 8x8 inference
    if (bits.Flag()) {
        for (int i = 0; i < 4; ++i)
            bits.Ue(); // cropping
    }
    if (bits.Flag()) {                                         // VUI
        if (bits.Flag() && bits.Bits(8) == 255) bits.Bits(32); // aspect ratio, extended
        if (bits.Flag()) bits.Flag();                          // overscan
        if (bits.Flag()) {                                     // video signal type
            // The 4 bits are video_format and the full-range flag; the 24 bits are the colour
            // primaries, transfer and matrix bytes.
            bits.Bits(4);
            if (bits.Flag()) bits.Bits(24);
        }
        if (bits.Flag()) { // chroma location
            bits.Ue();
            bits.Ue();
        }
        if (bits.Flag()) {
            // Reading stops after the timing values, so anything past them in the set is never
            // read and cannot make it fail.
            sps.unitsInTick = bits.Bits(32);
            sps.timeScale = bits.Bits(32);
        }
    }
    if (bits.Failed()) return std::nullopt;
    return sps;
}

std::optional<H264Pps> ParseH264Pps(std::span<const uint8_t> unit)
{
    if (unit.empty() || H264UnitType(unit[0]) != 8) return std::nullopt;
    CNalBits bits(unit, 1);
    H264Pps pps;
    pps.id = static_cast<int>(bits.UeUpTo(255));
    pps.spsId = static_cast<int>(bits.UeUpTo(31));
    if (bits.Failed()) return std::nullopt;
    return pps;
}

bool H264HasRecoveryPoint(std::span<const uint8_t> unit)
{
    constexpr uint32_t kRecoveryPoint = 6;
    if (unit.empty() || H264UnitType(unit[0]) != 6) return false;
    CNalBits bits(unit, 1);
    // Messages follow one another until the trailing bits (one byte of
    // 0x80) or the unit's end; each type and size counts bytes of 255.
    const auto value = [&] {
        uint32_t sum = 0;
        // Each 0xFF adds 255 and continues; the first other byte ends the value, so FF 05 gives
        // 260.
        for (uint32_t byte = bits.Bits(8); !bits.Failed(); byte = bits.Bits(8)) {
            sum += byte;
            if (byte != 0xFF) break;
        }
        return sum;
    };
    for (;;) {
        const uint32_t type = value();
        // A type of 0x80 is taken as the trailing bits that end the unit.
        if (bits.Failed() || type == 0x80) return false;
        if (type == kRecoveryPoint) return true;
        const uint32_t size = value();
        for (uint32_t i = 0; i < size && !bits.Failed(); ++i)
            bits.Bits(8);
        if (bits.Failed()) return false;
    }
}

std::optional<H264SliceHead> ParseH264SliceHead(std::span<const uint8_t> unit)
{
    if (unit.empty()) return std::nullopt;
    CNalBits bits(unit, 1);
    H264SliceHead head;
    head.firstMacroblock = bits.Ue();
    const uint32_t type = bits.UeUpTo(9);
    // slice_type runs 0 to 9: 2 and 7 are I, 4 and 9 SI, so taking it modulo 5 covers both ranges.
    head.intra = type % 5 == 2 || type % 5 == 4;
    head.ppsId = static_cast<int>(bits.UeUpTo(255));
    if (bits.Failed()) return std::nullopt;
    return head;
}

std::optional<H264SliceFrame> ParseH264SliceFrame(std::span<const uint8_t> unit, const H264Sps& sps)
{
    if (unit.empty()) return std::nullopt;
    CNalBits bits(unit, 1);
    // first_mb_in_slice, slice_type and the picture set id are passed over here;
    // ParseH264SliceHead reads them.
    bits.Ue();
    bits.Ue();
    bits.Ue();
    if (sps.separateColourPlanes) bits.Bits(2);
    H264SliceFrame frame;
    frame.frameNum = bits.Bits(sps.frameNumBits);
    if (!sps.framesOnly) frame.field = bits.Flag();
    if (bits.Failed()) return std::nullopt;
    // The fields behind are read where the unit holds them.
    if (frame.field) bits.Flag(); // the bottom field
    // These two reads must stay in this order, each taking the bits behind the one before:
    // idr_pic_id only in an IDR unit (type 5), then the order LSB only with order type 0.
    const std::optional<uint32_t> idrPicId =
        H264UnitType(unit[0]) == 5 ? std::optional<uint32_t>(bits.UeUpTo(65535)) : std::nullopt;
    const std::optional<uint32_t> orderLsb =
        sps.orderType == 0 ? std::optional<uint32_t>(bits.Bits(sps.orderLsbBits)) : std::nullopt;
    // On a failed read the frame is still returned with its frame number and field, and the two
    // optional fields are left unset.
    if (!bits.Failed()) {
        frame.idrPicId = idrPicId;
        frame.orderLsb = orderLsb;
    }
    return frame;
}
