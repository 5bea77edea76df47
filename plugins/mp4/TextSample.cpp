/*
 * Turns one sample of the GPS text track into the binary information payload the player reads. The
 * sample's head bounds the text, which must be framed by "$$" and "#"; its body splits into '%'
 * records and each record into ',' values. The first well-formed GPS, GSENSOR and STATUS record
 * each fill one block of a CInfoPayload, which writes them into the caller's buffer.
 */
#include "TextSample.h"

#include "AsciiCase.h"
#include "InfoPayload.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kHeadSize = 2;
constexpr size_t kMinValues = 6;

// Keeps empty parts: "a,,b" gives "a", "", "b", and text without the separator gives one part, so
// a trailing separator adds an empty value that still counts toward kMinValues.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The '+' is dropped here because std::from_chars takes a leading '-' but not a '+'.
std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

// The leading decimal integer, 0 without one; beyond 32 bits it wraps.
int32_t Integer(std::string_view text)
{
    text = TrimLeft(text);
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond 64 bits gives 0; one that fits 64 bits is cut to 32, so "4294967297" gives
    // 1. Text with no digits leaves value at 0.
    if (result.ec == std::errc::result_out_of_range) return 0;
    return static_cast<int32_t>(value);
}

double Fraction(std::string_view text)
{
    text = TrimLeft(text);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // "inf" and "nan" parse but are not finite, so they count as 0, as a failed parse does.
    return result.ec == std::errc() && std::isfinite(value) ? value : 0;
}

} // namespace

uint32_t ParseTextSample(const uint8_t* sample, size_t size, uint8_t* out)
{
    if (sample == nullptr || size < kHeadSize) return 0;
    // The text as its head tells it, never beyond the sample.
    const size_t told = static_cast<size_t>(sample[0]) << 8 | sample[1];
    // A head that claims more than the sample holds is cut to the bytes after the head, so a short
    // sample is never read past its end.
    const std::string_view text(reinterpret_cast<const char*>(sample) + kHeadSize, std::min(told, size - kHeadSize));
    if (text.size() < 3 || text.substr(0, 2) != "$$" || text.back() != '#') return 0;

    CInfoPayload payload;
    bool gps = false, sensor = false, status = false;
    for (std::string_view record : Split(text.substr(2, text.size() - 3), '%')) {
        const size_t colon = record.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = record.substr(0, colon);
        const std::vector<std::string_view> values = Split(record.substr(colon + 1), ',');
        // A short record sets no flag, so a later record with the same key can still fill the
        // block.
        if (values.size() < kMinValues) continue;
        if (!gps && EqualsIgnoringAsciiCase(key, "GPS")) {
            _tagGpsInfo block{};
            block.valid = Integer(values[0]);
            block.course = static_cast<int16_t>(Integer(values[1]));
            block.longitude = Fraction(values[2]);
            block.latitude = Fraction(values[3]);
            block.speedUnit = Integer(values[4]);
            block.speed = static_cast<int16_t>(Integer(values[5]));
            payload.SetGps(block);
            gps = true;
        } else if (!sensor && EqualsIgnoringAsciiCase(key, "GSENSOR")) {
            _tagGSensorInfo block{};
            block.x = static_cast<int16_t>(Integer(values[0]));
            block.y = static_cast<int16_t>(Integer(values[1]));
            block.z = static_cast<int16_t>(Integer(values[2]));
            block.unit = static_cast<int16_t>(Integer(values[3]));
            payload.SetGSensor(block);
            sensor = true;
        } else if (!status && EqualsIgnoringAsciiCase(key, "STATUS")) {
            uint8_t bytes[sizeof(_tagStatusInfo)] = {};
            // Values 0 to 4 go to bytes 0 to 4 and value 5 to byte 7; bytes 5 and 6 stay zero, and
            // the optional seventh value lands in bytes 8 and 9 in the machine's byte order.
            for (size_t i = 0; i < 5; ++i) bytes[i] = static_cast<uint8_t>(Integer(values[i]));
            bytes[7] = static_cast<uint8_t>(Integer(values[5]));
            if (values.size() > kMinValues) {
                const int16_t value = static_cast<int16_t>(Integer(values[6]));
                std::memcpy(bytes + 8, &value, sizeof value);
            }
            _tagStatusInfo block{};
            std::memcpy(&block, bytes, sizeof block);
            payload.SetStatus(block);
            status = true;
        }
    }
    if (!payload.HasBlocks()) return 0;
    return payload.Write(out, false);
}
