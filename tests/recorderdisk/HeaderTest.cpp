// The media partition's header: what is taken from it, and headers whose
// values do not fit the partition, which every search refuses.

#include "DiskTestSupport.h"
#include "MediaPartHead.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace disktest;

// Each case changes one field of a copy of a valid header, and every entry point of the search
// must then fail with -1 or an empty result.
TEST(MediaHeader, DamagedHeadersAreRefused)
{
    struct Case
    {
        const char* name;
        void (*change)(MediaPart&);
        uint64_t length; // of the partition; 0: what the units need
    };
    const Case cases[] = {
        {"bad magic", [](MediaPart& m) { m.magic = 0x12345678; }, 0},
        {"the variant magic", [](MediaPart& m) { m.magic = kVariantMagic; }, 0},
        {"no units", [](MediaPart& m) { m.blkCount = 0; }, 0},
        {"more units than a record can name", [](MediaPart& m) { m.blkCount = 65537; }, 64ull << 30},
        {"units of no size", [](MediaPart& m) { m.blkSize = 0; }, 0},
        {"units not of whole sectors", [](MediaPart& m) { m.blkSize = (1 << 20) + 100; }, 0},
        {"units without room for frames", [](MediaPart& m) { m.blkSize = 6144; }, 0},
        {"units past the partition's end", [](MediaPart& m) { m.blkCount = 17; }, 0},
        {"units whose offsets overflow 32 bits",
         [](MediaPart& m) {
             m.blkCount = 0xFFFF;
             m.blkSize = 0x80000000;
         },
         0},
        {"bitmap outside the partition", [](MediaPart& m) { m.bbTabOffs = 0xFFFFFFF0; }, 0},
        {"counter table outside the partition", [](MediaPart& m) { m.bbCounterOffs = 0x1000000 + (8 << 20); },
         0},
        {"partition below the format's minimum", [](MediaPart& m) { m.blkCount = 1; }, 0x800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPart media;
        // The length comes from the undamaged one-unit media, and the damaged copy drops its units
        // and free-unit formatting, so only the changed header field can make it fail.
        media.units = {IndexedUnit(0, 1, At(1, 10), At(1, 11))};
        MediaPart damaged = media;
        c.change(damaged);
        damaged.units.clear();
        damaged.formatFreeUnits = false;
        const MediaImage image(damaged, c.length != 0 ? c.length : MediaPartLength(media));
        const auto search = image.Open();
        // Opening still gives a handle: a bad header shows up in each call, not when opening.
        ASSERT_NE(search->Handle(), nullptr);
        int encrypt = 0;
        int result = 0;
        EXPECT_EQ(DR_GetEncrypt(search->Handle(), &encrypt), -1);
        EXPECT_TRUE(search->Records(0, 0xFFFFFFFF, -1, 0, &result).empty());
        EXPECT_EQ(result, -1);
        CCommList<unsigned int> days;
        EXPECT_EQ(DR_GetDateInfo(search->Handle(), &days), -1);
        EXPECT_TRUE(search->Units().empty());
        EXPECT_TRUE(search->BadUnits().empty());
        EXPECT_EQ(DR_SearchCheckEncrypt(search->Handle(), ""), -1);
    }
}

TEST(MediaHeader, FieldsAndBounds)
{
    // The first eight 32-bit fields are written little-endian at offsets 0 to 28.
    uint8_t bytes[kMediaHeadSize] = {};
    const uint32_t values[] = {kMediaPartMagic, 1, 8, 1 << 20, 0x200000, 0x300000, 0x400000, 0x500000};
    for (size_t i = 0; i < 8; ++i) {
        for (size_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<uint8_t>(values[i] >> (8 * b));
    }
    // The 32 description bytes have no terminating zero, and the expected size of 32 shows the
    // parse stops at the field's width.
    std::memcpy(bytes + 32, "Media Part V1.1.1.1 and no zero!", 32);
    bytes[64] = 2;
    bytes[68] = 0x05;
    std::memset(bytes + 72, 'k', 128); // a password without its terminating zero
    const MediaPartHead head = ParseMediaPartHead(bytes);
    EXPECT_EQ(head.fmtVersion, 1u);
    EXPECT_EQ(head.blkCount, 8u);
    EXPECT_EQ(head.blkSize, 1u << 20);
    EXPECT_EQ(head.bbTabOffs, 0x200000u);
    EXPECT_EQ(head.bbCounterOffs, 0x300000u);
    EXPECT_EQ(head.bbTabBakOffs, 0x400000u);
    EXPECT_EQ(head.bbCounterBakOffs, 0x500000u);
    EXPECT_EQ(head.description.size(), 32u);
    EXPECT_EQ(head.encrypt, 2);
    EXPECT_EQ(head.encryptMap, 5u);
    EXPECT_EQ(std::string(head.cipherCode), std::string(127, 'k')) << "at most 127 characters are kept";

    // needed = 0x800000 + 8 × 1048576 = 16777216 bytes; one byte less leaves the last unit past
    // the partition's end.
    const uint64_t needed = 0x800000 + 8ull * (1 << 20);
    EXPECT_EQ(CheckMediaPartHead(head, 0, needed), HeadCheck::Accepted);
    EXPECT_EQ(CheckMediaPartHead(head, 0, needed - 1), HeadCheck::UnitsOutsidePartition);
    // Format type 34 refuses the plain magic, while the variant magic is accepted for types 19, 34
    // and 52.
    EXPECT_EQ(CheckMediaPartHead(head, 34, needed), HeadCheck::BadMagic)
        << "format type 34 expects the variant";
    MediaPartHead variant = head;
    variant.formatFlag = kMediaPartVariantMagic;
    for (int32_t type : {19, 34, 52})
        EXPECT_EQ(CheckMediaPartHead(variant, type, needed), HeadCheck::Accepted) << type;
    // The 6144-byte unit refused in the damaged cases passes here with fmtVersion 0 and a single
    // unit, checked against the same needed length.
    MediaPartHead layout0 = head;
    layout0.fmtVersion = 0;
    layout0.blkSize = 6144;
    layout0.blkCount = 1;
    EXPECT_EQ(CheckMediaPartHead(layout0, 0, needed), HeadCheck::Accepted)
        << "the small head and tail of layout 0";
}
