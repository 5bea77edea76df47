/*
 * Serialises the optional GPS, G-sensor and status blocks behind a head of flags and length, and
 * turns degree-minute readings into decimal degrees.
 */
#include "InfoPayload.h"

#include <cmath>
#include <cstring>

// Blocks are written first, past the head's room, because flags and length are known only
// afterwards; both head fields are little-endian.
uint32_t CInfoPayload::Write(uint8_t* out, bool withLength) const
{
    uint16_t flags = 0;
    size_t used = sizeof(_tagInfoFrame);
    if (m_gps) {
        std::memcpy(out + used, &*m_gps, sizeof(_tagGpsInfo));
        used += sizeof(_tagGpsInfo);
        flags |= INFO_FLAG_GPS;
    }
    if (m_sensor) {
        std::memcpy(out + used, &*m_sensor, sizeof(_tagGSensorInfo));
        used += sizeof(_tagGSensorInfo);
        flags |= INFO_FLAG_GSENSOR;
    }
    if (m_status) {
        std::memcpy(out + used, &*m_status, sizeof(_tagStatusInfo));
        used += sizeof(_tagStatusInfo);
        flags |= INFO_FLAG_STATUS;
    }
    const uint16_t length = withLength ? static_cast<uint16_t>(used) : 0;
    const uint8_t head[4] = {static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8),
                             static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    std::memcpy(out, head, sizeof head);
    return static_cast<uint32_t>(used);
}

double MinuteReadingDegrees(uint8_t degrees, uint8_t minutes, int32_t remainder)
{
    // Thirty minutes with remainder 0 give 5000000 ten-millionths, adding 0.5 degrees.
    return degrees + std::trunc(minutes * 10000000.0 / 60 + remainder / 3600.0) * 0.0000001;
}
