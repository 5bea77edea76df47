/*
 * Checks the head and every block offset for several block combinations. Also checks that a sample
 * without a fix writes zero in the validity field.
 */
#include "InfoFrame.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace testkit;
using namespace testkit_test;

namespace {

const GpsSample kGps{true, SpeedUnit::Mph, 271, 4567, -122.4194, -33.8688};
const GSensorSample kGSensor{-12, 34, -980, 1};
StatusSample Status()
{
    StatusSample s;
    s.acc = 1;
    s.io = 0x05;
    s.other[3] = 0x33;
    // The builder must replace this with io, so ExpectStatus looks for 0x05 at byte 7.
    s.other[7] = 0xEE; // taken from io
    return s;
}

void ExpectZero(const Bytes& b, size_t from, size_t count)
{
    for (size_t i = from; i < from + count; ++i)
        EXPECT_EQ(b[i], 0) << "byte " << i;
}

void ExpectGps(const Bytes& b, size_t at)
{
    EXPECT_EQ(Read32(b, at + 0), 1);
    EXPECT_EQ(Read32(b, at + 4), 2);
    EXPECT_EQ(Read16(b, at + 8), 271);
    EXPECT_EQ(Read16(b, at + 10), 4567);
    EXPECT_EQ(ReadDouble(b, at + 12), -122.4194);
    EXPECT_EQ(ReadDouble(b, at + 20), -33.8688);
    // Bytes 28 to 43 of the GPS block carry no field and must be zero.
    ExpectZero(b, at + 28, 16);
}

void ExpectGSensor(const Bytes& b, size_t at)
{
    EXPECT_EQ(Read16(b, at + 0), -12);
    EXPECT_EQ(Read16(b, at + 2), 34);
    EXPECT_EQ(Read16(b, at + 4), -980);
    EXPECT_EQ(Read16(b, at + 6), 1);
    ExpectZero(b, at + 8, 16);
}

void ExpectStatus(const Bytes& b, size_t at)
{
    EXPECT_EQ(b[at + 0], 1);
    EXPECT_EQ(b[at + 3], 0x33);
    EXPECT_EQ(b[at + 7], 0x05);
    ExpectZero(b, at + 8, 20);
}

} // namespace

TEST(InfoFrame, HeadAndBlocksSitAtTheirOffsets)
{
    struct Case
    {
        bool gps, gsensor, status, zeroLength;
        int flags;
        size_t size;
        size_t gpsAt, gsensorAt, statusAt;
    };
    // Offsets follow from the block sizes. With all three blocks they are 4, 4+44=48 and 48+24=72
    // in a 100-byte frame. G-sensor with status alone gives 4 and 28 in a 56-byte frame.
    const Case cases[] = {
        {true, true, true, false, 7, 100, 4, 48, 72}, {true, true, true, true, 7, 100, 4, 48, 72},
        {true, false, false, false, 1, 48, 4, 0, 0},  {false, true, true, false, 6, 56, 0, 4, 28},
        {false, false, true, false, 4, 32, 0, 0, 4},  {false, false, false, false, 0, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // flags*2+zeroLength gives each case its own label: 14, 15, 2, 12, 8 and 0.
        SCOPED_TRACE(c.flags * 2 + c.zeroLength);
        InfoFrameContent content;
        if (c.gps) content.gps = kGps;
        if (c.gsensor) content.gsensor = kGSensor;
        if (c.status) content.status = Status();
        content.zeroLength = c.zeroLength;
        const Bytes b = BuildInfoFrame(content);
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(Read16(b, 0), c.flags);
        // With zeroLength the head says 0 while the payload keeps its full size.
        EXPECT_EQ(static_cast<size_t>(Read16(b, 2)), c.zeroLength ? 0 : c.size);
        if (c.gps) ExpectGps(b, c.gpsAt);
        if (c.gsensor) ExpectGSensor(b, c.gsensorAt);
        if (c.status) ExpectStatus(b, c.statusAt);
    }
}

TEST(InfoFrame, NoFixIsWrittenAsZero)
{
    InfoFrameContent content;
    content.gps = GpsSample{};
    content.gps->valid = false;
    const Bytes b = BuildInfoFrame(content);
    EXPECT_EQ(Read32(b, 4), 0);
    // Byte 8 is the GPS speed unit (block offset 4), here the default km/h.
    EXPECT_EQ(Read32(b, 8), 1); // km/h
}
