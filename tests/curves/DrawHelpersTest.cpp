// The series, lane and cell drawings: what lies where for known points, the
// display unit, truncation and order, signed seconds, and clipping.

#include "CurveTestSupport.h"
#include "DrawColorCell.h"
#include "DrawCurve.h"
#include "DrawPulse.h"

#include <gtest/gtest.h>

namespace {

using curvetest::HasColour;
using curvetest::RowsOf;
using testsupport::PixelAt;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kDot = RGB(0x64, 0x8C, 0xFA);
constexpr COLORREF kLane = RGB(0x05, 0x57, 0xFF);

// Draws into a white picture of 400 x 200 with the body (50, 20, 350, 170).
template <typename Draw> QImage Paint(Draw draw)
{
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    mfcx::DC dc(&painter);
    draw(dc);
    return image;
}

int MiddleRow(const std::vector<int>& rows)
{
    return rows.empty() ? -1 : rows[rows.size() / 2];
}

TEST(DrawCurve, PointsLieAtTheirSecondAndValueInTheDisplayUnit)
{
    // x 0..300 s over 300 pixels, y 0..150 over 150 pixels: one pixel each.
    CDrawCurve series;
    series.SetXRange(0, 300);
    series.SetYRange(0, 150);
    series.Append(0, 0);
    series.Append(100, 100);
    series.Append(200, 100);
    series.Append(300, 150);
    const QImage kmh = Paint([&](mfcx::DC& dc) { series.Draw(dc, 50, 20, 350, 170, -1, 300); });
    EXPECT_NEAR(MiddleRow(RowsOf(kmh, 200, 20, 170, kRed)), 70, 1); // 100 at x 150 + 50
    EXPECT_NEAR(MiddleRow(RowsOf(kmh, 100, 20, 170, kRed)), 120, 2); // half way up to 100
    EXPECT_TRUE(HasColour(kmh, mfcx::Rect(346, 16, 354, 24), kDot, 10)); // the last point's dot

    series.SetDisplayDivisor(1.609); // mph: 100 km/h is drawn at 62.2
    const QImage mph = Paint([&](mfcx::DC& dc) { series.Draw(dc, 50, 20, 350, 170, -1, 300); });
    EXPECT_NEAR(MiddleRow(RowsOf(mph, 200, 20, 170, kRed)), 170 - 62, 1);

    // Only the range [from, to] is drawn.
    const QImage part = Paint([&](mfcx::DC& dc) { series.Draw(dc, 50, 20, 350, 170, 100, 300); });
    EXPECT_TRUE(RowsOf(part, 100, 20, 170, kRed).empty());
    EXPECT_FALSE(RowsOf(part, 300, 20, 170, kRed).empty());
}

TEST(DrawCurve, OnePointDrawsOnlyItsDot)
{
    CDrawCurve series;
    series.SetXRange(0, 300);
    series.SetYRange(0, 150);
    series.Append(150, 75);
    const QImage image = Paint([&](mfcx::DC& dc) { series.Draw(dc, 50, 20, 350, 170, -1, 300); });
    EXPECT_FALSE(HasColour(image, mfcx::Rect(0, 0, 400, 200), kRed, 40));
    EXPECT_TRUE(HasColour(image, mfcx::Rect(196, 91, 204, 99), kDot, 10));
}

TEST(DrawCurve, KeepsOrderAndTruncates)
{
    CDrawCurve series;
    series.AddSorted(30, 3);
    series.AddSorted(10, 1);
    series.AddSorted(20, 2);
    series.AddSorted(20, 4); // after the equal one
    using P = CDrawCurve::Point;
    EXPECT_EQ(series.GetPoints(), (std::vector<P>{{10, 1}, {20, 2}, {20, 4}, {30, 3}}));
    series.TruncateAfter(20);
    EXPECT_EQ(series.GetPoints(), (std::vector<P>{{10, 1}, {20, 2}, {20, 4}}));
    series.TruncateAfter(5);
    EXPECT_TRUE(series.IsEmpty());
}

TEST(DrawPulse, LevelsFollowTheStatesAndSkipSecondsLeftOfTheRange)
{
    CDrawPulse lane;
    lane.SetRange(0, 300);
    // Before midnight of a recording that crosses it: negative seconds.
    for (int s = -600; s < 0; s += 10) lane.Add({1, s, 0});
    lane.Add({0, 0, 0});
    lane.Add({1, 100, 0});
    lane.Add({1, 150, 0});
    lane.Add({0, 200, 0});
    const QImage image = Paint([&](mfcx::DC& dc) { lane.Draw(dc, 50, 20, 350, 170, -1, -1); });
    // Middle 95, amplitude int(150 * 0.33) = 49: high at 46, low at 144. A
    // change is drawn at the sample before it.
    EXPECT_EQ(RowsOf(image, 50, 20, 170, kLane).size(), 144u - 46u + 1); // the rise after 0 s
    EXPECT_EQ(RowsOf(image, 100, 20, 170, kLane), std::vector<int>{46});  // 50 s: high
    EXPECT_EQ(RowsOf(image, 200, 20, 170, kLane).size(), 144u - 46u + 1); // the fall after 150 s
    EXPECT_EQ(RowsOf(image, 225, 20, 170, kLane), std::vector<int>{144}); // 175 s: low
    EXPECT_TRUE(HasColour(image, mfcx::Rect(246, 140, 254, 148), kDot, 10)); // the last sample, 200 s
}

TEST(DrawPulse, SamplesRightOfTheRangeDrawNothing)
{
    CDrawPulse lane;
    lane.SetRange(0, 300);
    lane.Add({1, 400, 0});
    lane.Add({0, 500, 0});
    const QImage image = Paint([&](mfcx::DC& dc) { lane.Draw(dc, 50, 20, 350, 170, -1, -1); });
    EXPECT_FALSE(HasColour(image, mfcx::Rect(0, 0, 400, 200), kLane, 20));
    EXPECT_FALSE(HasColour(image, mfcx::Rect(0, 0, 400, 200), kDot, 20));
}

TEST(DrawColorCell, CellsAreClippedToTheRange)
{
    CDrawColorCell row;
    row.SetRange(100, 400); // one pixel per second over 300 pixels
    row.AddCell(300, 350, RGB(0, 0, 255));
    row.AddCell(50, 150, RGB(0, 255, 0)); // starts before the range
    row.AddCell(380, 500, RGB(255, 0, 0)); // ends after it
    row.AddCell(600, 700, RGB(0, 0, 0));   // outside
    EXPECT_EQ(row.GetCells().front().start, 50); // kept in start order
    const QImage image = Paint([&](mfcx::DC& dc) { row.Draw(dc, 50, 20, 350, 170); });
    EXPECT_EQ(PixelAt(image, 50, 100), RGB(0, 255, 0));
    EXPECT_EQ(PixelAt(image, 99, 100), RGB(0, 255, 0));
    EXPECT_EQ(PixelAt(image, 100, 100), RGB(255, 255, 255));
    EXPECT_EQ(PixelAt(image, 250, 100), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(image, 349, 100), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(image, 350, 100), RGB(255, 255, 255)); // not past the right edge
    EXPECT_FALSE(HasColour(image, mfcx::Rect(0, 0, 400, 200), RGB(0, 0, 0), 0));
}

} // namespace
