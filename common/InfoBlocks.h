#pragma once

// The GPS and G-sensor blocks of an information frame (the payload of a
// frame of type 3: a 4-byte head whose flags name the blocks present, then
// the GPS block of 44 bytes, the G-sensor block of 24 bytes and the status
// block of 28 bytes, each only when flagged, in that order), read from its
// little-endian bytes.

#include <cstddef>
#include <cstdint>

struct GpsBlock
{
    int32_t valid;     // non-zero: a fix
    int32_t speedUnit; // 2 mph, 3 knots, anything else km/h
    uint16_t course;   // degrees
    uint16_t speed;    // hundredths of the unit
    double longitude;  // degrees, negative west
    double latitude;   // degrees, negative south
};

struct GSensorBlock
{
    int16_t x;
    int16_t y;
    int16_t z;
    int16_t scale;
};

struct InfoBlocks
{
    bool hasGps = false;
    bool hasGSensor = false;
    GpsBlock gps{};
    GSensorBlock gsensor{};
};

// Reads the blocks the frame's flags announce. False for a malformed frame:
// shorter than its 4-byte head, or a flagged block (GPS 44, G-sensor 24,
// status 28 bytes, in that order) that does not fit in `length`.
bool ReadInfoBlocks(const uint8_t* data, size_t length, InfoBlocks& out);
