#include "H265Headers.h"

#include "NalBits.h"

namespace {

constexpr size_t kHeaderBytes = 2;
constexpr int kSps = 33;
constexpr int kPps = 34;
// Slices of pictures that start the order count again; the random-access
// range whose slices say whether earlier pictures are shown.
constexpr int kFirstIdr = 19;
constexpr int kLastIdr = 20;
constexpr int kFirstRandomAccess = 16;
constexpr int kLastRandomAccess = 23;
constexpr int kLayerProfileBits = 88;

bool IsType(std::span<const uint8_t> unit, int type)
{
    return unit.size() > kHeaderBytes && H265UnitType(unit[0]) == type;
}

// The profile, tier and level of the stream and of its temporal layers.
void SkipProfileTierLevel(CNalBits& bits, uint32_t subLayers)
{
    bits.Bits(kLayerProfileBits);
    bits.Bits(8); // the level
    bool profile[8] = {};
    bool level[8] = {};
    for (uint32_t i = 0; i < subLayers; ++i) {
        profile[i] = bits.Flag();
        level[i] = bits.Flag();
    }
    if (subLayers > 0) {
        for (uint32_t i = subLayers; i < 8; ++i)
            bits.Bits(2);
    }
    for (uint32_t i = 0; i < subLayers; ++i) {
        if (profile[i]) bits.Bits(kLayerProfileBits);
        if (level[i]) bits.Bits(8);
    }
}

} // namespace

std::optional<H265Sps> ParseH265Sps(std::span<const uint8_t> unit)
{
    if (!IsType(unit, kSps)) return std::nullopt;
    CNalBits bits(unit, kHeaderBytes);
    bits.Bits(4); // the video parameter set
    const uint32_t subLayers = bits.Bits(3);
    if (subLayers > 6) return std::nullopt;
    bits.Flag(); // temporal nesting
    SkipProfileTierLevel(bits, subLayers);
    H265Sps sps;
    sps.id = static_cast<int>(bits.UeUpTo(15));
    const uint32_t chroma = bits.UeUpTo(3);
    if (chroma == 3) sps.separateColourPlanes = bits.Flag();
    bits.Ue(); // width
    bits.Ue(); // height
    if (bits.Flag()) {
        for (int i = 0; i < 4; ++i)
            bits.Ue(); // conformance window
    }
    bits.UeUpTo(8); // luma bit depth - 8
    bits.UeUpTo(8); // chroma bit depth - 8
    sps.orderLsbBits = static_cast<int>(bits.UeUpTo(12)) + 4;
    if (bits.Failed()) return std::nullopt;
    return sps;
}

std::optional<H265Pps> ParseH265Pps(std::span<const uint8_t> unit)
{
    if (!IsType(unit, kPps)) return std::nullopt;
    CNalBits bits(unit, kHeaderBytes);
    H265Pps pps;
    pps.id = static_cast<int>(bits.UeUpTo(63));
    pps.spsId = static_cast<int>(bits.UeUpTo(15));
    bits.Flag(); // dependent slice segments
    pps.outputFlag = bits.Flag();
    pps.extraSliceBits = static_cast<int>(bits.Bits(3));
    if (bits.Failed()) return std::nullopt;
    return pps;
}

std::optional<H265SliceHead> ParseH265SliceHead(std::span<const uint8_t> unit)
{
    if (unit.size() <= kHeaderBytes || H265UnitType(unit[0]) >= 32) return std::nullopt;
    const int type = H265UnitType(unit[0]);
    CNalBits bits(unit, kHeaderBytes);
    H265SliceHead head;
    head.firstInPicture = bits.Flag();
    if (type >= kFirstRandomAccess && type <= kLastRandomAccess) bits.Flag(); // earlier pictures not shown
    head.ppsId = static_cast<int>(bits.UeUpTo(63));
    if (bits.Failed()) return std::nullopt;
    return head;
}

std::optional<uint32_t> ParseH265SliceOrder(std::span<const uint8_t> unit, const H265Pps& pps,
                                            const H265Sps& sps)
{
    const auto head = ParseH265SliceHead(unit);
    // Later slices name their address, which needs the picture's size.
    if (!head || !head->firstInPicture) return std::nullopt;
    const int type = H265UnitType(unit[0]);
    if (type == kFirstIdr || type == kLastIdr) return 0;
    CNalBits bits(unit, kHeaderBytes);
    bits.Flag();
    if (type >= kFirstRandomAccess && type <= kLastRandomAccess) bits.Flag();
    bits.Ue();
    bits.Bits(pps.extraSliceBits);
    bits.UeUpTo(2); // the slice type
    if (pps.outputFlag) bits.Flag();
    if (sps.separateColourPlanes) bits.Bits(2);
    const uint32_t lsb = bits.Bits(sps.orderLsbBits);
    if (bits.Failed()) return std::nullopt;
    return lsb;
}
