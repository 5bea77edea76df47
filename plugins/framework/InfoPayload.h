#pragma once

// The information payload that readers deliver as a frame of type 3: the
// _tagInfoFrame head, then the GPS, G-sensor and status blocks present, in
// that order, each at its full size.

#include "AVFileContract.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class CInfoPayload
{
public:
    // The largest payload, with every block.
    static constexpr size_t kMaxSize =
        sizeof(_tagInfoFrame) + sizeof(_tagGpsInfo) + sizeof(_tagGSensorInfo) + sizeof(_tagStatusInfo);

    void SetGps(const _tagGpsInfo& gps) { m_gps = gps; }
    void SetGSensor(const _tagGSensorInfo& sensor) { m_sensor = sensor; }
    void SetStatus(const _tagStatusInfo& status) { m_status = status; }
    bool HasBlocks() const { return m_gps.has_value() || m_sensor.has_value() || m_status.has_value(); }

    // Writes the payload to `out` (room for kMaxSize bytes) and answers its
    // length. The head's length field holds that length with `withLength`,
    // else 0, as some formats' readers leave it.
    uint32_t Write(uint8_t* out, bool withLength) const;

private:
    std::optional<_tagGpsInfo> m_gps;
    std::optional<_tagGSensorInfo> m_sensor;
    std::optional<_tagStatusInfo> m_status;
};

// Degrees of a recorder's position reading: whole degrees, whole minutes and
// the rest in ten-millionths of an arc second, kept to seven decimals.
double MinuteReadingDegrees(uint8_t degrees, uint8_t minutes, int32_t remainder);
