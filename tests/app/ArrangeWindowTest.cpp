// The pane arrangement: layout codes as rectangles, and the windows it
// moves, hides and shows.

#include "ArrangeWindow.h"
#include "QtTestSupport.h"
#include "Wnd.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using mfcx::Rect;

TEST(LayoutCodes, ForACountOfWindows)
{
    const std::pair<int, int> cases[] = {{1, 10},  {2, 20},  {4, 20},  {5, 30},  {9, 30},  {10, 40}, {16, 40},
                                         {17, 50}, {25, 50}, {26, 71}, {32, 71}, {33, 80}, {64, 80}, {65, 10},
                                         {0, 10},  {-3, 10}};
    for (const auto& [count, code] : cases) EXPECT_EQ(LayoutCodeForCount(count), code) << count;
}

TEST(LayoutCodes, AsRectangles)
{
    struct Case
    {
        int code;
        RECT area;
        size_t window;
        Rect expected;
    };
    const Case cases[] = {
        // A cell map joins cells: 100 x 100 cells, each inset by one pixel.
        {42, {0, 0, 400, 400}, 0, Rect(1, 1, 199, 199)},
        {42, {0, 0, 400, 400}, 1, Rect(201, 1, 399, 199)},
        {42, {0, 0, 400, 400}, 2, Rect(1, 201, 99, 299)},
        {42, {0, 0, 400, 400}, 9, Rect(301, 301, 399, 399)},
        // A grid fills rows from the left; the area's offset counts.
        {20, {10, 20, 210, 220}, 3, Rect(111, 121, 209, 219)},
        {50, {0, 0, 500, 500}, 15, Rect(1, 301, 99, 399)},
        {31, {0, 0, 300, 300}, 0, Rect(1, 1, 199, 199)},
        {71, {0, 0, 700, 700}, 3, Rect(201, 201, 499, 499)},
        {10, {0, 0, 640, 480}, 0, Rect(1, 1, 639, 479)},
    };
    for (const Case& c : cases) {
        const std::vector<Rect> rects = CArrangeWindow::LayoutRects(c.area, c.code);
        ASSERT_LT(c.window, rects.size()) << c.code;
        EXPECT_EQ(rects[c.window], c.expected) << "code " << c.code << " window " << c.window;
    }
    EXPECT_EQ(CArrangeWindow::LayoutRects(RECT{0, 0, 500, 500}, 50).size(), 25u);
    EXPECT_TRUE(CArrangeWindow::LayoutRects(RECT{0, 0, 0, 300}, 20).empty());
    // Cells of a tiny area are at least one pixel apart.
    const std::vector<Rect> tiny = CArrangeWindow::LayoutRects(RECT{0, 0, 3, 3}, 40);
    EXPECT_EQ(tiny[1].left - tiny[0].left, 1);
    EXPECT_EQ(tiny[4].top - tiny[0].top, 1);
    // A custom grid has no cell map.
    EXPECT_EQ(CArrangeWindow::LayoutRects(RECT{0, 0, 300, 200}, 42, true, 3, 2).size(), 6u);
}

TEST(LayoutCodes, EveryCellMapTilesItsGrid)
{
    for (int code : {31, 41, 42, 51, 52, 53, 54, 55, 56, 57, 71}) {
        int columns = 0;
        int rows = 0;
        const int count = CArrangeWindow::GetLayout(code, nullptr, &columns, &rows);
        const int side = 100 * columns;
        const std::vector<Rect> rects = CArrangeWindow::LayoutRects(RECT{0, 0, side, side}, code);
        ASSERT_EQ(static_cast<int>(rects.size()), count) << code;
        int cells = 0;
        for (size_t i = 0; i < rects.size(); ++i) {
            // Each window covers whole cells (98 x 98 plus 100 per further cell).
            EXPECT_EQ((rects[i].Width() + 2) % 100, 0) << code << " window " << i;
            cells += (rects[i].Width() + 2) / 100 * ((rects[i].Height() + 2) / 100);
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_TRUE(rects[i].Intersect(rects[j]).IsEmpty()) << code << ": " << i << " and " << j;
        }
        EXPECT_EQ(cells, columns * rows) << code;
    }
}

class Arrangement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent.resize(800, 600);
        for (auto& window : m_windows) {
            window = std::make_unique<mfcx::Wnd>();
            window->Create(&m_parent, Rect(), 0);
            m_arrange.AddWindow(window.get(), true);
        }
        m_arrange.AddWindow(m_windows[0].get(), true);
    }

    std::vector<int> Visible() const
    {
        std::vector<int> shown;
        for (size_t i = 0; i < m_windows.size(); ++i) {
            if (!m_windows[i]->isHidden()) shown.push_back(static_cast<int>(i));
        }
        return shown;
    }

    Rect Place(int i) const
    {
        const QRect g = m_windows[i]->geometry();
        return Rect(g.left(), g.top(), g.right() + 1, g.bottom() + 1);
    }

    QWidget m_parent;
    std::array<std::unique_ptr<mfcx::Wnd>, 16> m_windows;
    CArrangeWindow m_arrange;
    const RECT m_area{0, 0, 400, 400};
};

TEST_F(Arrangement, AGridShowsTheWindowsOfItsCells)
{
    m_arrange.Arrange(&m_area, 50, true);
    EXPECT_EQ(Visible().size(), 16u) << "sixteen windows fill the first sixteen of 25 cells";
    EXPECT_EQ(Place(15), Rect(1, 241, 79, 319));
    EXPECT_EQ(m_arrange.GetLayoutCount(), 25);

    m_arrange.Arrange(&m_area, 20, true);
    EXPECT_EQ(Visible(), (std::vector<int>{0, 1, 2, 3}));

    // The same layout in the same area again moves nothing...
    m_windows[0]->MoveWindow(Rect(5, 5, 50, 50));
    m_arrange.Arrange(&m_area, 20, true);
    EXPECT_EQ(Place(0), Rect(5, 5, 50, 50));
    // ...unless asked for a custom grid.
    m_arrange.Arrange(&m_area, 20, true, true, 2, 2);
    EXPECT_EQ(Place(0), Rect(1, 1, 199, 199));
}

TEST_F(Arrangement, AWindowAloneStaysAloneThroughAResize)
{
    m_arrange.Arrange(&m_area, 40, true);
    m_arrange.ShowSingle(&m_area, 5);
    EXPECT_EQ(Visible(), std::vector<int>{5});
    EXPECT_EQ(m_arrange.GetCurrentLayout(), 10);

    const RECT larger{0, 0, 600, 500};
    m_arrange.Relayout(&larger);
    EXPECT_EQ(Visible(), std::vector<int>{5});
    EXPECT_EQ(Place(5), Rect(1, 1, 599, 499));
}

TEST_F(Arrangement, ToggleSingleGoesBackToTheLastGrid)
{
    m_arrange.Arrange(&m_area, 30, true);
    m_arrange.ToggleSingle(7);
    EXPECT_EQ(Visible(), std::vector<int>{7});
    EXPECT_EQ(m_arrange.GetLayoutCount(), 1);
    EXPECT_FALSE(m_arrange.IsGridMode());

    m_arrange.ToggleSingle(7);
    EXPECT_EQ(Visible().size(), 9u);
    EXPECT_EQ(m_arrange.GetCurrentLayout(), 30);
    EXPECT_TRUE(m_arrange.IsGridMode());

    // A resize in the grid lays the grid out in the new area.
    const RECT wider{0, 0, 600, 300};
    m_arrange.Relayout(&wider);
    EXPECT_EQ(Place(8), Rect(401, 201, 599, 299));

    // A grid laid out while one window stood alone (the next group opened)
    // is the grid the next toggle leaves: one window alone again.
    m_arrange.ToggleSingle(2);
    m_arrange.Arrange(&wider, 20, true);
    EXPECT_TRUE(m_arrange.IsGridMode());
    m_arrange.ToggleSingle(3);
    EXPECT_EQ(Visible(), std::vector<int>{3});
}

} // namespace
