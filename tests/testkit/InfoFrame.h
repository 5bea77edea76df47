#pragma once

// Builders for the payload of an information frame (frame type 3 of the
// plug-in contract): a 4-byte head (uint16 flags, uint16 total length) and the
// present blocks in the order GPS, G-sensor, status, each at its full size.
// All values little-endian.

#include "ByteWriter.h"

#include <array>
#include <cstdint>
#include <optional>

namespace testkit {

constexpr size_t kInfoHeadSize = 4;
constexpr size_t kGpsBlockSize = 44;
constexpr size_t kGSensorBlockSize = 24;
constexpr size_t kStatusBlockSize = 28;

constexpr uint16_t kInfoHasGps = 1;
constexpr uint16_t kInfoHasGSensor = 2;
constexpr uint16_t kInfoHasStatus = 4;

enum class SpeedUnit : int32_t
{
    Kmh = 1,
    Mph = 2,
    Knots = 3
};

struct GpsSample
{
    bool valid = true; // the receiver had a fix
    SpeedUnit speedUnit = SpeedUnit::Kmh;
    int16_t course = 0;          // whole degrees
    int16_t speedHundredths = 0; // hundredths of the unit
    double longitude = 0;        // degrees, negative west
    double latitude = 0;         // degrees, negative south
};

struct GSensorSample
{
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    int16_t unit = 1; // readers show the block only when non-zero
};

struct StatusSample
{
    uint8_t acc = 0; // ignition state, byte 0
    uint8_t io = 0;  // alarm-input bits, byte 7
    // The block's other bytes as a format writes them; bytes 0 and 7 are
    // taken from acc and io.
    std::array<uint8_t, kStatusBlockSize> other{};
};

struct InfoFrameContent
{
    std::optional<GpsSample> gps;
    std::optional<GSensorSample> gsensor;
    std::optional<StatusSample> status;
    // Some recorders leave the head's length 0; the frame's own length then
    // gives the payload size.
    bool zeroLength = false;
};

// The payload bytes: 4 + 44 (GPS) + 24 (G-sensor) + 28 (status) for the
// blocks present.
Bytes BuildInfoFrame(const InfoFrameContent& content);

} // namespace testkit
