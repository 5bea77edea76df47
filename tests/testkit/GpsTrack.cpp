/*
 * Dead-reckons a track in one-second steps from a start position, heading, speed and steady turn
 * rate. Each position is recorded before the step away from it.
 */
#include "GpsTrack.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace testkit {

std::vector<GpsSample> MakeGpsTrack(const TrackStart& start, int seconds)
{
    // The 300 km/h ceiling keeps speed in hundredths within int16_t: 300 km/h is 30000.
    if (seconds < 0 || start.speedKmh < 0 || start.speedKmh > 300) throw std::invalid_argument("bad track");
    constexpr double kEarthRadius = 6371000.0; // metres
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double metresPerSecond = start.speedKmh / 3.6;

    std::vector<GpsSample> track;
    track.reserve(static_cast<size_t>(seconds));
    double latitude = start.latitude;
    double longitude = start.longitude;
    double heading = start.headingDegrees;
    for (int i = 0; i < seconds; ++i) {
        // Wraps any heading into [0, 360): -10 becomes 350. The % 360 below then turns a rounded
        // 359.6 into 0 rather than 360.
        const double course = std::fmod(std::fmod(heading, 360.0) + 360.0, 360.0);
        GpsSample sample;
        sample.course = static_cast<int16_t>(std::lround(course) % 360);
        sample.speedHundredths = static_cast<int16_t>(std::lround(start.speedKmh * 100));
        sample.latitude = latitude;
        sample.longitude = longitude;
        track.push_back(sample);

        // One second along the heading; at a few metres a step the flat-earth
        // approximation is far below what a receiver could tell.
        const double north = metresPerSecond * std::cos(heading * kRadians);
        const double east = metresPerSecond * std::sin(heading * kRadians);
        // Degrees of longitude per metre grow as 1/cos(latitude): at 60° a metre east moves twice
        // as many degrees as at the equator.
        longitude += east / (kEarthRadius * std::cos(latitude * kRadians)) / kRadians;
        latitude += north / kEarthRadius / kRadians;
        heading += start.turnDegreesPerSecond;
    }
    return track;
}

} // namespace testkit
