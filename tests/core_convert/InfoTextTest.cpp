// The separation's 432-byte text block of one information frame.

#include "InfoFrame.h"
#include "SrcFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// 2021-03-05 08:09:10 UTC.
constexpr int64_t kPts = 1614931750LL * 1000000;

// Lays out one GPS information frame: a 4-byte head with the flag at byte 0 and the whole length
// (48) at byte 2, then the body with validity at 4, speed unit at 8, course 90 at 12, speed 5000
// at 14, longitude at 16 and latitude at 24.
std::vector<uint8_t> GpsFrame(int32_t unit, double latitude, double longitude, int32_t valid = 1)
{
    std::vector<uint8_t> frame(4 + 44, 0);
    frame[0] = INFO_FLAG_GPS;
    frame[2] = static_cast<uint8_t>(frame.size());
    std::memcpy(&frame[4], &valid, 4);
    std::memcpy(&frame[8], &unit, 4);
    const int16_t course = 90, speed = 5000;
    std::memcpy(&frame[12], &course, 2);
    std::memcpy(&frame[14], &speed, 2);
    std::memcpy(&frame[16], &longitude, 8);
    std::memcpy(&frame[24], &latitude, 8);
    return frame;
}

// Builds the block and returns its text part, read up to the first NUL within the first 256 bytes;
// every block must close with "text end" at byte 416, even when it carries no sentence.
std::string Sentence(const std::vector<uint8_t>& frame, int64_t pts = kPts)
{
    uint8_t block[kInfoTextBlockBytes];
    MakeInfoTextBlock(frame.data(), static_cast<int>(frame.size()), pts, block);
    EXPECT_EQ(std::memcmp(block + 416, "text end", 8), 0);
    return std::string(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), 256));
}

} // namespace

TEST(InfoTextBlock, GprmcSentences)
{
    const std::string head = "$GPRMC,080910,A,2230.000000000,N,11315.000000000,W,";
    // Speed 5000 is read as 50 of the given unit, and RMC carries knots: 50 km/h gives 27.0, 50
    // knots stays 50.0 and 50 mph gives 43.4. Latitude 22.5 becomes 2230 (22 degrees, 30 minutes),
    // and -113.25 becomes 11315 with W.
    EXPECT_EQ(Sentence(GpsFrame(GPS_SPEED_KMH, 22.5, -113.25)), head + "27.0,90,050321,,*1C\r\n");
    EXPECT_EQ(Sentence(GpsFrame(GPS_SPEED_KNOTS, 22.5, -113.25)), head + "50.0,90,050321,,*1C\r\n");
    EXPECT_EQ(Sentence(GpsFrame(GPS_SPEED_MPH, 22.5, -113.25)), head + "43.4,90,050321,,*1A\r\n");
    // No fix, coordinates that cannot be, a block cut short: no sentence.
    EXPECT_EQ(Sentence(GpsFrame(GPS_SPEED_KMH, 22.5, -113.25, 0)), "");
    EXPECT_EQ(Sentence(GpsFrame(GPS_SPEED_KMH, 1e300, -113.25)), "");
    EXPECT_EQ(Sentence(GpsFrame(GPS_SPEED_KMH, std::numeric_limits<double>::quiet_NaN(), 0)), "");
    std::vector<uint8_t> cut = GpsFrame(GPS_SPEED_KMH, 22.5, -113.25);
    // Forty bytes still hold every field the helper wrote, but they are fewer than the 48 that the
    // head gives as the frame's length.
    cut.resize(40);
    EXPECT_EQ(Sentence(cut), "");
}

TEST(InfoTextBlock, GSensorEntriesWithinTheFrame)
{
    // Flags 2: blocks right after the head; the second block runs past the
    // frame and counts as absent.
    std::vector<uint8_t> frame(4 + 24 + 20, 0);
    frame[0] = INFO_FLAG_GSENSOR;
    const int16_t values[] = {10, -5, 980, 1};
    std::memcpy(&frame[4], values, sizeof values);
    std::memcpy(&frame[28], values, sizeof values);
    uint8_t block[kInfoTextBlockBytes];
    MakeInfoTextBlock(frame.data(), static_cast<int>(frame.size()), kPts, block);
    // A zero first byte means no sentence was written.
    EXPECT_EQ(block[0], 0);
    int32_t zeros[2];
    int16_t entry[4];
    std::memcpy(zeros, block + 256, 8);
    std::memcpy(entry, block + 264, 8);
    EXPECT_EQ(zeros[0], 0);
    EXPECT_EQ(zeros[1], 0);
    // The entry comes out as 1 followed by the first three values 10, -5 and 980.
    EXPECT_EQ(entry[0], 1);
    EXPECT_EQ(entry[1], 10);
    EXPECT_EQ(entry[2], -5);
    EXPECT_EQ(entry[3], 980);
    for (int at = 256 + 16; at < 416; ++at) EXPECT_EQ(block[at], 0) << at;
}
