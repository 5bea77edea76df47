/*
 * Decodes the partner recorders' little-endian 20-byte GPS block and G-sensor values, and turns a
 * GPS reading into the contract's GPS info.
 */
#include "PartnerGps.h"

#include "InfoPayload.h"
#include "LittleEndian.h"

PartnerGpsReading ReadPartnerGps(const uint8_t* block)
{
    PartnerGpsReading reading;
    // Offsets follow the block layout: speed at 2, degrees and minutes at 4 to 7, rests at 8 and
    // 12, course at 16, hemispheres at 18 and 19.
    reading.fix = block[0];
    reading.speedUnit = static_cast<int8_t>(block[1]);
    reading.speed = LeI16(block + 2);
    reading.latitudeDegrees = block[4];
    reading.latitudeMinutes = block[5];
    reading.longitudeDegrees = block[6];
    reading.longitudeMinutes = block[7];
    reading.latitudeRest = LeI32(block + 8);
    reading.longitudeRest = LeI32(block + 12);
    reading.course = LeI16(block + 16);
    reading.northSouth = block[18];
    reading.eastWest = block[19];
    return reading;
}

_tagGSensorInfo ReadPartnerGSensor(const uint8_t* values)
{
    _tagGSensorInfo sensor{};
    sensor.x = LeI16(values);
    sensor.y = LeI16(values + 2);
    sensor.z = LeI16(values + 4);
    sensor.unit = LeI16(values + 6);
    return sensor;
}

_tagGpsInfo ToGpsInfo(const PartnerGpsReading& reading)
{
    _tagGpsInfo gps{};
    // Without fix letter 'A' the position and course stay zero.
    if (reading.fix == 'A') {
        gps.valid = 1;
        gps.latitude = MinuteReadingDegrees(reading.latitudeDegrees, reading.latitudeMinutes, reading.latitudeRest);
        gps.longitude =
            MinuteReadingDegrees(reading.longitudeDegrees, reading.longitudeMinutes, reading.longitudeRest);
        // Any letter other than 'N' or 'E', including 0, gives a negative value.
        if (reading.northSouth != 'N') gps.latitude = -gps.latitude;
        if (reading.eastWest != 'E') gps.longitude = -gps.longitude;
        gps.course = reading.course;
    }
    // Speed and unit are copied even without a fix.
    gps.speedUnit = reading.speedUnit;
    gps.speed = reading.speed;
    return gps;
}
