/*
 * Decodes one little-endian binary frame of optional GPS, G-sensor and status blocks into optional
 * records. It renders the kept records either as a length-prefixed "$$KEY:values%...#" text or as
 * an NMEA $GPRMC sentence. ParseData2 must run first: it resets all three records, and both fill
 * methods read only what it kept.
 */
#include "GpsFrameQor.h"

#include "LittleEndian.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr uint16_t kHasGps = 1;
constexpr uint16_t kHasGSensor = 2;
constexpr uint16_t kHasStatus = 4;
constexpr size_t kHeadSize = 4;
constexpr size_t kGpsSize = 44;
constexpr size_t kGSensorSize = 24;
constexpr size_t kStatusSize = 28;

constexpr int32_t kSpeedMph = 2;
constexpr int32_t kSpeedKnots = 3;
constexpr double kKnotsPerMph = 0.868976241900648;
constexpr double kKnotsPerKmh = 0.539956803455723;

bool PossibleCoordinates(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180;
}

// Number texts through to_chars: never the locale's decimal point or
// grouping.
void AppendInt(std::string& text, long long value)
{
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    text.append(digits, result.ptr);
}

// The shortest text that reads back to the same double, without exponent.
void AppendExact(std::string& text, double value)
{
    char digits[512];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed);
    text.append(digits, result.ptr);
}

void AppendFixed(std::string& text, double value, int decimals)
{
    char digits[512];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed, decimals);
    text.append(digits, result.ptr);
}

void AppendTwoDigits(std::string& text, int value)
{
    // Always writes two digits, taking only the tens and units of the value.
    text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
}

// Degrees as NMEA's ddmm.mmmmmmmmm with the hemisphere letter.
void AppendNmeaAngle(std::string& text, double degrees, char positive, char negative)
{
    const double whole = std::trunc(degrees);
    // Example: -33.5 degrees gives whole -33 and value -3330, written as 3330.000000000 with the
    // letter S.
    const double value = (degrees - whole) * 60 + whole * 100;
    text += ',';
    AppendFixed(text, std::fabs(value), 9);
    text += ',';
    text += value >= 0 ? positive : negative;
}

// Copies `text` into the caller's buffer of `*length` bytes (`terminate`:
// with a terminating zero); `*length` becomes the text's length, 0 when it
// does not fit.
int CopyOut(const std::string& text, bool terminate, size_t capacity, char* buffer, int* length)
{
    // With terminate set, the zero must also fit, but *length still counts only the text.
    const size_t needed = text.size() + (terminate ? 1 : 0);
    if (needed > capacity) {
        *length = 0;
        return 0;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *length = static_cast<int>(text.size());
    return 1;
}

} // namespace

int CGpsFrameQor::ParseData2(const uint8_t* data, int length)
{
    m_gps.reset();
    m_gsensor.reset();
    m_status.reset();
    // A frame shorter than its 4-byte head yields no record.
    if (data == nullptr || length < static_cast<int>(kHeadSize)) return 0;
    const size_t end = static_cast<size_t>(length);
    const uint16_t flags = Le16(data);
    size_t at = kHeadSize;
    // Blocks lie in flag order at their full sizes, so the first that runs
    // past the end leaves no later one readable.
    if (flags & kHasGps) {
        if (at + kGpsSize > end) return 0;
        const uint8_t* block = data + at;
        Gps gps{LeI32(block), LeI32(block + 4), LeI16(block + 8), LeI16(block + 10), LeDouble(block + 12), LeDouble(block + 20)};
        // Coordinates that are not finite or lie outside ±90/±180 drop the GPS record, but its
        // block is still skipped.
        if (PossibleCoordinates(gps.latitude, gps.longitude)) m_gps = gps;
        at += kGpsSize;
    }
    if (flags & kHasGSensor) {
        // A cut-off G-sensor block ends parsing, and the answer then depends on the GPS record
        // alone.
        if (at + kGSensorSize > end) return m_gps ? 1 : 0;
        const uint8_t* block = data + at;
        m_gsensor = GSensor{LeI16(block), LeI16(block + 2), LeI16(block + 4), LeI16(block + 6)};
        at += kGSensorSize;
    }
    // A cut-off status block is skipped without failing the frame.
    if (flags & kHasStatus && at + kStatusSize <= end) {
        Status status;
        std::memcpy(status.bytes, data + at, sizeof status.bytes);
        status.value8 = LeI16(data + at + 8);
        m_status = status;
    }
    return m_gps || m_gsensor || m_status ? 1 : 0;
}

int CGpsFrameQor::FillData3(char* buffer, int* length)
{
    if (buffer == nullptr || length == nullptr) return 0;
    // The caller's size is clamped to the range 0 to kTextCapacity, and *length is 0 on every
    // early return.
    const size_t capacity = static_cast<size_t>(std::clamp(*length, 0, kTextCapacity));
    *length = 0;
    if (!m_gps && !m_gsensor && !m_status) return 0;
    std::string text = "$$";
    auto record = [&](const char* key) {
        if (text.size() > 2) text += '%';
        text += key;
        text += ':';
    };
    auto value = [&](long long number) {
        AppendInt(text, number);
        text += ',';
    };
    if (m_gps) {
        record("GPS");
        value(m_gps->valid);
        value(m_gps->course);
        AppendExact(text, m_gps->longitude);
        text += ',';
        AppendExact(text, m_gps->latitude);
        text += ',';
        value(m_gps->speedUnit);
        AppendInt(text, m_gps->speed);
    }
    if (m_gsensor) {
        record("GSENSOR");
        value(m_gsensor->x);
        value(m_gsensor->y);
        value(m_gsensor->z);
        value(m_gsensor->unit);
        // Every G-sensor record ends with two fixed zero fields.
        text += "0,0";
    }
    if (m_status) {
        record("STATUS");
        // The status record writes bytes 0 to 4 and byte 7, then value8.
        for (int i = 0; i < 5; ++i)
            value(m_status->bytes[i]);
        value(m_status->bytes[7]);
        AppendInt(text, m_status->value8);
    }
    text += '#';
    // The timed-text sample's head: the text's length, big-endian.
    const std::string sample = {static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)};
    return CopyOut(sample + text, false, capacity, buffer, length);
}

int CGpsFrameQor::FillGprmc(int64_t utcSeconds, char* buffer, int* length) const
{
    if (buffer == nullptr || length == nullptr) return 0;
    const size_t capacity = static_cast<size_t>(std::max(*length, 0));
    *length = 0;
    // A sentence needs a GPS record and a time at or after the epoch.
    if (!m_gps || utcSeconds < 0) return 0;
    const time_t seconds = static_cast<time_t>(utcSeconds);
    std::tm calendar{};
    if (gmtime_r(&seconds, &calendar) == nullptr) return 0;

    std::string text = "$GPRMC,";
    AppendTwoDigits(text, calendar.tm_hour);
    AppendTwoDigits(text, calendar.tm_min);
    AppendTwoDigits(text, calendar.tm_sec);
    text += m_gps->valid ? ",A" : ",V";
    AppendNmeaAngle(text, m_gps->latitude, 'N', 'S');
    AppendNmeaAngle(text, m_gps->longitude, 'E', 'W');
    // Any unit other than mph or knots is treated as km/h.
    const double factor = m_gps->speedUnit == kSpeedMph     ? kKnotsPerMph
                          : m_gps->speedUnit == kSpeedKnots ? 1.0
                                                            : kKnotsPerKmh;
    text += ',';
    // Speed is read as unsigned hundredths of its unit: 5000 in km/h gives 50 km/h, which is about
    // 27.0 knots.
    AppendFixed(text, static_cast<uint16_t>(m_gps->speed) / 100.0 * factor, 1);
    text += ',';
    AppendInt(text, static_cast<uint16_t>(m_gps->course));
    text += ',';
    AppendTwoDigits(text, calendar.tm_mday);
    AppendTwoDigits(text, calendar.tm_mon + 1);
    AppendTwoDigits(text, (calendar.tm_year + 1900) % 100);
    // Two empty fields follow the date, then the '*' that ends the checksummed part.
    text += ",,*";
    uint8_t checksum = 0;
    // The XOR covers every character after '$' and before '*'.
    for (size_t i = 1; i + 1 < text.size(); ++i)
        checksum ^= static_cast<uint8_t>(text[i]);
    static constexpr char kHex[] = "0123456789ABCDEF";
    text += kHex[checksum >> 4];
    text += kHex[checksum & 0x0F];
    text += "\r\n";
    // The sentence ends with CR LF and a terminating zero, and the capacity must hold all of them.
    return CopyOut(text, true, capacity, buffer, length);
}
