/*
 * Checks byte order, zero-filled growth from out-of-range offsets, and fixed-width text fields.
 */
#include "ByteWriter.h"

#include <gtest/gtest.h>

using namespace testkit;

TEST(ByteWriter, WritesLittleEndianAtOffsetsAndGrowsWithZeros)
{
    Bytes b;
    Put16(b, 2, 0x1234);
    EXPECT_EQ(b, (Bytes{0, 0, 0x34, 0x12}));
    Put32(b, 0, 0xA1B2C3D4);
    // Offset 5 grows the 4-byte buffer to 6 and zeroes byte 4.
    Put8(b, 5, 0x7F);
    EXPECT_EQ(b, (Bytes{0xD4, 0xC3, 0xB2, 0xA1, 0, 0x7F}));
    Append64(b, 0x0102030405060708);
    EXPECT_EQ(b, (Bytes{0xD4, 0xC3, 0xB2, 0xA1, 0, 0x7F, 8, 7, 6, 5, 4, 3, 2, 1}));

    Bytes d;
    PutDouble(d, 0, 1.0); // 0x3FF0000000000000
    EXPECT_EQ(d, (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    // -2 as uint16_t is 0xFFFE, stored low byte first.
    Put16(d, 0, static_cast<uint16_t>(-2));
    EXPECT_EQ(d[0], 0xFE);
    EXPECT_EQ(d[1], 0xFF);
}

TEST(ByteWriter, TextFieldsArePaddedAndNeverCut)
{
    Bytes b(6, 0xEE);
    // The field covers bytes 1 to 4, clearing the 0xEE at 3 and 4; byte 5 stays.
    PutText(b, 1, "AB", 4);
    EXPECT_EQ(b, (Bytes{0xEE, 'A', 'B', 0, 0, 0xEE}));
    EXPECT_THROW(PutText(b, 0, "ABCD", 4), std::invalid_argument);
}
