#include "Draw.h"
#include "ColourBars.h"
#include "FennardTest.h"

#include <gtest/gtest.h>

namespace {

TEST(CoreDraw, DrawsThroughTheLibrary)
{
    const HWND wnd = RegisterWindow(nullptr, {});
    SetWindowClientSize(wnd, 64, 32);
    {
        CDraw draw;
        ASSERT_EQ(draw.SetHwnd(wnd), 0);
        EXPECT_EQ(draw.GetHwnd(), wnd);
        ASSERT_EQ(draw.SetIndex(2), 0);
        ASSERT_EQ(draw.InitDraw(64, 32), 0);
        const colourbars::Picture bars = colourbars::MakeBars(64, 32, {colourbars::kRed, colourbars::kBlue});
        // Luma stride 64 and chroma stride 32, half the width, as 4:2:0 needs.
        ASSERT_EQ(draw.DrawYUV420(bars.y.data(), 64, bars.u.data(), bars.v.data(), 32, 0, 1000), 0);
        EXPECT_EQ(draw.SetZoom(500, 500, 200), 0);
        EXPECT_EQ(draw.SetZoom(500, 500, 10), 1) << "the library's answer passes through";
        EXPECT_EQ(draw.SetMosaics(0, 0, 16, 16), 0);
        EXPECT_EQ(draw.SplitScreen(9), 1);
        EXPECT_EQ(draw.IsDrawD3D(), 0);
        ASSERT_EQ(draw.FreeDraw(), 0);
        EXPECT_EQ(draw.DrawYUV420(bars.y.data(), 64, bars.u.data(), bars.v.data(), 32, 0, 2000), 1)
            << "freed: the decoder prepares again";
    }
    UnregisterWindow(wnd);
}

TEST(CoreDraw, WatermarkVerdictGoesToLineFive)
{
    CDraw draw;
    struct Case
    {
        const char* text;
        int valid;
        COLORREF colour;
    };
    // COLORREF is 0x00BBGGRR, so 0x0000FF is red; an empty text counts as invalid.
    const Case cases[] = {
        {"WaterMark: Valid", 1, 0xFFFFFF},
        {"WaterMark: UnValid", 0, 0x0000FF},
        {"", 0, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        draw.SetWaterMarkText(c.text, c.valid);
        OsdLine line;
        ASSERT_TRUE(FennardOsdLine(draw.GetHandle(), 5, &line));
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.colour, c.colour);
        EXPECT_EQ(line.x, 20);
        EXPECT_EQ(line.y, 10);
    }
}

} // namespace
