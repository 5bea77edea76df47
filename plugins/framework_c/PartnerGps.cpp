#include "PartnerGps.h"

#include "InfoPayload.h"

_tagGpsInfo ToGpsInfo(const PartnerGpsReading& reading)
{
    _tagGpsInfo gps{};
    if (reading.fix == 'A') {
        gps.valid = 1;
        gps.latitude = MinuteReadingDegrees(reading.latitudeDegrees, reading.latitudeMinutes, reading.latitudeRest);
        gps.longitude =
            MinuteReadingDegrees(reading.longitudeDegrees, reading.longitudeMinutes, reading.longitudeRest);
        if (reading.northSouth != 'N') gps.latitude = -gps.latitude;
        if (reading.eastWest != 'E') gps.longitude = -gps.longitude;
        gps.course = reading.course;
    }
    gps.speedUnit = reading.speedUnit;
    gps.speed = reading.speed;
    return gps;
}
