// The DPI scale and the three interface fonts.

#include "GlobalFont.h"

#include <gtest/gtest.h>

namespace {

// The DPI is program-wide state, so each test sets it back to 96 for the tests that follow.
class Dpi : public ::testing::Test
{
protected:
    void TearDown() override { SetScreenDpi(96); }
};

TEST_F(Dpi, SizesScaleByTheProgramsDpi)
{
    // Plain scaling is n × dpi / 96, cut toward zero: 30 at 120 DPI gives 37.5 → 37, and −11 gives
    // −13.75 → −13. The half scale goes half as far: 30 gives 33 at 120 DPI and 37 at 144.
    const struct
    {
        int dpi;
        int n;
        int scaled;
        int half;
    } cases[] = {
        {96, 30, 30, 30},   {96, -11, -11, -11}, {72, 30, 30, 30}, // never below the plain size
        {120, 30, 37, 33},  {120, -11, -13, -12}, {120, 6, 7, 6},
        {144, -11, -16, -13}, {144, 30, 45, 37}, {144, -18, -27, -22}, {144, 6, 9, 7},
    };
    for (const auto& c : cases) {
        SetScreenDpi(c.dpi);
        EXPECT_EQ(GetScreenDpi(), c.dpi);
        EXPECT_EQ(ScaleByDpi(c.n), c.scaled) << c.dpi << " dpi, " << c.n;
        EXPECT_EQ(ScaleByDpiHalf(c.n), c.half) << c.dpi << " dpi, " << c.n;
    }
}

TEST_F(Dpi, FontsFollowTheDpiBeforeTheyAreHandedOut)
{
    CGlobalFont& fonts = CGlobalFont::Instance();
    SetScreenDpi(96);
    // At 96 DPI the normal and bold fonts are 11 pixels high and the title font 18.
    EXPECT_EQ(fonts.GetNormalFont().pixelSize(), 11);
    EXPECT_EQ(fonts.GetBoldFont().pixelSize(), 11);
    EXPECT_EQ(fonts.GetTitleFont().pixelSize(), 18);
    EXPECT_EQ(fonts.GetNormalFont().weight(), QFont::Normal);
    EXPECT_EQ(fonts.GetBoldFont().weight(), QFont::Bold);
    EXPECT_EQ(fonts.GetTitleFont().weight(), QFont::Bold);

    SetScreenDpi(144);
    // At 144 DPI, 11 × 1.5 = 16.5 → 16 and 18 → 27. The next getter call picks this up without any
    // other step.
    EXPECT_EQ(fonts.GetNormalFont().pixelSize(), 16) << "no size query came first";
    EXPECT_EQ(fonts.GetTitleFont().pixelSize(), 27);
    SetScreenDpi(96);
    // Going back to 96 gives 11 again from the same singleton.
    EXPECT_EQ(fonts.GetBoldFont().pixelSize(), 11);
}

} // namespace
