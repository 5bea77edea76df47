/*
 * Checks generated tracks against a haversine distance on the same earth radius, so each step must
 * measure speed/3.6 metres within a centimetre.
 */
#include "GpsTrack.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace testkit;

namespace {

double DistanceMetres(const GpsSample& a, const GpsSample& b)
{
    constexpr double r = std::numbers::pi / 180;
    const double dLat = (b.latitude - a.latitude) * r;
    const double dLon = (b.longitude - a.longitude) * r;
    const double h = std::pow(std::sin(dLat / 2), 2) +
                     std::cos(a.latitude * r) * std::cos(b.latitude * r) * std::pow(std::sin(dLon / 2), 2);
    return 2 * 6371000 * std::asin(std::sqrt(h));
}

} // namespace

TEST(GpsTrack, OneSamplePerSecondAlongTheHeading)
{
    struct Case
    {
        TrackStart start;
        std::vector<int> courses;
    };
    // 36 km/h is 10 m/s and 72 km/h is 20 m/s. The second case turns 5° a second from 350 and
    // wraps through 0. The third stands still, so every step measures 0 m.
    const Case cases[] = {
        {{59.33, 18.06, 90, 36, 0}, {90, 90, 90, 90}},
        {{-33.87, 151.21, 350, 72, 5}, {350, 355, 0, 5}},
        {{10, -70, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's heading.
        SCOPED_TRACE(c.start.headingDegrees);
        const std::vector<GpsSample> track = MakeGpsTrack(c.start, 4);
        ASSERT_EQ(track.size(), 4u);
        EXPECT_EQ(track[0].latitude, c.start.latitude);
        EXPECT_EQ(track[0].longitude, c.start.longitude);
        for (size_t i = 0; i < track.size(); ++i) {
            EXPECT_TRUE(track[i].valid);
            EXPECT_EQ(track[i].course, c.courses[i]);
            EXPECT_EQ(track[i].speedHundredths, std::lround(c.start.speedKmh * 100));
            if (i > 0) {
                EXPECT_NEAR(DistanceMetres(track[i - 1], track[i]), c.start.speedKmh / 3.6, 0.01);
            }
        }
    }
    // Eastward in the northern hemisphere: longitude grows, latitude stays.
    const std::vector<GpsSample> east = MakeGpsTrack({59.33, 18.06, 90, 36, 0}, 2);
    EXPECT_GT(east[1].longitude, east[0].longitude);
    // NEAR rather than EQ: cos of 90° in floating point is tiny but not zero, so latitude shifts
    // by a hair.
    EXPECT_NEAR(east[1].latitude, east[0].latitude, 1e-9);
}
