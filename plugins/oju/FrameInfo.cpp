#include "FrameInfo.h"

#include "InfoPayload.h"
#include "LittleEndian.h"
#include "PartnerGps.h"

#include <cstring>

namespace {

constexpr uint16_t kHasGSensor = 1;
constexpr uint16_t kHasStatus = 4;
constexpr uint16_t kHasGps = 8;

} // namespace

uint32_t ConvertFrameInfo(const uint8_t* data, size_t length, uint8_t* out)
{
    if (data == nullptr || length < kFrameInfoSize) return 0;
    const uint16_t flags = Le16(data);
    CInfoPayload payload;
    if ((flags & kHasGps) != 0) {
        PartnerGpsReading reading;
        reading.fix = data[36];
        reading.speedUnit = static_cast<int8_t>(data[37]);
        reading.speed = LeI16(data + 38);
        reading.latitudeDegrees = data[40];
        reading.latitudeMinutes = data[41];
        reading.longitudeDegrees = data[42];
        reading.longitudeMinutes = data[43];
        reading.latitudeRest = LeI32(data + 44);
        reading.longitudeRest = LeI32(data + 48);
        reading.course = LeI16(data + 52);
        reading.northSouth = data[54];
        reading.eastWest = data[55];
        payload.SetGps(ToGpsInfo(reading));
    }
    if ((flags & kHasGSensor) != 0) {
        _tagGSensorInfo sensor{};
        sensor.x = LeI16(data + 12);
        sensor.y = LeI16(data + 14);
        sensor.z = LeI16(data + 16);
        sensor.unit = LeI16(data + 18);
        payload.SetGSensor(sensor);
    }
    if ((flags & kHasStatus) != 0) {
        uint8_t bytes[sizeof(_tagStatusInfo)] = {};
        std::memcpy(bytes, data + 24, 8);
        std::memcpy(bytes + 8, data + 32, 4);
        _tagStatusInfo status{};
        std::memcpy(&status, bytes, sizeof status);
        payload.SetStatus(status);
    }
    return payload.Write(out, true);
}
