// The GPS text track's samples turned into information payloads: records by
// key in any letter case and order, records too short to count, samples
// without their frame, and numbers that are none.

#include "InfoPayload.h"
#include "LittleEndian.h"
#include "PluginTestSupport.h"
#include "TextSample.h"

#include <gtest/gtest.h>

#include <string>

using namespace plugintest;

namespace {

// The sample of a text: its 2-byte length, then the text.
std::vector<uint8_t> Sample(const std::string& text)
{
    std::vector<uint8_t> sample = {static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
    sample.insert(sample.end(), text.begin(), text.end());
    return sample;
}

std::vector<uint8_t> Parse(const std::vector<uint8_t>& sample)
{
    std::vector<uint8_t> out(CInfoPayload::kMaxSize);
    out.resize(ParseTextSample(sample.data(), sample.size(), out.data()));
    return out;
}

} // namespace

TEST(TextSample, RecordsBecomeBlocksInTheContractsOrder)
{
    // The blocks come in flag order whatever the records' order.
    for (const std::string body : {"GPS:1,90,113.25,22.5,1,5000%GSENSOR:10,-5,980,1,0,0%STATUS:1,0,0,0,0,3",
                                   "status:1,0,0,0,0,3%GSensor:10,-5,980,1,0,0%gps:1,90,113.25,22.5,1,5000"}) {
        SCOPED_TRACE(body);
        const std::vector<uint8_t> payload = Parse(Sample("$$" + body + "#"));
        ASSERT_EQ(payload.size(), 100u);
        EXPECT_EQ(Le16(payload.data()), 7);
        EXPECT_EQ(Le16(payload.data() + 2), 0) << "the frame's length tells the size";
        const GpsBlock gps = ReadGpsBlock(payload);
        EXPECT_EQ(gps.valid, 1);
        EXPECT_EQ(gps.course, 90);
        EXPECT_EQ(gps.longitude, 113.25);
        EXPECT_EQ(gps.latitude, 22.5);
        EXPECT_EQ(gps.speedUnit, 1);
        EXPECT_EQ(gps.speed, 5000);
        const _tagGSensorInfo sensor = ReadSensorBlock(payload, 48);
        EXPECT_EQ((std::vector<int>{sensor.x, sensor.y, sensor.z, sensor.unit}), (std::vector<int>{10, -5, 980, 1}));
        EXPECT_EQ(payload[72], 1);
        EXPECT_EQ(payload[72 + 7], 3);
    }
    // A seventh status value fills the int16 at 8; a repeated kind counts once.
    const std::vector<uint8_t> status = Parse(Sample("$$STATUS:1,2,3,4,5,6,-300%STATUS:9,9,9,9,9,9#"));
    ASSERT_EQ(status.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(status.begin() + 4, status.begin() + 16),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 6, 0xD4, 0xFE, 0, 0}));
}

TEST(TextSample, SamplesWithoutReadingsGiveNothing)
{
    const std::string gps = "GPS:1,90,113.25,22.5,1,5000";
    struct Case
    {
        const char* what;
        std::vector<uint8_t> sample;
        size_t size;
    };
    std::vector<uint8_t> longer = Sample("$$" + gps + "#");
    longer.insert(longer.end(), {'x', 'y'}); // bytes behind the text are not the text's
    std::vector<uint8_t> cut = Sample("$$" + gps + "#");
    cut[1] = static_cast<uint8_t>(cut[1] + 40); // a length beyond the sample
    const Case cases[] = {
        {"no $$", Sample(gps + "#"), 0},
        {"no #", Sample("$$" + gps), 0},
        {"five values", Sample("$$GPS:1,90,113.25,22.5,1#"), 0},
        {"unknown key", Sample("$$ALT:1,2,3,4,5,6#"), 0},
        {"a gap of the track", {0, 0}, 0},
        {"one byte", {0}, 0},
        {"text shorter than the sample", longer, 48},
        {"length beyond the sample", cut, 48},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.sample).size(), c.size) << c.what;
}

TEST(TextSample, NumbersAreReadWithoutTheLocaleAndNonNumbersAreZero)
{
    const std::vector<uint8_t> payload = Parse(Sample("$$GPS: 1,x,nan,-33.8688,+2,99999999999#"));
    ASSERT_EQ(payload.size(), 48u);
    const GpsBlock gps = ReadGpsBlock(payload);
    EXPECT_EQ(gps.valid, 1);
    EXPECT_EQ(gps.course, 0);
    EXPECT_EQ(gps.longitude, 0);
    EXPECT_EQ(gps.latitude, -33.8688);
    EXPECT_EQ(gps.speedUnit, 2);
}
