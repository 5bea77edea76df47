// The series, lane and cell drawings: what lies where for known points, the
// display unit, truncation and order, signed seconds, and clipping.

#include "CurveMath.h"
#include "CurveTestSupport.h"
#include "DrawColorCell.h"
#include "DrawCurve.h"
#include "DrawPulse.h"

#include <gtest/gtest.h>

#include <QPen>
#include <QPolygonF>

#include <random>
#include <set>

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

// The unit text and the labels of the value rows never run into each other:
// where the rows are too low for both (the curve panel of a small window),
// the unit takes the top row's label place; tall rows show every label.
TEST(DrawCurve, TheUnitAndTheRowLabelsStayApart)
{
    constexpr COLORREF kLabel = RGB(0, 0, 0);
    struct Case
    {
        int bottom;   // of the body (50, 20, 350, bottom), five rows
        size_t texts; // unit and labels
    };
    for (const Case& c : {Case{95, 5}, Case{170, 6}}) {
        CDrawCurve series;
        series.SetXRange(0, 300);
        series.SetYRange(0, 150);
        for (int i = 0; i < 5; ++i) series.SetYLabel(i, QString::number(i * 30));
        series.SetUnitText(QStringLiteral("km/h"));
        const QImage image = Paint([&](mfcx::DC& dc) { series.Draw(dc, 50, 20, 350, c.bottom, -1, 300); });
        // The runs of rows holding ink left of the body.
        std::vector<std::pair<int, int>> runs;
        for (int y = 0; y < image.height(); ++y) {
            if (!HasColour(image, mfcx::Rect(0, y, 48, y + 1), kLabel, 100)) continue;
            if (runs.empty() || y - runs.back().second > 1) runs.emplace_back(y, y);
            runs.back().second = y;
        }
        EXPECT_EQ(runs.size(), c.texts) << c.bottom;
        for (const auto& [from, to] : runs) EXPECT_LT(to - from, 15) << c.bottom << ": texts run together at " << from;
    }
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

// Time not played (a seek) stays empty: no line joins the points either side
// of a break; a lone reading between two breaks shows as a dot of the line.
TEST(DrawCurve, ABreakLeavesTheTimeNotPlayedEmpty)
{
    CDrawCurve series;
    series.SetXRange(0, 300);
    series.SetYRange(0, 150);
    for (int s = 0; s <= 100; s += 10)
        series.Append(s, 75);
    series.BreakLine();
    series.Append(150, 100);
    series.BreakLine();
    for (int s = 200; s <= 280; s += 10)
        series.Append(s, 75);
    const QImage image = Paint([&](mfcx::DC& dc) { series.Draw(dc, 50, 20, 350, 170, -1, 300); });
    for (int second : {50, 200, 250})
        EXPECT_FALSE(RowsOf(image, 50 + second, 20, 170, kRed).empty()) << second;
    for (int second : {120, 180})
        EXPECT_TRUE(RowsOf(image, 50 + second, 20, 170, kRed).empty()) << second;
    EXPECT_NEAR(MiddleRow(RowsOf(image, 200, 20, 170, kRed)), 70, 2) << "the lone reading";
    using P = CDrawCurve::Point;
    EXPECT_EQ(series.GetPoints()[11], (P{150, 100, true}));
    EXPECT_EQ(series.GetPoints()[13], (P{210, 75, false}));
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

// How far a pixel is from white towards the ink, 0 to 255.
int Ink(const QImage& image, int x, int y)
{
    return 255 - qGreen(image.pixel(x, y));
}

TEST(DrawSeriesLine, DenseColumnsCoverThePixelsOfTheFullStroke)
{
    // A random walk of ten points per column over 140 columns, a leap
    // between two full columns, a jump over 50 empty columns, then a point
    // every fifth column.
    std::mt19937 random(9);
    std::uniform_int_distribution<int> step(-6, 6);
    std::vector<POINT> full;
    int y = 100;
    for (int i = 0; i < 1400; ++i) {
        y = std::clamp(y + step(random), 30, 170);
        full.push_back(POINT{40 + i / 10, y});
    }
    for (int i = 0; i < 10; ++i) full.push_back(POINT{180, 160 + i % 4});
    for (int i = 0; i < 10; ++i) full.push_back(POINT{181, 40 + i % 4});
    for (int i = 0; i < 10; ++i) full.push_back(POINT{182, 60 + i % 4});
    for (int x = 240; x <= 360; x += 5) full.push_back(POINT{x, 60 + (x % 3) * 20});

    // The reference: the smoothed 2-pixel stroke through every point.
    const QImage reference = Paint([&](mfcx::DC& dc) {
        QPolygonF line;
        for (const POINT& p : full) line << QPointF(p.x + 0.5, p.y + 0.5);
        QPainter& painter = dc.Painter();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    });
    CColumnDecimator decimator;
    for (const POINT& p : full) decimator.Add(p.x, p.y);
    const std::vector<POINT> kept = decimator.Take();
    const QImage drawn = Paint([&](mfcx::DC& dc) { DrawSeriesLine(dc, kept, kRed, 2); });

    // The strongest ink of the pixel and its eight neighbours.
    const auto around = [](const QImage& image, int x, int y) {
        int ink = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) ink = std::max(ink, Ink(image, x + dx, y + dy));
        return ink;
    };
    // What the stroke covers well is drawn, and nothing is drawn away from
    // the stroke, both give or take a pixel (the stroke's round ends and
    // steep steps reach a little further than a filled column).
    for (int x = 1; x < 399; ++x) {
        for (int y = 1; y < 199; ++y) {
            if (Ink(reference, x, y) > 180) {
                ASSERT_GT(around(drawn, x, y), 60) << x << "," << y;
            }
            if (Ink(drawn, x, y) > 60) {
                ASSERT_GT(around(reference, x, y), 20) << x << "," << y;
            }
        }
    }
}

TEST(DrawSeriesLine, ALongLineIsEvenWhicheverWayItRuns)
{
    // Sixty lone points on one row, left to right and right to left: the
    // line is as dark everywhere, with no seam and no spot blended twice.
    for (const bool rising : {true, false}) {
        std::vector<POINT> points;
        for (int i = 0; i < 60; ++i) points.push_back(POINT{rising ? 20 + 5 * i : 315 - 5 * i, 100});
        const QImage image = Paint([&](mfcx::DC& dc) { DrawSeriesLine(dc, points, kRed, 2); });
        for (int y : {99, 100, 101}) {
            std::set<int> inks;
            for (int x = 25; x < 310; ++x) inks.insert(Ink(image, x, y));
            EXPECT_EQ(inks.size(), 1u) << rising << " row " << y;
        }
    }
}

TEST(DrawPulse, RunsKeepTheirEndsAndACutEndsARun)
{
    // A status block per frame, 25 a second: high for 10 s, low for 10 s, high again.
    CDrawPulse lane;
    for (int frame = 0; frame < 30 * 25; ++frame)
        lane.Add({static_cast<uint8_t>(frame / 250 == 1 ? 0 : 1), frame / 25, 0});
    using S = CDrawPulse::Sample;
    EXPECT_EQ(lane.GetSamples(), (std::vector<S>{{1, 0, 0}, {1, 9, 0}, {0, 10, 0}, {0, 19, 0}, {1, 20, 0}, {1, 29, 0}}));
    lane.Add({1, 30, 7}); // another value starts another run
    EXPECT_EQ(lane.GetSamples().back(), (S{1, 30, 7}));

    lane.TruncateAfter(15); // inside the low run: it ends at the cut
    EXPECT_EQ(lane.GetSamples(), (std::vector<S>{{1, 0, 0}, {1, 9, 0}, {0, 10, 0}, {0, 15, 0}}));
    lane.TruncateAfter(10); // on a change
    EXPECT_EQ(lane.GetSamples(), (std::vector<S>{{1, 0, 0}, {1, 9, 0}, {0, 10, 0}}));

    // A view inside a run, with no sample in it, shows the run edge to edge.
    CDrawPulse day;
    day.SetRange(0, 86400);
    for (int second = 0; second <= 86400; second += 60) day.Add({1, second, 0});
    ASSERT_EQ(day.GetSamples().size(), 2u);
    const QImage image = Paint([&](mfcx::DC& dc) { day.Draw(dc, 50, 20, 350, 170, 40000, 40300); });
    for (int x : {51, 200, 340}) EXPECT_EQ(RowsOf(image, x, 20, 170, kLane), std::vector<int>{46}) << x;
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

// Time not played stays empty: a level does not run across a break, and a
// run does not grow across one.
TEST(DrawPulse, ABreakLeavesTheTimeNotPlayedEmpty)
{
    CDrawPulse lane;
    lane.SetRange(0, 300);
    for (int s = 0; s <= 100; s += 10)
        lane.Add({1, s, 0});
    lane.BreakLine();
    for (int s = 200; s <= 280; s += 10)
        lane.Add({1, s, 0});
    using S = CDrawPulse::Sample;
    EXPECT_EQ(lane.GetSamples(), (std::vector<S>{{1, 0, 0}, {1, 100, 0}, {1, 200, 0, true}, {1, 280, 0}}));
    const QImage image = Paint([&](mfcx::DC& dc) { lane.Draw(dc, 50, 20, 350, 170, -1, -1); });
    for (int second : {50, 210, 270})
        EXPECT_EQ(RowsOf(image, 50 + second, 20, 170, kLane), std::vector<int>{46}) << second;
    for (int second : {120, 180})
        EXPECT_TRUE(RowsOf(image, 50 + second, 20, 170, kLane).empty()) << second;
    // A view inside the gap shows nothing of either side.
    const QImage gap = Paint([&](mfcx::DC& dc) { lane.Draw(dc, 50, 20, 350, 170, 120, 180); });
    EXPECT_FALSE(HasColour(gap, mfcx::Rect(50, 20, 350, 170), kLane, 20));
    // A cut inside the gap keeps the run before it whole.
    lane.TruncateAfter(150);
    EXPECT_EQ(lane.GetSamples(), (std::vector<S>{{1, 0, 0}, {1, 100, 0}}));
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
