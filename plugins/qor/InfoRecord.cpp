/*
 * Picks one record layout in ConvertInfoRecord and passes the bytes to a decoder for that layout,
 * which fills a CInfoPayload with a GPS block, a G-sensor block or neither. Each decoder reads
 * little-endian fields at fixed offsets. Optional readings are guarded by Holds, so a short record
 * gives an absent block instead of a read past its end. Speeds are scaled and then clamped to
 * int16, and positions become signed degrees.
 */
#include "InfoRecord.h"

#include "LittleEndian.h"

#include <algorithm>

namespace {

constexpr int32_t kBinaryMagic = 0x11223344;
constexpr uint16_t kBinaryLongHead = 1; // the GPS reading lies at 28, not 8
constexpr uint16_t kBinaryGps = 2;
constexpr uint16_t kBinaryExtra = 4; // 12 more bytes before the G-sensor reading
constexpr uint16_t kBinaryGSensor = 8;
constexpr uint16_t kReadingPresent = 8; // offset and flags forms
constexpr uint32_t kNoInformationForm = 21;
constexpr size_t kGpsReadingSize = 20;
constexpr size_t kFixedGpsSize = 44;
constexpr size_t kFixedGSensorSize = 10;
constexpr size_t kPositionSize = 72;

// Speeds are multiplied before they are narrowed. Clamping keeps 400 * 100 = 40000 at 32767
// instead of letting it wrap to a negative value.
int16_t ClampedInt16(int64_t value)
{
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// Whether `size` bytes from `at` lie inside the record.
bool Holds(std::span<const uint8_t> record, size_t at, size_t size)
{
    // The test is written as size <= record.size() - at, so a large `at` plus `size` cannot
    // overflow. An empty span at the very end still holds.
    return at <= record.size() && size <= record.size() - at;
}

// Latitude and longitude of a reading: degrees, minutes, the rests and the
// hemisphere letters at the offsets given.
void SetPosition(_tagGpsInfo& gps, const uint8_t* reading, size_t degreesAt, size_t restAt, size_t lettersAt)
{
    double latitude =
        MinuteReadingDegrees(reading[degreesAt], reading[degreesAt + 1], LeI32(reading + restAt));
    double longitude =
        MinuteReadingDegrees(reading[degreesAt + 2], reading[degreesAt + 3], LeI32(reading + restAt + 4));
    // Only 'S' and 'W' negate a value. Any other letter leaves the hemisphere positive.
    if (reading[lettersAt] == 'S') latitude = -latitude;
    if (reading[lettersAt + 1] == 'W') longitude = -longitude;
    gps.latitude = latitude;
    gps.longitude = longitude;
}

CInfoPayload Binary(std::span<const uint8_t> record)
{
    const uint8_t* data = record.data();
    const uint16_t flags = Le16(data + 4);
    const size_t gpsAt = (flags & kBinaryLongHead) != 0 ? 28 : 8;
    CInfoPayload payload;
    _tagGpsInfo gps{};
    if ((flags & kBinaryGps) != 0 && Holds(record, gpsAt, kGpsReadingSize) && data[gpsAt] == 'A') {
        const uint8_t* reading = data + gpsAt;
        gps.valid = 1;
        SetPosition(gps, reading, 4, 8, 16);
        // A reading of 60 becomes 6000.
        gps.speed = ClampedInt16(int64_t{LeI16(reading + 2)} * 100);
        gps.speedUnit = GPS_SPEED_KMH;
        const uint16_t course = Le16(reading + 18);
        // A value of 360 or more is taken to be in hundredths: 9000 becomes 90, while 359 stays
        // 359.
        gps.course = static_cast<int16_t>(course >= 360 ? course / 100 : course);
    }
    // The GPS block is set even without flag 2 or an 'A' fix, in which case it has valid 0 and
    // zero fields. A binary record therefore always carries GPS.
    payload.SetGps(gps);
    // With the short head and flags 2 and 4, the G-sensor reading starts at 8 + 24 + 12 = 44.
    const size_t sensorAt =
        gpsAt + ((flags & kBinaryGps) != 0 ? 24 : 0) + ((flags & kBinaryExtra) != 0 ? 12 : 0);
    // A unit word of zero means no G-sensor reading.
    if ((flags & kBinaryGSensor) != 0 && Holds(record, sensorAt, 8) && LeI16(data + sensorAt + 6) != 0) {
        _tagGSensorInfo sensor{};
        sensor.x = LeI16(data + sensorAt);
        sensor.y = LeI16(data + sensorAt + 2);
        sensor.z = LeI16(data + sensorAt + 4);
        sensor.unit = LeI16(data + sensorAt + 6);
        payload.SetGSensor(sensor);
    }
    return payload;
}

CInfoPayload Fixed(std::span<const uint8_t> record)
{
    CInfoPayload payload;
    if (record.size() < 4) return payload;
    const uint8_t* data = record.data();
    const int32_t kind = LeI32(data);
    // A kind-1 record shorter than 44 bytes, or any other kind, gives an empty payload.
    if (kind == 1 && record.size() >= kFixedGpsSize) {
        _tagGpsInfo gps{};
        if (data[4] == 'A') {
            gps.valid = 1;
            SetPosition(gps, data, 8, 12, 22);
            gps.course = static_cast<int16_t>(Le16(data + 20) / 100);
        }
        // Unlike the binary form, unit and speed are taken even when the fix is not 'A'.
        gps.speedUnit = data[5];
        gps.speed = ClampedInt16(int64_t{LeI16(data + 6)} * 100);
        payload.SetGps(gps);
    } else if (kind == 2 && record.size() >= kFixedGSensorSize) {
        _tagGSensorInfo sensor{};
        sensor.x = LeI16(data + 4);
        sensor.y = LeI16(data + 6);
        sensor.z = LeI16(data + 8);
        sensor.unit = 100;
        payload.SetGSensor(sensor);
    }
    return payload;
}

CInfoPayload Position(std::span<const uint8_t> record)
{
    const uint8_t* data = record.data();
    _tagGpsInfo gps{};
    // Callers pass only records of 72 bytes or more, so these offsets lie inside the record. A raw
    // 12345678 becomes 12.345678 degrees.
    const int32_t longitude = LeI32(data + 40);
    const int32_t latitude = LeI32(data + 44);
    // A position of exactly 0,0 counts as no fix. Speed keeps its low 14 bits times 10, and course
    // keeps its low 9 bits (0 to 511).
    gps.valid = longitude != 0 || latitude != 0 ? 1 : 0;
    gps.longitude = longitude / 1000000.0;
    gps.latitude = latitude / 1000000.0;
    gps.speed = ClampedInt16(int64_t{Le16(data + 4) & 0x3FFF} * 10);
    gps.speedUnit = GPS_SPEED_KMH;
    gps.course = static_cast<int16_t>(Le16(data + 12) & 0x1FF);
    CInfoPayload payload;
    payload.SetGps(gps);
    return payload;
}

// The offset and flags forms: a reading at `readingAt` when flag 8 is set.
CInfoPayload FlaggedReading(std::span<const uint8_t> record, size_t readingAt)
{
    CInfoPayload payload;
    const uint8_t* data = record.data();
    // When flag 8 is clear or the reading runs past the end, the payload has no GPS block at all.
    if ((Le16(data) & kReadingPresent) == 0 || !Holds(record, readingAt, kGpsReadingSize)) return payload;
    const uint8_t* reading = data + readingAt;
    _tagGpsInfo gps{};
    if (reading[0] == 'A') {
        gps.valid = 1;
        SetPosition(gps, reading, 4, 8, 18);
        // A course of 65535 clamps to 32767.
        gps.course = ClampedInt16(Le16(reading + 16));
    }
    gps.speedUnit = reading[1];
    gps.speed = ClampedInt16(Le16(reading + 2));
    payload.SetGps(gps);
    return payload;
}

} // namespace

CInfoPayload ConvertInfoRecord(std::span<const uint8_t> record, uint32_t formCode)
{
    // The magic is tested before the form code, so a binary record is decoded even under form 21.
    if (record.size() > 8 && LeI32(record.data()) == kBinaryMagic) return Binary(record);
    if (formCode == kNoInformationForm) return {};
    const bool fixedLength = record.size() == kFixedGpsSize || record.size() == kFixedGSensorSize;
    if (formCode == 14 || formCode == 27 || ((formCode == 0 || formCode == 4) && fixedLength))
        return Fixed(record);
    if (formCode == 4 && record.size() >= kPositionSize) return Position(record);
    // Both layouts below need the two 16-bit words at 0 and 2.
    if (record.size() < 4) return {};
    if (Le16(record.data() + 2) == 4) return FlaggedReading(record, 4);
    const uint16_t flags = Le16(record.data());
    const size_t readingAt =
        12 + ((flags & 1) != 0 ? 8 : 0) + ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 12 : 0);
    return FlaggedReading(record, readingAt);
}
