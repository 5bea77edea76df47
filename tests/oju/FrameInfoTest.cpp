// The frame library's information payload converted to the contract's.

#include "ByteWriter.h"
#include "FrameInfo.h"
#include "InfoPayload.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

using namespace plugintest;
using testkit::Bytes;

namespace {

// A payload with every block: G-sensor 10, -5, 980, unit 1; status bytes
// 1..7, alarm inputs 0x81, values 300 and -2; a fix at 22.5 N, 150.25 E.
Bytes FullPayload(uint16_t flags, char fix = 'A')
{
    // The payload is kFrameInfoSize zero bytes, with the flags stored at offset 0.
    Bytes data(kFrameInfoSize, 0);
    testkit::Put16(data, 0, flags);
    for (const auto& [at, value] : {std::pair{12, 10}, {14, -5}, {16, 980}, {18, 1}})
        testkit::Put16(data, static_cast<size_t>(at), static_cast<uint16_t>(value));
    for (size_t i = 0; i < 7; ++i) data[24 + i] = static_cast<uint8_t>(i + 1);
    data[31] = 0x81;
    testkit::Put16(data, 32, 300);
    testkit::Put16(data, 34, static_cast<uint16_t>(-2));
    data[36] = static_cast<uint8_t>(fix);
    // Speed unit 2 and speed 4500 are expected back unchanged in the GPS block.
    data[37] = 2;
    testkit::Put16(data, 38, 4500);
    testkit::PutMinuteAngle(data, 40, 41, 44, 22.5);
    testkit::PutMinuteAngle(data, 42, 43, 48, 150.25);
    testkit::Put16(data, 52, 270);
    data[54] = 'N';
    data[55] = 'E';
    return data;
}

} // namespace

TEST(FrameInfo, BlocksInTheContractsOrder)
{
    // Flags 0x000D give a 100-byte result with head 7 and length 100. The GPS part at 0, the
    // G-sensor block at 48 and the status bytes at 72 are each checked.
    const Bytes data = FullPayload(0x000D);
    std::vector<uint8_t> out(CInfoPayload::kMaxSize);
    ASSERT_EQ(ConvertFrameInfo(data.data(), data.size(), out.data()), 100u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 100);
    const GpsBlock gps = ReadGpsBlock(out);
    EXPECT_EQ(gps.valid, 1);
    EXPECT_NEAR(gps.latitude, 22.5, 2e-7);
    // A longitude beyond 127 degrees: its degrees byte is read unsigned.
    EXPECT_NEAR(gps.longitude, 150.25, 2e-7);
    EXPECT_EQ(gps.course, 270);
    EXPECT_EQ(gps.speed, 4500);
    EXPECT_EQ(gps.speedUnit, 2);
    const _tagGSensorInfo sensor = ReadSensorBlock(out, 48);
    EXPECT_EQ((std::vector<int>{sensor.x, sensor.y, sensor.z, sensor.unit}), (std::vector<int>{10, -5, 980, 1}));
    // Value 300 is stored little-endian as 0x2C 0x01, and -2 as 0xFE 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 72, out.begin() + 84),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0x81, 0x2C, 0x01, 0xFE, 0xFF}));
}

TEST(FrameInfo, WithoutAFixOnlyTheSpeedAndShortPayloadsNothing)
{
    const Bytes data = FullPayload(0x0008, 'V');
    std::vector<uint8_t> out(CInfoPayload::kMaxSize);
    // With flags 0x0008 and fix 'V' only the 48-byte GPS part is written, and position and course
    // are zero.
    ASSERT_EQ(ConvertFrameInfo(data.data(), data.size(), out.data()), 48u);
    const GpsBlock gps = ReadGpsBlock(out);
    EXPECT_EQ(gps.valid, 0);
    EXPECT_EQ(gps.latitude, 0);
    EXPECT_EQ(gps.course, 0);
    EXPECT_EQ(gps.speed, 4500);
    // A payload one byte short of kFrameInfoSize gives 0 bytes.
    EXPECT_EQ(ConvertFrameInfo(data.data(), kFrameInfoSize - 1, out.data()), 0u);
}
