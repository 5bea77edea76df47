#pragma once

// The GPS reading of the partner recorders' side data, as both their
// container readers and the frame library's plug-in find it.

#include "AVFileContract.h"

#include <cstdint>

struct PartnerGpsReading
{
    uint8_t fix = 0;       // 'A' with a fix
    int8_t speedUnit = 0;  // as the contract's speedUnit
    int16_t speed = 0;     // hundredths of the unit
    uint8_t latitudeDegrees = 0;
    uint8_t latitudeMinutes = 0;
    int32_t latitudeRest = 0; // ten-millionths of an arc second
    uint8_t longitudeDegrees = 0;
    uint8_t longitudeMinutes = 0;
    int32_t longitudeRest = 0;
    int16_t course = 0;      // whole degrees
    uint8_t northSouth = 0;  // 'N' or 'S'
    uint8_t eastWest = 0;    // 'E' or 'W'
};

// The 20-byte GPS block of the partner recorders' side data: the fix
// letter, the speed unit (signed), int16 speed, latitude degrees and
// minutes, longitude degrees and minutes, int32 latitude and longitude
// rests, int16 course, the hemisphere letters. The course is taken as whole
// degrees.
PartnerGpsReading ReadPartnerGps(const uint8_t* block);

// The four little-endian int16 G-sensor values x, y, z and unit.
_tagGSensorInfo ReadPartnerGSensor(const uint8_t* values);

// The contract's GPS block: speed and unit always; with a fix the position
// (south of 'N' and west of 'E' negative) and the course, else zeros.
_tagGpsInfo ToGpsInfo(const PartnerGpsReading& reading);
