// The speed curve fed as the frame information feeds it: where points lie,
// how the y range grows, the unit, a recording across midnight, and the
// points a move of the play position drops.

#include "CurveTestSupport.h"
#include "WndSpeedCurve.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using curvetest::CreateAt;
using curvetest::RowsOf;

constexpr int64_t kBegin = 5'000'000'000; // the recording's begin pts
constexpr int64_t kSecond = 1'000'000;

_tagRecFileInfo FileInfo(int hour, int minute, int durationSeconds)
{
    return curvetest::Recording(2024, 3, 31, hour, minute, durationSeconds, kBegin);
}

class SpeedCurveTest : public curvetest::CurveTest
{
};

TEST_F(SpeedCurveTest, HighSpeedsWidenTheRangeWhichNeverNarrows)
{
    struct Case
    {
        bool special;
        std::vector<uint32_t> speeds;
        double top;
    };
    const Case cases[] = {
        {false, {100}, 150},
        {false, {160}, 200},
        {false, {160, 210}, 250},
        {false, {160, 210, 170}, 250}, // the 210 stays inside the range
        {true, {100}, 120},
    };
    SetPlayerValue("VIDEO", "SPEEDUNIT", "1"); // the ranges of km/h
    for (const Case& c : cases) {
        SetPlayerValue("VIDEO", "ShowSpecialSpeed", c.special ? "1" : "0");
        CWndSpeedCurve curve;
        int64_t pts = kBegin;
        for (uint32_t speed : c.speeds) curve.AddSpeed(pts += kSecond, speed);
        EXPECT_EQ(curve.GetSeries().GetYMax(), c.top) << c.speeds.back();
        // The labels follow the range.
        const int divisions = curve.GetSeries().GetYDivisions();
        EXPECT_EQ(curve.GetSeries().GetYLabel(1), QString::number(static_cast<int>(c.top) / divisions));
        curve.ClearCurve();
        EXPECT_EQ(curve.GetSeries().GetYMax(), c.special ? 80 : 150);
    }
}

TEST_F(SpeedCurveTest, APointLiesAtItsTimeAndSpeed)
{
    SetPlayerValue("VIDEO", "SPEEDUNIT", "1"); // drawn in km/h first
    CWndSpeedCurve curve;
    CreateAt(curve, 900, 240);
    const _tagRecFileInfo info = FileInfo(10, 0, 3600);
    curve.ClearCurve();
    curve.SetFileInfo(&info);
    curve.UpdateAxisText();
    EXPECT_EQ(curve.GetTimeScale().GetBegin(), 36000);
    EXPECT_EQ(curve.GetTimeScale().GetEnd(), 39600);
    for (int s = 0; s <= 3600; s += 10) curve.AddSpeed(kBegin + s * kSecond, s < 1800 ? 60 : 120);

    const mfcx::Rect body = curve.GetLayout().body;
    const QImage image = curvetest::Render(curve);
    curvetest::SaveRender(image, "speed");
    const auto columnOf = [&](int second) { return body.left + (second - 36000) * body.Width() / 3600; };
    const auto rowOf = [&](int speed) { return static_cast<int>(body.bottom - speed * body.Height() / 150.0); };
    for (const auto& [second, speed] : {std::pair{36900, 60}, std::pair{38700, 120}}) {
        const std::vector<int> rows = RowsOf(image, columnOf(second), body.top, body.bottom, RGB(255, 0, 0));
        ASSERT_FALSE(rows.empty()) << second;
        EXPECT_NEAR(rows.front(), rowOf(speed), 2) << second;
    }
    EXPECT_EQ(curve.GetCursorText().left(10), "2024-03-31");

    // In miles per hour the line lies lower; the points stay in km/h.
    curve.SetSpeedUnit(2);
    EXPECT_EQ(curve.GetSeries().GetUnitText(), "mph");
    const QImage mph = curvetest::Render(curve);
    const std::vector<int> rows = RowsOf(mph, columnOf(38700), body.top, body.bottom, RGB(255, 0, 0));
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), rowOf(static_cast<int>(120 / 1.609)), 2);
    curve.SetSpeedUnit(3);
    EXPECT_EQ(curve.GetSeries().GetUnitText(), "kn");
    curve.SetSpeedUnit(1);
    EXPECT_EQ(curve.GetSeries().GetUnitText(), "km/h");
}

// Each value label stands centred on its grid line, so that a line reads as
// the value beside it (the labels stood above their lines: a line at 37 mph
// ran beside "30"), in each unit, in a low panel and a tall one.
TEST_F(SpeedCurveTest, EachValueLabelIsCentredOnItsLine)
{
    for (const char* unit : {"1", "2"}) {
        for (const int height : {150, 300}) {
            SCOPED_TRACE(std::string(unit) + " " + std::to_string(height));
            SetPlayerValue("VIDEO", "SPEEDUNIT", unit);
            CWndSpeedCurve curve;
            CreateAt(curve, 600, height);
            curve.SetCursorSecond(43200); // the marker away from the labels
            const mfcx::Rect body = curve.GetLayout().body;
            const QImage image = curvetest::Render(curve);
            curvetest::SaveRender(image, std::string("speed-labels-") + unit + "-" + std::to_string(height));
            // The rows of the labels' ink, in runs, from the bottom up.
            std::vector<std::pair<int, int>> runs;
            for (int y = body.bottom + 10; y >= body.top - 10; --y) {
                const bool ink = curvetest::HasColour(image, mfcx::Rect(body.left - 42, y, body.left - 2, y + 1),
                                                      RGB(0, 0, 0), 90);
                if (!ink) continue;
                if (!runs.empty() && runs.back().first == y + 1) {
                    runs.back().first = y;
                } else {
                    runs.emplace_back(y, y);
                }
            }
            const CDrawCurve& series = curve.GetSeries();
            const int divisions = series.GetYDivisions();
            const double rowHeight = static_cast<double>(body.Height()) / divisions;
            // The unit stands above the top label; in the low panel (the
            // curve panel of an 800x600 window) it takes that label's place.
            const int labelled = height < 200 ? divisions - 1 : divisions;
            ASSERT_GE(runs.size(), static_cast<size_t>(labelled)) << "a label per line";
            for (int i = 0; i < labelled; ++i) {
                const int line = static_cast<int>(body.bottom - i * rowHeight);
                const auto [top, bottom] = runs[static_cast<size_t>(i)];
                EXPECT_NEAR((top + bottom) / 2.0, line, 2.0) << series.GetYLabel(i).toStdString();
            }
        }
    }
}

// A group of ten seconds fills the axis, which tells its seconds, rather
// than a sliver of five minutes.
TEST_F(SpeedCurveTest, AShortGroupFillsTheAxis)
{
    CWndSpeedCurve curve;
    CreateAt(curve, 900, 240);
    const _tagRecFileInfo info = FileInfo(10, 0, 10);
    curve.SetFileInfo(&info);
    curve.UpdateAxisText();
    EXPECT_EQ(curve.GetTimeScale().GetBegin(), 36000);
    EXPECT_EQ(curve.GetTimeScale().GetEnd(), 36010);
    EXPECT_EQ(curve.GetTimeScale().GetLevelLabel(), "10S");
    for (int s = 0; s <= 10; ++s) curve.AddSpeed(kBegin + s * kSecond, 60);
    const mfcx::Rect body = curve.GetLayout().body;
    const QImage image = curvetest::Render(curve);
    curvetest::SaveRender(image, "speed-short");
    for (const int second : {1, 5, 9}) {
        const int column = body.left + second * body.Width() / 10;
        EXPECT_FALSE(RowsOf(image, column, body.top, body.bottom, RGB(255, 0, 0)).empty()) << second;
    }
}

TEST_F(SpeedCurveTest, ARecordingAcrossMidnightShowsTheDayItEnds)
{
    CWndSpeedCurve curve;
    CreateAt(curve, 900, 240);
    const _tagRecFileInfo info = FileInfo(23, 30, 7200);
    curve.SetFileInfo(&info);
    EXPECT_EQ(curve.GetTimeScale().GetBegin(), 0);
    EXPECT_EQ(curve.GetTimeScale().GetEnd(), 86400);
    curve.AddSpeed(kBegin + 60 * kSecond, 50);   // 23:31, before the axis
    curve.AddSpeed(kBegin + 5400 * kSecond, 70); // 01:00
    const std::vector<CDrawCurve::Point> points = curve.GetSeries().GetPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 84660 - 86400);
    EXPECT_EQ(points[1].x, 3600);
    // The cursor text names the day shown, the day after the start.
    const mfcx::Rect plot = curve.GetLayout().plot;
    const int x = static_cast<int>(plot.left + 3600.0 / 86400 * (plot.Width() - 1)) + 1;
    testsupport::SendMouse(curve, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(x, 100), Qt::LeftButton);
    testsupport::SendMouse(curve, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(x, 100));
    EXPECT_EQ(curve.GetCursorText().left(13), "2024-04-01 01");
}

TEST_F(SpeedCurveTest, SeekGraphsOffLeavesTheViewAlone)
{
    SetMapTypeValue("CONFIG", "SeekGraphs", "0");
    CWndSpeedCurve curve;
    CreateAt(curve, 900, 240);
    const _tagRecFileInfo info = FileInfo(10, 0, 3600);
    curve.SetFileInfo(&info);
    EXPECT_EQ(curve.GetTimeScale().GetLevelLabel(), "24H");
    curve.AddSpeed(kBegin + 10 * kSecond, 40);
    EXPECT_EQ(curve.GetSeries().GetPoints().front().x, 36010);
}

TEST_F(SpeedCurveTest, MovingThePlayPositionDropsTheLaterPoints)
{
    CWndSpeedCurve curve;
    const _tagRecFileInfo info = FileInfo(10, 0, 3600);
    curve.SetFileInfo(&info);
    for (int s : {10, 20, 30}) curve.AddSpeed(kBegin + s * kSecond, 50);
    curve.SetCurrentTime(25); // seconds from the group's start
    EXPECT_EQ(curve.GetSeries().GetPoints().size(), 2u);
    curve.SetCurrentTime(5);
    EXPECT_TRUE(curve.GetSeries().IsEmpty());
}

} // namespace
