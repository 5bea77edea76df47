/*
 * Drives the drawing-handle API of AVShow.h against an offscreen window and reads the composed
 * picture back through the FennardPicture, FennardOsdLine and FennardCallLog hooks. The fixture
 * first registers a window, then opens a handle, binds it to the window and prepares it for 128 x
 * 64 pictures. Each test draws four bars whose colours convert to exact RGB, so a pixel's colour
 * tells which part of the source landed there. The tests cover view settings, scaling, argument
 * checks, on-screen text, the display callback, mosaics, the watermark and the call log. The last
 * test checks the standalone YV12 to 24-bit RGB converter.
 */
#include "AVShow.h"
#include "ColourBars.h"
#include "FennardTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

using colourbars::Colour;

// A drawing handle into a registered window of the given size, drawing 128 x
// 64 pictures of four bars: white, red, green, blue.
class OffscreenDisplay : public ::testing::Test
{
protected:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 64;

    void SetUp() override
    {
        m_wnd = RegisterWindow(nullptr, {});
        SetWindowClientSize(m_wnd, kWidth, kHeight);
        ASSERT_EQ(AVSHOW_DWOpenDraw(&m_handle), 0);
        ASSERT_EQ(AVSHOW_DWSetHwnd(m_handle, m_wnd), 0);
        ASSERT_EQ(AVSHOW_DWInitDraw(m_handle, kWidth, kHeight, 0), 0);
    }

    void TearDown() override
    {
        AVSHOW_DWCloseDraw(m_handle);
        UnregisterWindow(m_wnd);
    }

    int Draw(std::int64_t pts = 0)
    {
        // Passes the width as the Y line size and half of it as the U and V line size, which
        // matches the tight planes from MakeBars. The 0 before pts is the redraw flag, as the call
        // log shows.
        return AVSHOW_DWDrawYUV420(m_handle, m_bars.y.data(), kWidth, m_bars.u.data(), m_bars.v.data(),
                                   kWidth / 2, 0, pts);
    }

    // The shown pixel as (r, g, b).
    static void ExpectPixel(const ComposedPicture& picture, int x, int y, const Colour& colour)
    {
        // The composed picture holds 4 bytes per pixel in blue, green, red order, so red is byte
        // 2. The tolerance of 3 absorbs rounding in the colour conversion.
        const std::uint8_t* pixel = picture.pixels.data() + static_cast<size_t>(y) * picture.stride + x * 4;
        EXPECT_NEAR(pixel[2], colour.r, 3) << "red at " << x << "," << y;
        EXPECT_NEAR(pixel[1], colour.g, 3) << "green at " << x << "," << y;
        EXPECT_NEAR(pixel[0], colour.b, 3) << "blue at " << x << "," << y;
    }

    std::shared_ptr<const ComposedPicture> Shown() { return FennardPicture(m_handle); }

    colourbars::Picture m_bars = colourbars::MakeBars(
        kWidth, kHeight, {colourbars::kWhite, colourbars::kRed, colourbars::kGreen, colourbars::kBlue});
    HWND m_wnd = nullptr;
    int m_handle = 0;
};

TEST_F(OffscreenDisplay, BarsLandWhereTheViewPutsThem)
{
    using namespace colourbars;
    struct Case
    {
        const char* name;
        int mirror;
        int zoom;
        Colour atQuarter;      // x = 16
        Colour atThreeQuarter; // x = 112
    };
    // Each 32-pixel bar covers a quarter of the width, so x = 16 falls in white and x = 112 in
    // blue. At zoom 200 around the centre, picture columns 32..95 fill the window: x = 16 reads
    // column 40 (red) and x = 112 reads column 88 (green). Mirroring swaps the two.
    const Case cases[] = {
        {"plain", 0, 100, kWhite, kBlue},
        {"mirrored", 1, 100, kBlue, kWhite},
        {"zoom 200 at the centre shows the middle bars", 0, 200, kRed, kGreen},
        {"zoomed and mirrored", 1, 200, kGreen, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AVSHOW_DWSetMirrorMode(m_handle, c.mirror), 0);
        ASSERT_EQ(AVSHOW_DWSetZoom(m_handle, 500, 500, c.zoom), 0);
        ASSERT_EQ(Draw(), 0);
        const auto shown = Shown();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, kWidth);
        EXPECT_EQ(shown->height, kHeight);
        EXPECT_EQ(shown->mirrored, c.mirror != 0);
        ExpectPixel(*shown, 16, 32, c.atQuarter);
        ExpectPixel(*shown, 112, 32, c.atThreeQuarter);
    }
}

TEST_F(OffscreenDisplay, ScalesIntoTheWindowAndFollowsItsSize)
{
    using namespace colourbars;
    const RECT greenBar{64, 0, 96, 64};
    struct Case
    {
        const char* name;
        int width;
        int height;
        const RECT* playRect;
        Colour topLeft;
        Colour bottomRight;
    };
    // The green bar is 32 x 64; used as the play rectangle it is scaled into 64 x 16, so both
    // corners stay green.
    const Case cases[] = {
        {"the play rectangle fills the window", 64, 16, &greenBar, kGreen, kGreen},
        // The chroma of the last column and row is half a sample.
        {"odd sizes", 63, 17, nullptr, kWhite, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowClientSize(m_wnd, c.width, c.height);
        ASSERT_EQ(AVSHOW_DWSetPlayRect(m_handle, c.playRect), 0);
        ASSERT_EQ(Draw(), 0);
        const auto shown = Shown();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, c.width);
        EXPECT_EQ(shown->height, c.height);
        ExpectPixel(*shown, 0, 0, c.topLeft);
        ExpectPixel(*shown, c.width - 1, c.height - 1, c.bottomRight);
    }

    SetWindowClientSize(m_wnd, 64, 16);
    // Split 4 shows the bottom-right quarter, picture columns 64..127, in 64 x 16. Window x 8
    // reads column 68, which is inside the green bar. Split 5 is refused.
    ASSERT_EQ(AVSHOW_SplitScreen(m_handle, 4), 0);
    ASSERT_EQ(Draw(), 0);
    ExpectPixel(*Shown(), 8, 8, kGreen); // the bottom-right quarter starts with green
    EXPECT_EQ(AVSHOW_SplitScreen(m_handle, 5), 1);
}

// Every column of the window shows the picture: at widths the converter's
// vectors do not divide, the last pixels of each row were left unwritten
// (black, or what an older picture left there).
TEST_F(OffscreenDisplay, EveryColumnShowsThePictureAtAnyWidth)
{
    for (const int width : {100, 101, 798, 803, 1283}) {
        SCOPED_TRACE(width);
        SetWindowClientSize(m_wnd, width, 48);
        ASSERT_EQ(Draw(), 0);
        const auto shown = Shown();
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->width, width);
        // Checking the last 8 columns of every seventh row covers the tail of each row and keeps
        // the loop short.
        for (int y = 0; y < shown->height; y += 7)
            for (int x = width - 8; x < width; ++x)
                ExpectPixel(*shown, x, y, colourbars::kBlue);
    }
}

TEST_F(OffscreenDisplay, RefusesWhatDoesNotFitThePreparedPicture)
{
    EXPECT_EQ(AVSHOW_DWDrawYUV420(m_handle, m_bars.y.data(), kWidth - 2, m_bars.u.data(), m_bars.v.data(),
                                  kWidth / 2, 0, 0),
              1)
        << "Y line size below the width";
    EXPECT_EQ(
        AVSHOW_DWDrawYUV420(m_handle, m_bars.y.data(), kWidth, nullptr, m_bars.v.data(), kWidth / 2, 0, 0),
        1);
    EXPECT_EQ(AVSHOW_DWDrawYUV420(m_handle + 1000, m_bars.y.data(), kWidth, m_bars.u.data(), m_bars.v.data(),
                                  kWidth / 2, 0, 0),
              1)
        << "unknown handle";
    // InitDraw refuses a width of 0 or 9000. SetZoom refuses a centre past 1000 and a factor below
    // 100.
    EXPECT_EQ(AVSHOW_DWInitDraw(m_handle, 0, 64, 0), 1);
    EXPECT_EQ(AVSHOW_DWInitDraw(m_handle, 9000, 64, 0), 1);
    EXPECT_EQ(AVSHOW_DWSetZoom(m_handle, 500, 1001, 200), 1);
    EXPECT_EQ(AVSHOW_DWSetZoom(m_handle, 500, 500, 99), 1);

    // FreeDraw drops the prepared picture but keeps the handle, so drawing answers 1 until
    // InitDraw prepares it again.
    ASSERT_EQ(AVSHOW_DWFreeDraw(m_handle), 0);
    EXPECT_EQ(Draw(), 1) << "freed: prepare again first";
    ASSERT_EQ(AVSHOW_DWInitDraw(m_handle, kWidth, kHeight, 0), 0);
    EXPECT_EQ(Draw(), 0);
}

TEST_F(OffscreenDisplay, WithoutAWindowDrawingSucceedsAndShowsNothing)
{
    // With no window bound, Draw still answers 0 but composes nothing, so FennardPicture returns
    // an empty pointer.
    ASSERT_EQ(AVSHOW_DWSetHwnd(m_handle, nullptr), 0);
    EXPECT_EQ(Draw(), 0);
    EXPECT_FALSE(Shown());
}

TEST_F(OffscreenDisplay, KeepsOneTextPerLine)
{
    ASSERT_EQ(AVSHOW_DWSetOSDText(m_handle, 0, "IN1 alarm", 10, 10, 0, 0x0000FF), 0);
    ASSERT_EQ(AVSHOW_DWSetOSDText(m_handle, 3, "京A·12345", 10, 70, 1, 0xFFFFFF), 0);
    ASSERT_EQ(AVSHOW_DWSetOSDText(m_handle, 0, "", 10, 10, 0, 0x0000FF), 0);
    EXPECT_EQ(AVSHOW_DWSetOSDText(m_handle, 16, "x", 0, 0, 0, 0), 1);

    OsdLine line;
    ASSERT_TRUE(FennardOsdLine(m_handle, 0, &line));
    EXPECT_EQ(line.text, "");
    ASSERT_TRUE(FennardOsdLine(m_handle, 3, &line));
    EXPECT_EQ(line.text, "京A·12345");
    EXPECT_EQ(line.x, 10);
    EXPECT_EQ(line.y, 70);
    EXPECT_EQ(line.position, 1);
    EXPECT_EQ(line.colour, 0xFFFFFFu);

    const std::string longText(1000, 'x');
    // Text longer than a line's room is cut to 255 bytes, not refused.
    ASSERT_EQ(AVSHOW_DWSetOSDText(m_handle, 1, longText.c_str(), 0, 0, 0, 0), 0);
    ASSERT_TRUE(FennardOsdLine(m_handle, 1, &line));
    EXPECT_EQ(line.text.size(), 255u);
}

struct CallbackRecord
{
    std::atomic<int> calls{0};
    int channel = -1, width = 0, height = 0, drawWidth = 0, drawHeight = 0, mirrored = -1;
    int handle = 0;
};

// Records the channel, picture size, drawn size and mirror flag. The two unnamed ints after height
// are not checked.
void __stdcall RecordDisplay(int channel, HDC, int width, int height, int, int, int drawWidth, int drawHeight,
                             int mirrored, void* user)
{
    auto* record = static_cast<CallbackRecord*>(user);
    record->channel = channel;
    record->width = width;
    record->height = height;
    record->drawWidth = drawWidth;
    record->drawHeight = drawHeight;
    record->mirrored = mirrored;
    // The library holds no lock here: calling back in must not deadlock.
    AVSHOW_DWSetOSDText(record->handle, 4, "from the callback", 0, 0, 0, 0);
    ++record->calls;
}

TEST_F(OffscreenDisplay, CallsTheDisplayCallbackOncePerPicture)
{
    CallbackRecord record;
    record.handle = m_handle;
    // The index set here comes back as the callback's channel. Two draws give exactly two calls,
    // and AdjustedWnd, which brings no new picture, gives none.
    ASSERT_EQ(AVSHOW_DWSetIndex(m_handle, 7), 0);
    ASSERT_EQ(AVSHOW_DWSetMirrorMode(m_handle, 1), 0);
    ASSERT_EQ(AVSHOW_DWSetDisplayCB(m_handle, &record, &RecordDisplay), 0);
    ASSERT_EQ(Draw(), 0);
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(record.calls, 2);
    EXPECT_EQ(record.channel, 7);
    EXPECT_EQ(record.width, kWidth);
    EXPECT_EQ(record.height, kHeight);
    EXPECT_EQ(record.drawWidth, kWidth);
    EXPECT_EQ(record.drawHeight, kHeight);
    EXPECT_EQ(record.mirrored, 1);
    OsdLine line;
    ASSERT_TRUE(FennardOsdLine(m_handle, 4, &line));
    EXPECT_EQ(line.text, "from the callback");

    ASSERT_EQ(AVSHOW_DWAdjustedWnd(m_handle), 0);
    EXPECT_EQ(record.calls, 2) << "no new picture, no callback";
}

TEST_F(OffscreenDisplay, MosaicBlocksAreUniform)
{
    // Across the white and red bars at 1:1: one 16-pixel block holds both.
    ASSERT_EQ(AVSHOW_DWSetMosaics(m_handle, RECT{24, 0, 40, 16}), 0);
    ASSERT_EQ(Draw(), 0);
    auto shown = Shown();
    const auto pixelAt = [&](int x, int y) {
        std::uint32_t value;
        std::memcpy(&value, shown->pixels.data() + (static_cast<size_t>(y) * shown->width + x) * 4, 4);
        return value;
    };
    // The block spans columns 24..39, across the white-red edge at 32, so a uniform block makes
    // its first and last pixels equal. Row 20, below the block, keeps the bars' own colours.
    EXPECT_EQ(pixelAt(24, 0), pixelAt(39, 15));
    ExpectPixel(*shown, 24, 20, colourbars::kWhite);
    ExpectPixel(*shown, 39, 20, colourbars::kRed);

    // A right click at 30,5 falls inside the block and removes it. A second click finds no mosaic
    // there and answers 1.
    ASSERT_EQ(AVSHOW_DWSetRClickPt(m_handle, 30, 5), 0) << "removes the mosaic under the point";
    EXPECT_EQ(AVSHOW_DWSetRClickPt(m_handle, 30, 5), 1);
    ASSERT_EQ(Draw(), 0);
    shown = Shown();
    ExpectPixel(*shown, 24, 0, colourbars::kWhite);

    EXPECT_EQ(AVSHOW_DWSetMosaics(m_handle, RECT{40, 0, 24, 16}), 1) << "empty rectangle";
}

TEST_F(OffscreenDisplay, WatermarkCoversThePictureWhileEnabled)
{
    // A 4 x 2 opaque black 24-bit BMP, stretched over the whole window.
    std::string bmp = "BM";
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp += static_cast<char>(v >> (8 * i));
    };
    const auto put16 = [&](std::uint16_t v) {
        bmp += static_cast<char>(v);
        bmp += static_cast<char>(v >> 8);
    };
    // These fields form the 14-byte file header and the 40-byte info header: a file size of 78,
    // pixel data at offset 54, 4 x 2 pixels at 24 bits, no compression and 24 data bytes. A
    // 4-pixel row is 12 bytes, which needs no padding to four. The zero bytes make every pixel
    // black.
    put32(54 + 24);
    put32(0);
    put32(54);
    put32(40);
    put32(4);
    put32(2);
    put16(1);
    put16(24);
    put32(0);
    put32(24);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    bmp += std::string(24, '\0');
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.Path() / "watermark.dat", bmp);
    testsupport::WriteFile(dir.Path() / "broken.dat", "not a picture");

    // Both a file that is not a BMP and a missing file are refused. The watermark is set globally,
    // with no handle, and covers the picture only while enabled.
    EXPECT_EQ(AVSHOW_SetWatermarkFile((dir.Path() / "broken.dat").c_str()), 1);
    EXPECT_EQ(AVSHOW_SetWatermarkFile((dir.Path() / "missing.dat").c_str()), 1);
    ASSERT_EQ(AVSHOW_SetWatermarkFile((dir.Path() / "watermark.dat").c_str()), 0);
    ASSERT_EQ(Draw(), 0);
    ExpectPixel(*Shown(), 16, 32, colourbars::kWhite); // loaded, not enabled
    ASSERT_EQ(AVSHOW_EnableWatermark(1), 0);
    ASSERT_EQ(Draw(), 0);
    ExpectPixel(*Shown(), 16, 32, colourbars::kBlack);
    ExpectPixel(*Shown(), 112, 63, colourbars::kBlack);
    ASSERT_EQ(AVSHOW_EnableWatermark(0), 0);
    ASSERT_EQ(Draw(), 0);
    ExpectPixel(*Shown(), 16, 32, colourbars::kWhite);
}

TEST_F(OffscreenDisplay, LogsEveryCall)
{
    // The log is global and is cleared first, so only the two calls here appear. Each is one line
    // of name, handle and arguments, and the draw's line also carries its result.
    FennardClearCallLog();
    ASSERT_EQ(Draw(40000), 0);
    ASSERT_EQ(AVSHOW_DWSetMirrorMode(m_handle, 1), 0);
    const std::vector<std::string> log = FennardCallLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "DrawYUV420 h=" + std::to_string(m_handle) + " pts=40000 redraw=0 result=0");
    EXPECT_EQ(log[1], "SetMirrorMode h=" + std::to_string(m_handle) + " mode=1");
}

TEST_F(OffscreenDisplay, ClosedHandlesAnswerOne)
{
    // A second handle gets its own number. Once it is closed, closing it again or using it answers
    // 1, and so does opening with no place to store the handle.
    int other = 0;
    ASSERT_EQ(AVSHOW_DWOpenDraw(&other), 0);
    EXPECT_NE(other, m_handle);
    ASSERT_EQ(AVSHOW_DWCloseDraw(other), 0);
    EXPECT_EQ(AVSHOW_DWCloseDraw(other), 1);
    EXPECT_EQ(AVSHOW_DWSetMirrorMode(other, 1), 1);
    EXPECT_EQ(AVSHOW_DWOpenDraw(nullptr), 1);
}

TEST(PictureCapture, ConvertsToBlueFirstRows)
{
    const colourbars::Picture bars = colourbars::MakeBars(
        16, 4, {colourbars::kRed, colourbars::kGreen, colourbars::kBlue, colourbars::kWhite});
    // The converter takes the destination, the destination line size, the Y, U and V planes, the Y
    // and chroma line sizes, then width and height. A line size of 50 leaves 2 padding bytes after
    // each 48-byte row. The 4-pixel bars put x = 1 in red, x = 5 in green and x = 10 in blue. A
    // line size of 47, below 16 * 3, is refused.
    std::vector<std::uint8_t> rgb(16 * 3 * 4 + 8);
    ASSERT_EQ(AVSHOW_yv12_to_rgb24_c(rgb.data(), 16 * 3 + 2, bars.y.data(), bars.u.data(), bars.v.data(), 16,
                                     8, 16, 4),
              0);
    const auto expect = [&](int x, int y, const colourbars::Colour& c) {
        const std::uint8_t* pixel = rgb.data() + y * (16 * 3 + 2) + x * 3;
        EXPECT_NEAR(pixel[0], c.b, 3);
        EXPECT_NEAR(pixel[1], c.g, 3);
        EXPECT_NEAR(pixel[2], c.r, 3);
    };
    expect(1, 0, colourbars::kRed);
    expect(5, 3, colourbars::kGreen);
    expect(10, 1, colourbars::kBlue);
    EXPECT_EQ(AVSHOW_yv12_to_rgb24_c(rgb.data(), 16 * 3 - 1, bars.y.data(), bars.u.data(), bars.v.data(), 16,
                                     8, 16, 4),
              1)
        << "rows too short";
    EXPECT_EQ(AVSHOW_yv12_to_rgb24_c(rgb.data(), 48, nullptr, bars.u.data(), bars.v.data(), 16, 8, 16, 4), 1);

    // A width the converter's vectors do not divide, in rows of its own
    // size padded to four bytes as a BMP keeps them: the last column too.
    const colourbars::Picture wide = colourbars::MakeBars(
        100, 4, {colourbars::kRed, colourbars::kGreen, colourbars::kBlue, colourbars::kWhite});
    // Bars of 25 pixels make column 99 white, and 300 bytes is already a multiple of four, so the
    // rows are packed. A three-byte sum above 600 means the last column was written white rather
    // than left at zero.
    const int stride = 100 * 3;
    std::vector<std::uint8_t> row(static_cast<size_t>(stride) * 4);
    ASSERT_EQ(AVSHOW_yv12_to_rgb24_c(row.data(), stride, wide.y.data(), wide.u.data(), wide.v.data(), 100, 50,
                                     100, 4),
              0);
    for (int y = 0; y < 4; ++y) {
        const std::uint8_t* last = row.data() + y * stride + 99 * 3;
        EXPECT_GT(last[0] + last[1] + last[2], 600) << "white at the end of row " << y;
    }
}

} // namespace
