/*
 * Turns a block of fixed-size text records into a payload holding at most one GPS block and one
 * G-sensor block. ConvertTextRecords cuts the buffer into CHdtFile::kRecordSize-byte records and
 * keeps the last non-empty record of each kind as views into the buffer. Each kept record goes to
 * its parser, which reads the fields with Scanner, a cursor over the text that skips blanks and
 * reads numbers with std::from_chars. A parser writes its block only after every field was read,
 * storing values as scaled 16-bit integers.
 */
#include "TextRecord.h"

#include "HdtFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Sensor axes become fixed-point with this many steps per unit read, e.g. 0.5 becomes 512; the
// same value is stored as the block's unit.
constexpr int16_t kSensorUnit = 1024;

int16_t ClampedInt16(double value)
{
    // Truncates toward zero, then saturates at the int16_t limits: 36.6 * 100 gives 3660, 400 *
    // 100 gives 32767, and -1.9 gives -1.
    return static_cast<int16_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

// Reads a record the way the recorder's scan formats do: a whitespace
// directive takes any run of blanks, a number first passes over blanks.
class Scanner
{
public:
    // The text must stay alive for as long as the scanner is used; reading starts at its first
    // byte.
    explicit Scanner(std::string_view text) : m_text(text) {}

    // Takes the next byte as it is, blank or not, so a GPS record's first letter must be its very
    // first byte.
    bool Char(char& c)
    {
        if (m_at >= m_text.size()) return false;
        c = m_text[m_at++];
        return true;
    }
    bool Literal(std::string_view word)
    {
        // On a mismatch the cursor stays put; a word longer than the rest of the text simply
        // compares unequal.
        if (m_text.substr(m_at, word.size()) != word) return false;
        m_at += word.size();
        return true;
    }
    void Blanks()
    {
        while (m_at < m_text.size() && IsBlank(m_text[m_at]))
            ++m_at;
    }
    bool Number(double& value)
    {
        const char* first = Start();
        // Parses a decimal in the same way under any locale; "inf" and "nan" parse here but are
        // rejected on the next line, as is a value out of range.
        const auto [end, error] = std::from_chars(first, m_text.data() + m_text.size(), value);
        if (error != std::errc() || !std::isfinite(value)) return false;
        m_at = static_cast<size_t>(end - m_text.data());
        return true;
    }
    bool Integer(int& value)
    {
        const char* first = Start();
        const auto [end, error] = std::from_chars(first, m_text.data() + m_text.size(), value);
        if (error != std::errc()) return false;
        m_at = static_cast<size_t>(end - m_text.data());
        return true;
    }

private:
    // Space and the control characters tab through carriage return, the set the C locale counts as
    // white space.
    static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // Where a number starts: behind the blanks and a '+' (from_chars takes
    // only '-').
    const char* Start()
    {
        Blanks();
        // A '+' is passed over only when something follows it and that is not '-', so "+5" reads 5
        // while "+-5" and a lone trailing '+' fail.
        if (m_at + 1 < m_text.size() && m_text[m_at] == '+' && m_text[m_at + 1] != '-') ++m_at;
        return m_text.data() + m_at;
    }

    std::string_view m_text;
    // Never passes the end of m_text, which Literal's substr relies on.
    size_t m_at = 0;
};

// For "A E:114.05 N:22.54 36.6 90" the fields are 'A', 'E', 114.05, 'N', 22.54, 36.6 and 90,
// giving a valid block at 114.05 and 22.54 with course 90 and speed 3660.
bool ParseGps(std::string_view text, _tagGpsInfo& gps)
{
    Scanner scan(text);
    char fix = 0, eastWest = 0, northSouth = 0;
    double longitude = 0, latitude = 0, speed = 0;
    int course = 0;
    if (!scan.Char(fix)) return false;
    // Any run of blanks, including none, may stand between the first letter and the east/west
    // letter.
    scan.Blanks();
    // The colon must follow the letter directly; blanks are allowed only before the number.
    if (!scan.Char(eastWest) || !scan.Literal(":") || !scan.Number(longitude)) return false;
    scan.Blanks();
    if (!scan.Char(northSouth) || !scan.Literal(":") || !scan.Number(latitude) || !scan.Number(speed) ||
        !scan.Integer(course)) {
        return false;
    }
    // Reached only when every field was read, so a record that fails leaves the caller's block as
    // it was.
    gps = {};
    // Any first letter other than 'A' still gives a block, with valid, position and course left
    // zero but the speed set.
    if (fix == 'A') {
        gps.valid = 1;
        // Every letter other than 'E' negates the longitude, and every letter other than 'N' the
        // latitude.
        gps.longitude = eastWest == 'E' ? longitude : -longitude;
        gps.latitude = northSouth == 'N' ? latitude : -latitude;
        gps.course = static_cast<int16_t>(std::clamp(course, -32768, 32767));
    }
    gps.speedUnit = GPS_SPEED_KMH;
    gps.speed = ClampedInt16(speed * 100);
    return true;
}

bool ParseGSensor(std::string_view text, _tagGSensorInfo& sensor)
{
    Scanner scan(text);
    double x = 0, y = 0, z = 0;
    // "GSENSOR" must open the record; a record that holds it further in is still classed as a
    // sensor record but yields no block here.
    if (!scan.Literal("GSENSOR") || !scan.Number(x) || !scan.Number(y) || !scan.Number(z)) return false;
    sensor = {};
    // For example an x of -0.25 is stored as -256.
    sensor.x = ClampedInt16(x * kSensorUnit);
    sensor.y = ClampedInt16(y * kSensorUnit);
    sensor.z = ClampedInt16(z * kSensorUnit);
    sensor.unit = kSensorUnit;
    return true;
}

} // namespace

// The buffer must hold count * kRecordSize bytes; a count of zero or less gives an empty payload.
CInfoPayload ConvertTextRecords(const uint8_t* records, int count)
{
    // Every non-empty record without "GSENSOR" counts as GPS, so the last such record is the one
    // parsed, even when an earlier one would have parsed.
    std::string_view lastGps;
    std::string_view lastSensor;
    for (int i = 0; i < count; ++i) {
        // A record need not hold its terminating zero.
        const char* text =
            reinterpret_cast<const char*>(records) + static_cast<size_t>(i) * CHdtFile::kRecordSize;
        // strnlen stops at the first zero or at the record's size, so an unterminated record is
        // read to its last byte and never into the next record.
        const std::string_view record(text, strnlen(text, CHdtFile::kRecordSize));
        // Skipping empty records keeps an earlier record of a kind from being replaced by padding.
        if (record.empty()) continue;
        (record.find("GSENSOR") != std::string_view::npos ? lastSensor : lastGps) = record;
    }
    CInfoPayload payload;
    _tagGpsInfo gps{};
    // The views point into `records`, which is why parsing happens here, while the buffer is still
    // in use.
    if (!lastGps.empty() && ParseGps(lastGps, gps)) payload.SetGps(gps);
    _tagGSensorInfo sensor{};
    if (!lastSensor.empty() && ParseGSensor(lastSensor, sensor)) payload.SetGSensor(sensor);
    return payload;
}
