#pragma once

// A vehicle moving at a constant speed, for demo recordings and tests that
// need a plausible GPS track.

#include "InfoFrame.h"

#include <vector>

namespace testkit {

struct TrackStart
{
    double latitude = 48.8566;       // degrees
    double longitude = 2.3522;       // degrees
    double headingDegrees = 90;      // 0 north, 90 east
    double speedKmh = 50;            // 0 to 300
    double turnDegreesPerSecond = 0; // positive turns clockwise
};

// `seconds` samples, one per second: sample i is the position after i
// seconds, with a fix, in km/h, the course the heading at that moment.
std::vector<GpsSample> MakeGpsTrack(const TrackStart& start, int seconds);

} // namespace testkit
