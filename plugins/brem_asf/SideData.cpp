/*
 * Converts one partner side-data payload. The flags word fixes the head's length and which blocks
 * follow. Each present block is converted to the contract's type and written out through
 * CInfoPayload.
 */
#include "SideData.h"

#include "InfoPayload.h"
#include "LittleEndian.h"
#include "PartnerGps.h"

#include <cstring>

namespace {

constexpr uint16_t kHasGSensor = 1;
constexpr uint16_t kLongerHead = 2;
constexpr uint16_t kHasStatus = 4;
constexpr uint16_t kHasGps = 8;
constexpr size_t kShortHead = 12;
constexpr size_t kSensorHead = 20;
constexpr size_t kExtraHead = 4;
constexpr size_t kStatusSize = 12;
constexpr size_t kGpsSize = 20;

_tagGpsInfo GpsOf(const uint8_t* block)
{
    PartnerGpsReading reading = ReadPartnerGps(block);
    // This family stores the course in hundredths of a degree.
    reading.course = static_cast<int16_t>(Le16(block + 16) / 100);
    return ToGpsInfo(reading);
}

_tagStatusInfo StatusOf(const uint8_t* block)
{
    uint8_t bytes[sizeof(_tagStatusInfo)] = {};
    std::memcpy(bytes, block, 8);
    // Byte 8 is widened as signed, so 0xFF becomes -1. Byte 9 is skipped, and the value at offset
    // 10 is little-endian.
    const int16_t signedByte = static_cast<int8_t>(block[8]);
    const int16_t value = LeI16(block + 10);
    std::memcpy(bytes + 8, &signedByte, 2);
    std::memcpy(bytes + 10, &value, 2);
    _tagStatusInfo status{};
    std::memcpy(&status, bytes, sizeof status);
    return status;
}

} // namespace

uint32_t ConvertSideData(const uint8_t* data, size_t length, uint8_t* out)
{
    if (data == nullptr || length < 2) return 0;
    const uint16_t flags = Le16(data);
    // With all four flag bits set, the head is 20 + 4 = 24 bytes, status starts at 24, GPS at 36,
    // and 56 bytes are needed.
    const size_t head = ((flags & kHasGSensor) != 0 ? kSensorHead : kShortHead) + ((flags & kLongerHead) != 0 ? kExtraHead : 0);
    const size_t statusAt = head;
    const size_t gpsAt = head + ((flags & kHasStatus) != 0 ? kStatusSize : 0);
    const size_t needed = gpsAt + ((flags & kHasGps) != 0 ? kGpsSize : 0);
    // The length is checked before any block is read. Even with flags 0, at least 12 bytes are
    // needed.
    if (length < needed) return 0;

    CInfoPayload payload;
    if ((flags & kHasGps) != 0) payload.SetGps(GpsOf(data + gpsAt));
    // The G-sensor values are always read at offset 12, whatever bit 1 adds to the head.
    if ((flags & kHasGSensor) != 0) payload.SetGSensor(ReadPartnerGSensor(data + 12));
    if ((flags & kHasStatus) != 0) payload.SetStatus(StatusOf(data + statusAt));
    return payload.Write(out, true);
}
