// Fills, the vertical gradient and the centred row of buttons.

#include "DrawHelpers.h"
#include "MemDC.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using mfcx::Point;
using mfcx::Rect;
using mfcx::Size;
using testsupport::PixelAt;

TEST(ButtonRow, CentresTheButtonsAboveTheBottomMargin)
{
    // The parent is 300×200 with a bottom margin of 12, so each button's bottom sits at 200 − 12 =
    // 188. A 24-high button's top is then 164 and a 30-high one's is 158.
    const struct
    {
        std::vector<Size> sizes;
        std::vector<Point> places; // empty: nothing moves
    } cases[] = {
        {{{80, 24}, {80, 24}, {80, 24}, {80, 24}}, {}}, // (300 + 5 - 340) / 2 < 0
        {{{80, 24}, {80, 24}}, {{55, 164}, {165, 164}}}, // gap 30
        {{{80, 24}, {80, 30}, {60, 24}}, {{25, 164}, {120, 158}, {215, 164}}}, // gap 15, bottoms aligned
        {{{100, 24}}, {{100, 164}}}, // gap 5 for one
        {{{150, 24}, {150, 24}}, {}}, // wider than the parent
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ButtonRowPlaces(Rect(0, 0, 300, 200), c.sizes, 12), c.places) << c.sizes.size() << " buttons";
    }
    const std::vector<Size> two{{80, 24}, {80, 24}};
    // Places are in the parent's coordinates: the same two buttons in a rectangle at (10, 5) land
    // at 10 + 55 = 65 and 105 − 12 − 24 = 69.
    EXPECT_EQ(ButtonRowPlaces(Rect(10, 5, 310, 105), two, 12), (std::vector<Point>{{65, 69}, {175, 69}}));
}

TEST(Fills, ColourTopByteAndEmptyGradients)
{
    mfcx::MemDC dc(10, 10);
    // The colour has its top byte set to 0x02.
    FillRectByColor(dc, Rect(0, 0, 10, 10), 0x02000000u | RGB(1, 2, 3));
    EXPECT_EQ(PixelAt(dc.Image(), 5, 5), RGB(1, 2, 3)) << "a palette-relative colour fills as its RGB";

    // First a zero-width rectangle, then a zero-height one. Column 0 of row 5 keeps the earlier
    // fill.
    GradientFillV(dc, Rect(0, 0, 0, 10), RGB(255, 0, 0), RGB(0, 0, 255));
    GradientFillV(dc, Rect(0, 5, 10, 5), RGB(255, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(dc.Image(), 0, 5), RGB(1, 2, 3)) << "empty rectangles draw nothing";

    GradientFillV(dc, Rect(0, 0, 10, 10), RGB(255, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(dc.Image(), 3, 0), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(dc.Image(), 3, 9), RGB(0, 0, 255));
    // Each row's red is strictly below the row above, going from 255 at row 0 to 0 at row 9.
    for (int y = 1; y < 10; ++y)
        EXPECT_LT(GetRValue(PixelAt(dc.Image(), 3, y)), GetRValue(PixelAt(dc.Image(), 3, y - 1)));
}

TEST(Fills, LineLeavesOutItsEnd)
{
    mfcx::MemDC dc(10, 3);
    // From (1, 1) to (6, 1): columns 1 to 5 are painted, and column 6 keeps the black of the fresh
    // DC.
    DrawLine(dc, POINT{1, 1}, POINT{6, 1}, RGB(0, 200, 0), mfcx::PenStyle::Solid);
    EXPECT_EQ(PixelAt(dc.Image(), 1, 1), RGB(0, 200, 0));
    EXPECT_EQ(PixelAt(dc.Image(), 5, 1), RGB(0, 200, 0));
    EXPECT_EQ(PixelAt(dc.Image(), 6, 1), RGB(0, 0, 0));
}

} // namespace
