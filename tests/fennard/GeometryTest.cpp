/*
 * Checks the view arithmetic from DrawGeometry.h against worked numbers. SourceRect picks the part
 * of a picture that is shown for the zoom, play rectangle and split settings. PanTo moves the zoom
 * centre by a pointer drag. PictureToWindow and WindowToPicture map between picture and window
 * pixels. Small builders set only the ViewSettings fields of one case, and each table row runs
 * under SCOPED_TRACE so a failure names its case.
 */
#include "DrawGeometry.h"

#include <gtest/gtest.h>

namespace {

struct SourceCase
{
    const char* name;
    int width, height;
    ViewSettings view;
    ViewRect expected;
};

ViewSettings Zoomed(int factor, int x, int y)
{
    ViewSettings view;
    view.zoom = factor;
    view.zoomX = x;
    view.zoomY = y;
    return view;
}

ViewSettings WithPlayRect(RECT rect, int split = 0)
{
    ViewSettings view;
    view.hasPlayRect = true;
    view.playRect = rect;
    view.split = split;
    return view;
}

ViewSettings Split(int split)
{
    ViewSettings view;
    view.split = split;
    return view;
}

TEST(DrawGeometry, SourceRectangles)
{
    // The expected rectangles put zoomX and zoomY on a 0..1000 scale. At zoom 200, 500 centres a
    // 352 x 288 window at 176,144, and 1000 pushes it to the far corner but not past it. An odd
    // play rectangle has its left and top rounded down to even pixels while its right and bottom
    // stay, so {101,51,301,251} becomes 100,50 with size 201 x 201.
    const SourceCase cases[] = {
        {"whole picture", 704, 576, {}, {0, 0, 704, 576}},
        {"zoom 200 at the centre", 704, 576, Zoomed(200, 500, 500), {176, 144, 352, 288}},
        {"zoom 400 at the top-left corner stays inside", 704, 576, Zoomed(400, 0, 0), {0, 0, 176, 144}},
        {"zoom 200 at the bottom-right corner", 704, 576, Zoomed(200, 1000, 1000), {352, 288, 352, 288}},
        {"zoom below 100 shows all", 704, 576, Zoomed(50, 500, 500), {0, 0, 704, 576}},
        {"play rectangle", 704, 576, WithPlayRect({100, 50, 300, 250}), {100, 50, 200, 200}},
        {"play rectangle clipped to the picture",
         704,
         576,
         WithPlayRect({600, 500, 900, 700}),
         {600, 500, 104, 76}},
        {"play rectangle outside shows all", 704, 576, WithPlayRect({800, 0, 900, 100}), {0, 0, 704, 576}},
        {"inverted play rectangle shows all", 704, 576, WithPlayRect({300, 300, 100, 100}), {0, 0, 704, 576}},
        {"odd play rectangle starts on even pixels",
         704,
         576,
         WithPlayRect({101, 51, 301, 251}),
         {100, 50, 201, 201}},
        {"quarter 1", 704, 576, Split(1), {0, 0, 352, 288}},
        {"quarter 2", 704, 576, Split(2), {352, 0, 352, 288}},
        {"quarter 3", 704, 576, Split(3), {0, 288, 352, 288}},
        {"quarter 4", 704, 576, Split(4), {352, 288, 352, 288}},
        {"unknown split shows all", 704, 576, Split(5), {0, 0, 704, 576}},
        {"quarter of the play rectangle",
         704,
         576,
         WithPlayRect({100, 100, 300, 300}, 4),
         {200, 200, 100, 100}},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SourceRect(c.width, c.height, c.view), c.expected);
    }
}

TEST(DrawGeometry, PanningMovesAgainstThePointerAndStopsAtTheEdges)
{
    struct PanCase
    {
        const char* name;
        bool mirrored;
        int toX, toY;
        int zoomX, zoomY;
    };
    // Each drag starts with the pointer at 500,500 and the centre at 500,500 at zoom 200. Dragging
    // 250 pixels left raises zoomX by 125, or lowers it when mirrored. The centre is held in
    // 250..750, where the half-size window still fits, so the far drag stops at 750 and 250.
    const PanCase cases[] = {
        {"drag left shows more of the right", false, 250, 500, 625, 500},
        {"drag up shows more of the bottom", false, 500, 400, 500, 550},
        {"mirrored drag left shows more of the left", true, 250, 500, 375, 500},
        {"far drag stops at the edge", false, -2000, 3000, 750, 250},
    };
    for (const PanCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewSettings view = Zoomed(200, 500, 500);
        view.mirrored = c.mirrored;
        const PanState pan{true, 500, 500, view.zoomX, view.zoomY};
        PanTo(view, pan, c.toX, c.toY);
        EXPECT_EQ(view.zoomX, c.zoomX);
        EXPECT_EQ(view.zoomY, c.zoomY);
    }
    ViewSettings idle = Zoomed(200, 500, 500);
    PanTo(idle, PanState{}, 0, 0);
    EXPECT_EQ(idle.zoomX, 500) << "no drag, no move";
}

TEST(DrawGeometry, PictureRectanglesInTheWindow)
{
    // With 352 x 288 shown in 704 x 576, each picture pixel covers two window pixels. The clipped
    // case becomes {176,144,24,16} and then 48 x 32 in the window. When mirrored, window x 0 reads
    // the rightmost shown column, 176 + 703 / 2 = 527.
    const ViewRect source{176, 144, 352, 288}; // zoom 200 on 704 x 576
    EXPECT_EQ(PictureToWindow({176, 144, 176, 144}, source, 704, 576, false), (ViewRect{0, 0, 352, 288}));
    EXPECT_EQ(PictureToWindow({176, 144, 176, 144}, source, 704, 576, true), (ViewRect{352, 0, 352, 288}));
    EXPECT_EQ(PictureToWindow({0, 0, 200, 160}, source, 704, 576, false), (ViewRect{0, 0, 48, 32}))
        << "clipped to the shown part";
    EXPECT_EQ(PictureToWindow({0, 0, 100, 100}, source, 704, 576, false), (ViewRect{})) << "outside";

    const POINT left = WindowToPicture(0, 0, source, 704, 576, false);
    EXPECT_EQ(left.x, 176);
    EXPECT_EQ(left.y, 144);
    const POINT mirrored = WindowToPicture(0, 575, source, 704, 576, true);
    EXPECT_EQ(mirrored.x, 527);
    EXPECT_EQ(mirrored.y, 431);
}

} // namespace
