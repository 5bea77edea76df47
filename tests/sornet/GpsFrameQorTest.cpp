// Information frames to the text of a converted file's GPS track, read back
// by the MP4 reader's rules: a 2-byte length, "$$", records KEY:VALUES
// joined by "%" (keys without regard to case, at least 6 values), "#" last;
// GPS, GSENSOR and STATUS records become the frame's blocks again, whose head
// length the reader leaves 0.

#include "GpsFrameQor.h"
#include "GpsTrack.h"
#include "InfoFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <strings.h>

using testkit::Bytes;
using testkit::InfoFrameContent;

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // Scans from one separator to the next; the piece after the last separator is always kept, so
    // "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The information-frame payload the MP4 reader makes of a text sample; none
// when the sample is not one.
std::optional<Bytes> ReadTextSample(const std::string& sample)
{
    // The shortest sample is 5 bytes: the 2-byte length, "$$" and the final "#".
    if (sample.size() < 5 || sample.compare(2, 2, "$$") != 0 || sample.back() != '#') return std::nullopt;
    // The length is big-endian and counts every byte after itself, so a 90-byte sample must start
    // with the bytes 0 and 88.
    const size_t textLength = (size_t{static_cast<uint8_t>(sample[0])} << 8) | static_cast<uint8_t>(sample[1]);
    if (textLength != sample.size() - 2) return std::nullopt;
    // The 4-byte head starts empty; the flags go into its first two bytes at the end, and bytes 2
    // and 3 stay 0.
    Bytes payload(4);
    uint16_t flags = 0;
    // Only the text between "$$" and "#" is split into records.
    for (const std::string& record : Split(sample.substr(4, sample.size() - 5), '%')) {
        const size_t colon = record.find(':');
        // A record without a colon, or with fewer than 6 values, adds no block and sets no flag.
        if (colon == std::string::npos) continue;
        const std::string key = record.substr(0, colon);
        const std::vector<std::string> values = Split(record.substr(colon + 1), ',');
        if (values.size() < 6) continue;
        // atoi gives 0 for text that is not a number, and negative values wrap around in the
        // casts, so "-1" stored in 16 bits becomes 65535.
        auto integer = [&](size_t i) { return static_cast<uint32_t>(std::atoi(values[i].c_str())); };
        // Each known record appends its block at the current end, so blocks come in the order of
        // their records; unknown keys append nothing.
        const size_t at = payload.size();
        if (strcasecmp(key.c_str(), "GPS") == 0) {
            // Value 0 goes to bytes 0-3, value 4 to 4-7, value 1 to 8-9 and value 5 to 10-11;
            // values 2 and 3 are parsed as doubles into 12-19 and 20-27. For
            // "GPS:1,90,-113.25,22.5,1,5000", 90 lands at offset 8 and 5000 at offset 10.
            payload.resize(at + testkit::kGpsBlockSize);
            testkit::Put32(payload, at, integer(0));
            testkit::Put32(payload, at + 4, integer(4));
            testkit::Put16(payload, at + 8, static_cast<uint16_t>(integer(1)));
            testkit::Put16(payload, at + 10, static_cast<uint16_t>(integer(5)));
            testkit::PutDouble(payload, at + 12, std::atof(values[2].c_str()));
            testkit::PutDouble(payload, at + 20, std::atof(values[3].c_str()));
            flags |= testkit::kInfoHasGps;
        } else if (strcasecmp(key.c_str(), "GSENSOR") == 0) {
            payload.resize(at + testkit::kGSensorBlockSize);
            // Only the first four values are stored, in 16-bit fields; values 4 and 5 are read but
            // dropped.
            for (size_t i = 0; i < 4; ++i)
                testkit::Put16(payload, at + 2 * i, static_cast<uint16_t>(integer(i)));
            flags |= testkit::kInfoHasGSensor;
        } else if (strcasecmp(key.c_str(), "STATUS") == 0) {
            payload.resize(at + testkit::kStatusBlockSize);
            // Values 0 to 4 go to bytes 0 to 4 and value 5 to byte 7. Bytes 5 and 6 stay zero, and
            // bytes 8-9 are set only when a seventh value is present.
            for (size_t i = 0; i < 5; ++i)
                testkit::Put8(payload, at + i, static_cast<uint8_t>(integer(i)));
            testkit::Put8(payload, at + 7, static_cast<uint8_t>(integer(5)));
            if (values.size() > 6) testkit::Put16(payload, at + 8, static_cast<uint16_t>(integer(6)));
            flags |= testkit::kInfoHasStatus;
        }
    }
    testkit::Put16(payload, 0, flags);
    return payload;
}

// Builds a frame's content; the blocks left out are absent from the built frame, and zeroLength
// asks for a head whose length field is 0.
InfoFrameContent Frame(std::optional<testkit::GpsSample> gps, std::optional<testkit::GSensorSample> gsensor = {},
                       std::optional<testkit::StatusSample> status = {}, bool zeroLength = false)
{
    InfoFrameContent content;
    content.gps = gps;
    content.gsensor = gsensor;
    content.status = status;
    content.zeroLength = zeroLength;
    return content;
}

// Gives none when the frame does not parse or its text does not fit a buffer of kTextCapacity. The
// length goes in as the room and comes back as the number of bytes written.
std::optional<std::string> TextOf(const Bytes& frame)
{
    CGpsFrameQor parser;
    if (parser.ParseData2(frame.data(), static_cast<int>(frame.size())) == 0) return std::nullopt;
    char text[CGpsFrameQor::kTextCapacity];
    int length = sizeof text;
    if (parser.FillData3(text, &length) == 0) return std::nullopt;
    return std::string(text, static_cast<size_t>(length));
}

// What of a frame the text carries: every GPS and G-sensor field, status
// bytes 0 to 4 and 7 and the value at 8; the head's length is left 0.
InfoFrameContent Carried(InfoFrameContent content)
{
    // The reader always rebuilds the head with length 0, so the expected frame is built that way
    // too.
    content.zeroLength = true;
    if (content.status) {
        auto& other = content.status->other;
        // Indexes above 4 other than 8 and 9 are zeroed, because the text has nothing to carry
        // them back.
        for (size_t i = 0; i < other.size(); ++i)
            if (i > 4 && i != 8 && i != 9) other[i] = 0;
    }
    return content;
}

testkit::StatusSample Status(uint8_t acc, uint8_t io)
{
    testkit::StatusSample status{.acc = acc, .io = io};
    // Every byte gets its own value from 0xA0 up, so a byte that is lost or moved changes the
    // result instead of staying 0.
    for (size_t i = 0; i < status.other.size(); ++i)
        status.other[i] = static_cast<uint8_t>(0xA0 + i);
    return status;
}

TEST(GpsFrameText, InformationFramesReadBackWithTheirValues)
{
    std::vector<InfoFrameContent> frames = {
        Frame(testkit::GpsSample{.course = 90, .speedHundredths = 5000, .longitude = -113.25, .latitude = 22.5},
              testkit::GSensorSample{.x = 10, .y = -5, .z = 980, .unit = 1}, Status(1, 3)),
        Frame(testkit::GpsSample{.valid = false, .speedUnit = testkit::SpeedUnit::Knots}),
        Frame(testkit::GpsSample{.speedUnit = testkit::SpeedUnit::Mph, .course = -1, .speedHundredths = -32768,
                                 .longitude = 180, .latitude = -90}),
        Frame({}, testkit::GSensorSample{.x = -32768, .y = 32767, .z = 0, .unit = 1024}, {}, true),
        Frame({}, {}, Status(255, 0x80)),
    };
    // Coordinates as a moving vehicle gives them, with all their digits.
    for (const testkit::GpsSample& gps :
         testkit::MakeGpsTrack({.latitude = -33.8688, .longitude = 151.2093, .turnDegreesPerSecond = 7}, 20))
        frames.push_back(Frame(gps));

    // Each frame makes the round trip frame to text to frame. The rebuilt bytes must equal the
    // frame built from only what the text carries.
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto text = TextOf(testkit::BuildInfoFrame(frames[i]));
        ASSERT_TRUE(text) << i;
        EXPECT_EQ(ReadTextSample(*text), testkit::BuildInfoFrame(Carried(frames[i]))) << i << ": " << *text;
    }
}

TEST(GpsFrameText, TextOfAKnownFrame)
{
    const InfoFrameContent frame =
        Frame(testkit::GpsSample{.course = 90, .speedHundredths = 5000, .longitude = -113.25, .latitude = 22.5},
              testkit::GSensorSample{.x = 10, .y = -5, .z = 980, .unit = 1}, Status(1, 3));
    // The GSENSOR record ends in two zeros so that it reaches the six values a record needs to be
    // read.
    const std::string body = "$$GPS:1,90,-113.25,22.5,1,5000%GSENSOR:10,-5,980,1,0,0%STATUS:1,161,162,163,164,3,-22104#";
    // The body is shorter than 256 bytes, so the big-endian length is a 0 byte followed by the
    // size.
    const std::string head = {0, static_cast<char>(body.size())};
    EXPECT_EQ(TextOf(testkit::BuildInfoFrame(frame)), head + body);
}

TEST(GpsFrameText, BlocksAreReadOnlyWithinTheFrameAndCoordinatesMustBePossible)
{
    const testkit::GpsSample gps{.course = 90, .longitude = 2.35, .latitude = 48.85};
    const testkit::GSensorSample gsensor{.x = 1, .y = 2, .z = 3};
    const Bytes all = testkit::BuildInfoFrame(Frame(gps, gsensor, Status(1, 0)));
    // cut(n) keeps the first n bytes of the full frame.
    auto cut = [&](size_t length) { return Bytes(all.begin(), all.begin() + static_cast<ptrdiff_t>(length)); };
    // Builds a frame with the given coordinates and a G-sensor block but no status block, so a
    // rejected GPS block leaves only "GSENSOR".
    auto withGps = [&](double longitude, double latitude) {
        testkit::GpsSample odd = gps;
        odd.longitude = longitude;
        odd.latitude = latitude;
        return testkit::BuildInfoFrame(Frame(odd, gsensor));
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        Bytes frame;
        std::optional<std::string> records; // none: the frame gives no text
    };
    // The cuts count a 4-byte head and then GPS, G-sensor and status blocks of 44, 24 and 28
    // bytes. Each cut ends one byte short of a block, so only the blocks before it appear. A frame
    // with only an unknown block, or only a GPS block with impossible coordinates, gives no text.
    const Case cases[] = {
        {"head cut", cut(3), std::nullopt},
        {"head only", Bytes{0, 0, 4, 0}, std::nullopt},
        {"unknown block only", Bytes{8, 0, 4, 0, 1, 2, 3, 4}, std::nullopt},
        {"GPS cut", cut(4 + 43), std::nullopt},
        {"G-sensor cut", cut(4 + 44 + 23), "GPS"},
        {"status cut", cut(4 + 44 + 24 + 27), "GPS%GSENSOR"},
        {"all", all, "GPS%GSENSOR%STATUS"},
        {"latitude beyond 90", withGps(2.35, 90.000001), "GSENSOR"},
        {"longitude beyond 180", withGps(-180.5, 48.85), "GSENSOR"},
        {"latitude not a number", withGps(2.35, nan), "GSENSOR"},
        {"longitude infinite", withGps(infinity, 48.85), "GSENSOR"},
        {"huge longitude", withGps(1e300, 48.85), "GSENSOR"},
    };
    for (const Case& c : cases) {
        const auto text = TextOf(c.frame);
        ASSERT_EQ(text.has_value(), c.records.has_value()) << c.what;
        if (!text) continue;
        std::string keys;
        // Drops the 2-byte length, "$$" and "#", then keeps the key of each record.
        for (const std::string& record : Split(text->substr(4, text->size() - 5), '%'))
            keys += (keys.empty() ? "" : "%") + record.substr(0, record.find(':'));
        EXPECT_EQ(keys, *c.records) << c.what;
    }

    CGpsFrameQor parser;
    // A null pointer, or a negative size, is refused whatever the other argument holds.
    EXPECT_EQ(parser.ParseData2(nullptr, 100), 0);
    EXPECT_EQ(parser.ParseData2(all.data(), -1), 0);
}

TEST(GpsFrameText, TheTextMustFitTheCallersBuffer)
{
    const Bytes frame = testkit::BuildInfoFrame(Frame({}, testkit::GSensorSample{.x = 1}));
    const std::string expected = TextOf(frame).value();
    CGpsFrameQor parser;
    char buffer[CGpsFrameQor::kTextCapacity];
    // One byte short of the text: the fill fails and sets the length to 0.
    int length = static_cast<int>(expected.size()) - 1;
    ASSERT_EQ(parser.ParseData2(frame.data(), static_cast<int>(frame.size())), 1);
    EXPECT_EQ(parser.FillData3(buffer, &length), 0);
    EXPECT_EQ(length, 0);
    length = static_cast<int>(expected.size());
    // Exactly the text's size is enough, because the text gets no terminating zero.
    EXPECT_EQ(parser.FillData3(buffer, &length), 1);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), expected);
    // A null buffer or a null length fails.
    EXPECT_EQ(parser.FillData3(nullptr, &length), 0);
    EXPECT_EQ(parser.FillData3(buffer, nullptr), 0);

    // A frame that gives nothing leaves nothing of the one before.
    EXPECT_EQ(parser.ParseData2(frame.data(), 3), 0);
    length = sizeof buffer;
    EXPECT_EQ(parser.FillData3(buffer, &length), 0);
}

TEST(GpsFrameSentence, GprmcSentencesOfKnownFrames)
{
    // 2021-03-05 08:09:10 UTC
    constexpr int64_t kTime = 1614931750;
    // 22.5 N is 22 degrees 30 minutes, and -113.25 is 113 degrees 15 minutes W. The speed of 5000
    // hundredths is 50 in the sample's unit and is written in knots: 50 km/h gives 27.0 and 50 mph
    // gives 43.4.
    const testkit::GpsSample base{.course = 90, .speedHundredths = 5000, .longitude = -113.25, .latitude = 22.5};
    auto with = [&](testkit::SpeedUnit unit, bool valid) {
        testkit::GpsSample gps = base;
        gps.speedUnit = unit;
        gps.valid = valid;
        return gps;
    };
    struct Case
    {
        testkit::GpsSample gps;
        int64_t seconds;
        const char* sentence;
    };
    // In the last case, the course of -1 is kept as 16 bits and shows as 65535. The speed of -1
    // hundredths is 65535 hundredths, 655.35 km/h, which is 353.9 knots. 86399 seconds is 23:59:59
    // on the first day of 1970, and -0.25 and 0.5 become 15 and 30 minutes S and E.
    const Case cases[] = {
        {with(testkit::SpeedUnit::Kmh, true), kTime,
         "$GPRMC,080910,A,2230.000000000,N,11315.000000000,W,27.0,90,050321,,*1C\r\n"},
        {with(testkit::SpeedUnit::Knots, true), kTime,
         "$GPRMC,080910,A,2230.000000000,N,11315.000000000,W,50.0,90,050321,,*1C\r\n"},
        {with(testkit::SpeedUnit::Mph, true), kTime,
         "$GPRMC,080910,A,2230.000000000,N,11315.000000000,W,43.4,90,050321,,*1A\r\n"},
        {testkit::GpsSample{.valid = false}, 0, "$GPRMC,000000,V,0.000000000,N,0.000000000,E,0.0,0,010170,,*23\r\n"},
        {testkit::GpsSample{.course = -1, .speedHundredths = -1, .longitude = 0.5, .latitude = -0.25}, 86399,
         "$GPRMC,235959,A,15.000000000,S,30.000000000,E,353.9,65535,010170,,*23\r\n"},
    };
    for (const Case& c : cases) {
        const Bytes frame = testkit::BuildInfoFrame(Frame(c.gps));
        // A fresh parser for each case, so no block carries over from the case before.
        CGpsFrameQor parser;
        ASSERT_EQ(parser.ParseData2(frame.data(), static_cast<int>(frame.size())), 1);
        char sentence[CGpsFrameQor::kSentenceCapacity];
        int length = sizeof sentence;
        ASSERT_EQ(parser.FillGprmc(c.seconds, sentence, &length), 1) << c.sentence;
        // The sentence is compared as a C string, so it must end with a zero byte. The returned
        // length must leave that zero out.
        EXPECT_EQ(std::string(sentence), c.sentence);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.sentence)));
    }
}

TEST(GpsFrameSentence, NoSentenceWithoutAGpsBlockATimeOrRoom)
{
    const Bytes gsensorOnly = testkit::BuildInfoFrame(Frame({}, testkit::GSensorSample{}));
    const Bytes gps = testkit::BuildInfoFrame(Frame(testkit::GpsSample{}));
    char sentence[CGpsFrameQor::kSentenceCapacity];
    CGpsFrameQor parser;
    int length = sizeof sentence;
    ASSERT_EQ(parser.ParseData2(gsensorOnly.data(), static_cast<int>(gsensorOnly.size())), 1);
    // A frame without a GPS block gives no sentence.
    EXPECT_EQ(parser.FillGprmc(0, sentence, &length), 0);

    ASSERT_EQ(parser.ParseData2(gps.data(), static_cast<int>(gps.size())), 1);
    // Times before 1970, or too far ahead to be a date, give no sentence and set the length to 0.
    for (int64_t seconds : {int64_t{-1}, std::numeric_limits<int64_t>::max()}) {
        length = sizeof sentence;
        EXPECT_EQ(parser.FillGprmc(seconds, sentence, &length), 0) << seconds;
        EXPECT_EQ(length, 0);
    }
    length = sizeof sentence;
    ASSERT_EQ(parser.FillGprmc(0, sentence, &length), 1);
    const int needed = length + 1; // with the terminating zero
    // Unlike the text, the sentence needs room for its terminating zero, so a buffer exactly its
    // length fails.
    length = needed - 1;
    EXPECT_EQ(parser.FillGprmc(0, sentence, &length), 0);
    length = needed;
    EXPECT_EQ(parser.FillGprmc(0, sentence, &length), 1);
}

} // namespace
