// The G-sensor curve: the merge rule, day buckets, the current-value
// markers, its scales, and how a series is held to the edges of the range.

#include "CurveTestSupport.h"
#include "WndSensor.h"

#include <gtest/gtest.h>

namespace {

using curvetest::CreateAt;
using curvetest::RowsOf;
using P = CWndSensor::SeriesPoint;

constexpr int64_t kBegin = 7'000'000;
constexpr int64_t kSecond = 1'000'000;
constexpr COLORREF kX = RGB(0x14, 0x14, 0xE6);

_tagRecFileInfo FileInfo(int hour, int durationSeconds)
{
    return curvetest::Recording(2024, 7, 9, hour, 0, durationSeconds, kBegin);
}

TEST(SensorMerge, DropsRepeatsAndStretchesFlatRuns)
{
    struct Case
    {
        std::vector<P> added;
        std::vector<P> kept;
    };
    const Case cases[] = {
        {{{1, 100}, {1, 300}}, {{1, 100}}},                          // the same second again
        {{{2, 100}, {1, 300}}, {{2, 100}}},                          // an earlier second
        {{{1, 100}, {2, 101}, {3, 100}}, {{1, 100}, {3, 101}}},      // a flat run keeps its ends
        {{{1, 100}, {2, 150}, {3, 151}}, {{1, 100}, {2, 150}, {3, 151}}}, // the second-last differs
        {{{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 500}}, {{1, 0}, {4, 1}, {5, 500}}},
    };
    for (const Case& c : cases) {
        std::vector<P> series;
        for (const P& p : c.added) CWndSensor::MergePoint(series, p.second, p.value);
        EXPECT_EQ(series, c.kept) << c.added.size();
    }
}

TEST(SensorMerge, AFlatRunDoesNotGrowAcrossTheStartOfALine)
{
    std::vector<P> series;
    for (int s = 1; s <= 3; ++s)
        CWndSensor::MergePoint(series, s, 100);
    EXPECT_TRUE(CWndSensor::MergePoint(series, 10, 100, true));
    CWndSensor::MergePoint(series, 11, 100);
    CWndSensor::MergePoint(series, 12, 101);
    EXPECT_EQ(series, (std::vector<P>{{1, 100}, {3, 100}, {10, 100, true}, {12, 100}}));
    EXPECT_FALSE(CWndSensor::MergePoint(series, 12, 0, true)) << "a second it holds";
}

TEST(SensorScale, LabelsAndRowsOfBothScales)
{
    EXPECT_EQ(CWndSensor::GridLabels(-1, 1), (std::vector<QString>{"+1G", "0G", "-1G"}));
    EXPECT_EQ(CWndSensor::GridLabels(-2, 2), (std::vector<QString>{"+2G", "+1G", "0G", "-1G", "-2G"}));
}

class SensorCurveTest : public curvetest::CurveTest
{
};

TEST_F(SensorCurveTest, ValuesMapToRowsOnTheChosenScale)
{
    struct Case
    {
        const char* special;
        int32_t value;
        int row;
    };
    // A body from 0 to 200: the middle at 100.
    for (const Case c : {Case{"0", 0, 100}, Case{"0", 2048, 0}, Case{"0", -1024, 150}, Case{"1", 1024, 0},
                         Case{"1", -512, 150}}) {
        SetPlayerValue("VIDEO", "ShowSpecialSensor", c.special);
        const CWndSensor sensor;
        EXPECT_EQ(sensor.ValueToY(c.value, 0, 200), c.row) << c.special << " " << c.value;
    }
}

TEST_F(SensorCurveTest, SamplesFillDayBucketsAndMoveTheMarkers)
{
    CWndSensor sensor;
    const _tagRecFileInfo info = FileInfo(23, 7200); // 23:00 .. 01:00
    sensor.SetFileInfo(&info);
    sensor.AddSample(kBegin, 10, 20, 30);
    EXPECT_EQ(sensor.GetMarker(0).second, -1); // a bucket's first sample shows no marker
    sensor.AddSample(kBegin + kSecond, 11, 21, 31);
    EXPECT_EQ(sensor.GetMarker(1), (P{82801, 21}));
    sensor.AddSample(kBegin + kSecond + 500'000, 99, 99, 99); // the same second: dropped
    sensor.AddSample(kBegin + 3601 * kSecond, 40, 50, 60);   // 00:00:01 of the next day
    ASSERT_EQ(sensor.GetBuckets().size(), 2u);
    EXPECT_EQ(sensor.GetBuckets()[0].key, 0);
    EXPECT_EQ(sensor.GetBuckets()[0].axes[0], (std::vector<P>{{82800, 10}, {82801, 11}}));
    EXPECT_EQ(sensor.GetBuckets()[1].key, 86400);
    EXPECT_EQ(sensor.GetBuckets()[1].axes[2], (std::vector<P>{{1, 60}}));
    EXPECT_EQ(sensor.GetMarker(2).second, -1);
    // The view shows the whole day, both buckets on the one axis.
    EXPECT_EQ(sensor.GetTimeScale().GetEnd() - sensor.GetTimeScale().GetBegin(), 86400);

    sensor.SetDate(2024, 7, 9); // the same date: kept
    EXPECT_EQ(sensor.GetBuckets().size(), 2u);
    sensor.SetDate(2024, 7, 10);
    EXPECT_TRUE(sensor.GetBuckets().empty());
}

TEST_F(SensorCurveTest, SeriesAreHeldToTheEdgesOfTheRange)
{
    CWndSensor sensor;
    CreateAt(sensor, 900, 300);
    const _tagRecFileInfo info = FileInfo(10, 3600);
    sensor.SetFileInfo(&info);
    // X at +0.5 g until 10:30, then -0.5 g, sampled every second.
    for (int s = 0; s < 3600; ++s) sensor.AddSample(kBegin + s * kSecond, s < 1800 ? 512 : -512, 0, 0);
    const mfcx::Rect body = sensor.GetLayout().body;
    const int high = sensor.ValueToY(512, body.top, body.bottom);
    const int low = sensor.ValueToY(-512, body.top, body.bottom);

    QImage image = curvetest::Render(sensor);
    curvetest::SaveRender(image, "sensor");
    const auto hasX = [&](int column, int row) {
        const std::vector<int> rows = RowsOf(image, column, row - 2, row + 3, kX);
        return !rows.empty();
    };
    EXPECT_TRUE(hasX(body.left + body.Width() / 4, high));
    EXPECT_TRUE(hasX(body.left + body.Width() * 3 / 4, low));

    // A flat run keeps only its ends, so 10:33:20 .. 10:38:20 holds no
    // point: the value before it is held across the whole body.
    sensor.SetVisibleRange(38000, 38300);
    image = curvetest::Render(sensor);
    EXPECT_TRUE(hasX(body.left + 5, low));
    EXPECT_TRUE(hasX(body.right - 5, low));
    // Zoomed to 10:25 .. 10:30: the values right of the range come in from
    // the right edge.
    sensor.SetVisibleRange(37500, 37800);
    image = curvetest::Render(sensor);
    EXPECT_TRUE(hasX(body.left + 5, high));
}

// After a seek the samples either side are not joined: the time between
// stays empty, whether the view holds both sides or lies inside the gap.
TEST_F(SensorCurveTest, ASeekLeavesTheTimeNotPlayedEmpty)
{
    CWndSensor sensor;
    CreateAt(sensor, 900, 300);
    const _tagRecFileInfo info = FileInfo(10, 3600);
    sensor.SetFileInfo(&info);
    for (int s = 0; s < 60; ++s)
        sensor.AddSample(kBegin + s * kSecond, 512, 0, 0);
    sensor.BreakLine();
    for (int s = 240; s < 300; ++s)
        sensor.AddSample(kBegin + s * kSecond, 512, 0, 0);
    const mfcx::Rect body = sensor.GetLayout().body;
    const int high = sensor.ValueToY(512, body.top, body.bottom);
    const auto hasX = [&](const QImage& image, int second) {
        const int column = body.left + (second - 36000) * body.Width() / 300;
        return !RowsOf(image, column, high - 2, high + 3, kX).empty();
    };
    sensor.SetVisibleRange(36000, 36300);
    const QImage image = curvetest::Render(sensor);
    EXPECT_TRUE(hasX(image, 36030));
    EXPECT_TRUE(hasX(image, 36270));
    EXPECT_FALSE(hasX(image, 36150)) << "the time not played";
    sensor.SetVisibleRange(36100, 36400);
    EXPECT_FALSE(RowsOf(curvetest::Render(sensor), body.left + 5, high - 2, high + 3, kX).size() > 0)
        << "a view starting in the gap is not held from its left edge";
}

} // namespace
