// The device context's pixel rules, read back from memory pictures and from
// a window's own painting.

#include "DC.h"
#include "MemDC.h"
#include "QtConvert.h"
#include "QtTestSupport.h"
#include "Wnd.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>
#include <vector>

namespace {

using mfcx::Brush;
using mfcx::DC;
using mfcx::MemDC;
using mfcx::Pen;
using mfcx::Point;
using mfcx::Rect;
using testsupport::PixelAt;

// Tests the mfcx device context's pixel rules by drawing into MemDC pictures or a painted window
// and reading back single pixels, or the bounding box of everything that is not black. The tests
// rely on a new MemDC being all black, so LitPixels and Bounds measure exactly what a call drew.
// The checks cover COLORREF byte order, rectangles and lines that leave out their right, bottom or
// end pixel, text placed by the top-left of its cell, moved logical origins, and a painter handed
// in from outside getting its state back when the DC wrapper ends.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The pixels of the picture that are not black.
std::vector<Point> LitPixels(const QImage& image)
{
    std::vector<Point> lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (PixelAt(image, x, y) != kBlack) lit.emplace_back(x, y);
    return lit;
}

Rect Bounds(const std::vector<Point>& pixels)
{
    // The start values lie far outside any picture, so the first point sets all four edges; an
    // empty list returns this inverted box unchanged.
    Rect box(1 << 20, 1 << 20, -(1 << 20), -(1 << 20));
    // Each point widens the box to cover x..x+1 and y..y+1, so lit pixels (2, 2) and (7, 5) give
    // Rect(2, 2, 8, 6).
    for (const Point& p : pixels)
        box = Rect(std::min<int>(box.left, p.x), std::min<int>(box.top, p.y),
                   std::max<int>(box.right, p.x + 1), std::max<int>(box.bottom, p.y + 1));
    return box;
}

TEST(Drawing, ColoursAreBlueGreenRedFromTheHighByteDown)
{
    // RGB packs red into the low byte and blue into the third, so 0x12, 0x34, 0x56 gives
    // 0x00563412.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(mfcx::ToQColor(RGB(255, 0, 0)), QColor(Qt::red));
    // Pure blue converts to 0x00FF0000 because the blue byte sits in bits 16 to 23.
    EXPECT_EQ(mfcx::ToColorRef(QColor(0, 0, 255)), 0x00FF0000u);

    MemDC dc(4, 4);
    dc.FillSolidRect(Rect(0, 0, 4, 4), RGB(10, 20, 30));
    EXPECT_EQ(PixelAt(dc.Image(), 2, 2), RGB(10, 20, 30));
    EXPECT_EQ(dc.GetBkColor(), RGB(10, 20, 30))
        << "a solid fill sets the background colour, as it always did";
}

TEST(Drawing, RectanglesLeaveOutTheirRightAndBottomEdges)
{
    struct Case
    {
        const char* name;
        Pen pen;
        Brush brush;
        Rect lit; // bounds of what is drawn
        bool interiorFilled;
    };
    // With a pen, the outline of Rect(2, 2, 8, 6) runs from (2, 2) to (7, 5). Without a pen, the
    // fill alone stops one more pixel short, at (6, 4), which gives bounds of Rect(2, 2, 7, 5).
    const Case cases[] = {
        {"outline only", Pen{kRed}, Brush::Hollow(), Rect(2, 2, 8, 6), false},
        {"outline and fill", Pen{kRed}, Brush{kWhite}, Rect(2, 2, 8, 6), true},
        {"fill without pen ends a pixel short", Pen{kRed, 1, mfcx::PenStyle::Null}, Brush{kWhite},
         Rect(2, 2, 7, 5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDC dc(12, 10);
        dc.SelectPen(c.pen);
        dc.SelectBrush(c.brush);
        dc.Rectangle(Rect(2, 2, 8, 6));
        EXPECT_EQ(Bounds(LitPixels(dc.Image())), c.lit);
        // (4, 3) lies strictly inside the outline, so it is lit only when the brush is not hollow.
        EXPECT_EQ(PixelAt(dc.Image(), 4, 3) != kBlack, c.interiorFilled);
        if (c.pen.style != mfcx::PenStyle::Null) {
            EXPECT_EQ(PixelAt(dc.Image(), 2, 2), kRed);
            // (7, 5) is right-1, bottom-1: the far corner of the outline.
            EXPECT_EQ(PixelAt(dc.Image(), 7, 5), kRed);
        }
    }
}

TEST(Drawing, EdgeHelpersDrawInsideTheRectangle)
{
    MemDC dc(10, 10);
    dc.FrameRect(Rect(1, 1, 9, 9), kRed);
    // The one-pixel frame stays within left..right-1 and top..bottom-1, and the interior is left
    // untouched.
    EXPECT_EQ(Bounds(LitPixels(dc.Image())), Rect(1, 1, 9, 9));
    EXPECT_EQ(PixelAt(dc.Image(), 4, 4), kBlack);

    MemDC edges(10, 10);
    // The top-left colour comes first and the bottom-right colour second: the top and left edges
    // are white, the bottom and right edges red.
    edges.Draw3dRect(Rect(1, 1, 9, 9), kWhite, kRed);
    EXPECT_EQ(PixelAt(edges.Image(), 1, 1), kWhite);
    // The top edge stops at x = 7, one short of the right edge at x = 8, which owns the corner.
    EXPECT_EQ(PixelAt(edges.Image(), 7, 1), kWhite);
    EXPECT_EQ(PixelAt(edges.Image(), 8, 1), kRed) << "the far edges run the full length";
    EXPECT_EQ(PixelAt(edges.Image(), 1, 8), kRed);
    EXPECT_EQ(PixelAt(edges.Image(), 8, 8), kRed);
    // (9, 9) is past right-1 and bottom-1, so nothing is drawn there.
    EXPECT_EQ(PixelAt(edges.Image(), 9, 9), kBlack);
}

TEST(Drawing, LinesIncludeTheStartAndLeaveOutTheEndInEveryDirection)
{
    struct Case
    {
        Point from;
        Point to;
    };
    const Case cases[] = {
        {{1, 1}, {8, 1}}, {{8, 3}, {1, 3}}, {{2, 1}, {2, 8}}, {{4, 8}, {4, 1}},
        {{1, 1}, {7, 7}}, {{7, 7}, {1, 1}}, {{1, 8}, {8, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.from.x << "," << c.from.y << ")-(" << c.to.x << "," << c.to.y << ")");
        MemDC dc(10, 10);
        dc.SelectPen(Pen{kRed});
        dc.MoveTo(c.from.x, c.from.y);
        dc.LineTo(c.to.x, c.to.y);
        EXPECT_EQ(PixelAt(dc.Image(), c.from.x, c.from.y), kRed);
        EXPECT_EQ(PixelAt(dc.Image(), c.to.x, c.to.y), kBlack);
        // A line lights one pixel per step along its longer axis, start included and end excluded:
        // (1,8)-(8,4) spans 7 in x and 4 in y, so it lights 7 pixels.
        const auto steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
        EXPECT_EQ(LitPixels(dc.Image()).size(), static_cast<size_t>(steps));
        // LineTo moves the current position to the end point even though that pixel stays unlit.
        EXPECT_EQ(dc.GetCurrentPosition(), c.to);
    }
}

TEST(Drawing, APolylineDrawsItsCornersButNotItsLastPoint)
{
    MemDC dc(10, 10);
    dc.SelectPen(Pen{kRed});
    const POINT points[] = {{1, 1}, {6, 1}, {6, 6}};
    // Each segment leaves out its end point, but the next segment starts there, so only the final
    // point stays unlit.
    dc.Polyline(points);
    EXPECT_EQ(PixelAt(dc.Image(), 6, 1), kRed);
    EXPECT_EQ(PixelAt(dc.Image(), 6, 5), kRed);
    EXPECT_EQ(PixelAt(dc.Image(), 6, 6), kBlack);
    // (1,1)-(6,1) lights x = 1..5 and (6,1)-(6,6) lights y = 1..5, which makes 10 pixels.
    EXPECT_EQ(LitPixels(dc.Image()).size(), 10u);
}

TEST(Drawing, AVerticalGradientRunsFromTheTopColourToTheBottomColour)
{
    MemDC dc(3, 11);
    // true selects a vertical gradient whose last row equals the bottom colour, so over 11 rows
    // the colour moves in 10 steps and row 5 is halfway, RGB(100, 50, 25).
    dc.GradientFill(Rect(0, 0, 3, 11), RGB(0, 0, 0), RGB(200, 100, 50), true);
    EXPECT_EQ(PixelAt(dc.Image(), 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(dc.Image(), 1, 5), RGB(100, 50, 25));
    EXPECT_EQ(PixelAt(dc.Image(), 1, 10), RGB(200, 100, 50));
}

TEST(Drawing, TextOutPlacesTheTopLeftOfTheTextCell)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    MemDC dc(60, 50);
    dc.SelectFont(font);
    // Transparent mode keeps the background out of the picture, so only glyph ink is lit.
    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.SetTextColor(kWhite);
    dc.TextOut(10, 20, "H");
    const QFontMetrics metrics(font);
    const Rect ink = Bounds(LitPixels(dc.Image()));
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 20);
    // The top of the capital H must sit near y + ascent - capHeight, with one pixel of slack.
    EXPECT_LE(ink.top, 20 + metrics.ascent() - metrics.capHeight() + 1)
        << "a capital reaches up to the cap height";
    EXPECT_EQ(ink.bottom, 20 + metrics.ascent()) << "the baseline lies at y + ascent";

    // An opaque background fills exactly the text cell.
    MemDC opaque(60, 50);
    opaque.SelectFont(font);
    // No SetBkMode is called here, so the default mode paints the background over the whole cell
    // that GetTextExtent measures.
    opaque.SetBkColor(RGB(0, 0, 255));
    opaque.TextOut(10, 20, "H");
    const mfcx::Size extent = opaque.GetTextExtent("H");
    EXPECT_EQ(PixelAt(opaque.Image(), 10, 20), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(opaque.Image(), 10 + extent.cx - 1, 20 + extent.cy - 1), RGB(0, 0, 255));
    // The cell is half-open: x + cx and y + cy are the first pixels outside it.
    EXPECT_EQ(PixelAt(opaque.Image(), 10 + extent.cx, 20), kBlack);
    EXPECT_EQ(PixelAt(opaque.Image(), 10, 20 + extent.cy), kBlack);
}

TEST(Drawing, DrawTextAlignsAndMeasures)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    MemDC dc(120, 40);
    dc.SelectFont(font);
    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.SetTextColor(kWhite);
    const Rect box(0, 0, 120, 40);
    dc.DrawText("Play", box, mfcx::kTextCenter | mfcx::kTextVCenter | mfcx::kTextSingleLine);
    const Rect ink = Bounds(LitPixels(dc.Image()));
    // The centre of the ink must land within two pixels of the box centre, 60, horizontally, and
    // within three of 20 vertically.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 60, 2);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 20, 3);

    RECT measured{5, 5, 6, 6};
    // With kTextCalcRect, the rect keeps its left edge, is resized to fit the text, and the return
    // value equals its height.
    const int height = dc.DrawText("Play", measured, mfcx::kTextCalcRect | mfcx::kTextSingleLine);
    EXPECT_EQ(measured.left, 5);
    EXPECT_EQ(measured.right - measured.left, dc.GetTextExtent("Play").cx);
    EXPECT_EQ(measured.bottom - measured.top, height);

    RECT wrapped{0, 0, 40, 0};
    // Breaking on words inside a 40-pixel width needs at least three lines for these four words at
    // 14 pixels.
    dc.DrawText("one two three four", wrapped, mfcx::kTextCalcRect | mfcx::kTextWordBreak);
    EXPECT_LE(wrapped.right, 40);
    EXPECT_GE(wrapped.bottom, 3 * QFontMetrics(font).height()) << "wrapped text grows downwards";

    RECT prefixed{0, 0, 0, 0};
    dc.DrawText("&&A", prefixed, mfcx::kTextCalcRect | mfcx::kTextSingleLine);
    RECT plain{0, 0, 0, 0};
    dc.DrawText("&A", plain, mfcx::kTextCalcRect | mfcx::kTextSingleLine | mfcx::kTextNoPrefix);
    // '&' is a prefix marker by default and '&&' shows one '&', so '&&A' measures the same as '&A'
    // drawn with kTextNoPrefix.
    EXPECT_EQ(prefixed.right, plain.right) << "\"&&\" shows one '&'";
}

TEST(Drawing, AMemoryPictureCopiesIntoAnotherContext)
{
    MemDC source(8, 8);
    source.FillSolidRect(Rect(2, 2, 4, 4), kRed);
    MemDC target(8, 8);
    // The 4 by 4 block read from (2, 2) lands at (4, 4); only the red 2 by 2 at its corner carries
    // colour, so (6, 6) stays black.
    target.BitBlt(4, 4, 4, 4, source, 2, 2);
    EXPECT_EQ(PixelAt(target.Image(), 4, 4), kRed);
    EXPECT_EQ(PixelAt(target.Image(), 5, 5), kRed);
    EXPECT_EQ(PixelAt(target.Image(), 6, 6), kBlack);

    // Logical coordinates of a source with a moved origin: its device
    // (2, 2) is logical (0, 0).
    source.SetWindowOrg(-2, -2);
    MemDC moved(8, 8);
    // The source's logical (0, 0) is device (2, 2), where the red fill begins.
    moved.BitBlt(0, 0, 2, 2, source, 0, 0);
    EXPECT_EQ(PixelAt(moved.Image(), 0, 0), kRed);

    MemDC origin(8, 8);
    origin.SetWindowOrg(3, 3);
    origin.FillSolidRect(Rect(3, 3, 4, 4), kRed);
    EXPECT_EQ(PixelAt(origin.Image(), 0, 0), kRed) << "logical (3, 3) lands on the device's (0, 0)";
}

TEST(Drawing, AHandedOverPainterGetsItsStateBack)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::green));
    painter.setRenderHint(QPainter::Antialiasing, true);
    {
        // The painter's address serves as the handle, and GetHandle returns it unchanged.
        DC dc = DC::FromHandle(reinterpret_cast<HDC>(&painter));
        ASSERT_TRUE(dc.IsValid());
        EXPECT_EQ(dc.GetHandle(), reinterpret_cast<HDC>(&painter));
        // The pen, origin and transform change after SaveDC; the checks after the block expect the
        // painter's pen, antialiasing and identity transform back once the wrapper goes out of
        // scope.
        dc.SaveDC();
        dc.SetWindowOrg(1, 1);
        dc.SelectPen(Pen{kRed});
        dc.MoveTo(1, 1);
        // With the origin at (1, 1), logical (1,1)-(4,1) is device (0,0)-(3,0), which is why (0,
        // 0) ends up red.
        dc.LineTo(4, 1);
    }
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
    EXPECT_TRUE(painter.transform().isIdentity());
    painter.end();
    EXPECT_EQ(PixelAt(picture, 0, 0), kRed);
    EXPECT_FALSE(DC::FromHandle(nullptr).IsValid());
}

// A window paints through the same context.
class PaintedWnd : public mfcx::Wnd
{
public:
    // It must be set before the window paints, because OnPaint calls it without a check.
    std::function<void(DC&)> paint;

protected:
    void OnPaint(DC& dc) override { paint(dc); }
};

TEST(Drawing, AWindowPaintsWithTheSameRules)
{
    PaintedWnd wnd;
    wnd.resize(20, 12);
    wnd.paint = [](DC& dc) {
        dc.FillSolidRect(Rect(0, 0, 20, 12), kBlack);
        dc.SelectPen(Pen{kRed});
        dc.SelectBrush(Brush::Hollow());
        // The same half-open rule as in MemDC applies: the outline of Rect(1, 1, 19, 11) ends at
        // (18, 10).
        dc.Rectangle(Rect(1, 1, 19, 11));
        MemDC buffer(4, 4);
        buffer.FillSolidRect(Rect(0, 0, 4, 4), kWhite);
        // The white 4 by 4 buffer lands on x 8..11 and y 4..7, which covers (9, 5).
        dc.BitBlt(8, 4, 4, 4, buffer, 0, 0);
    };
    const QImage image = testsupport::Grab(wnd);
    EXPECT_EQ(PixelAt(image, 1, 1), kRed);
    EXPECT_EQ(PixelAt(image, 18, 10), kRed);
    EXPECT_EQ(PixelAt(image, 19, 11), kBlack);
    EXPECT_EQ(PixelAt(image, 9, 5), kWhite);
}

} // namespace
