// The position bar: its range, the position under the mouse, the layers it
// paints, and the messages of a press, a drag and a release.

#include "AppTestSupport.h"
#include "StaticProgress.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

namespace {

using apptest::RecordingWnd;
using testsupport::PixelAt;
using testsupport::ProcessUntil;
using testsupport::SendMouse;

// Tests CStaticProgress alone and under a RecordingWnd that receives its notices: range and
// position checks, mapping a pixel to a position, placing the thumb, painting from three bitmaps,
// and the messages a press, a drag and a release post. The BarMessages fixture makes a 200 by 10
// bar with range 0 to 100 and the recorder as notify window, so a press at x means position x / 2.
// Mouse events are sent straight to the bar, and notices come through posted messages and the drag
// timer, so tests pump with ProcessPosted or ProcessUntil before counting.
TEST(ProgressBar, RangeAndPosition)
{
    CStaticProgress bar;
    int minimum = 0;
    int maximum = 0;
    bar.SetRange(5, 5);
    bar.GetRange(minimum, maximum);
    // An empty range (5,5) falls back to 1 to 100.
    EXPECT_EQ(std::make_pair(minimum, maximum), std::make_pair(1, 100));
    bar.SetRange(100, 0);
    bar.GetRange(minimum, maximum);
    // A reversed range (100,0) is swapped to 0 to 100.
    EXPECT_EQ(std::make_pair(minimum, maximum), std::make_pair(0, 100));

    EXPECT_TRUE(bar.SetPos(40));
    EXPECT_FALSE(bar.SetPos(101));
    EXPECT_FALSE(bar.SetPos(-1));
    // Out-of-range values return false and leave the position at 40.
    EXPECT_EQ(bar.GetPos(), 40);
}

TEST(ProgressBar, PositionUnderTheMouse)
{
    CStaticProgress bar;
    bar.Create(nullptr, mfcx::Rect(0, 0, 200, 10), 507, false);
    bar.SetRange(1000, 3000);
    // Over 200 pixels a span of 2000 gives 10 per pixel: x=100 is 2000, x=199 is 2990, and x below
    // 0 or at or past 200 clamps to the ends.
    const std::pair<int, int> cases[] = {{-50, 1000}, {0, 1000}, {100, 2000}, {199, 2990}, {200, 3000}, {900, 3000}};
    for (const auto& [x, pos] : cases) EXPECT_EQ(bar.PosFromX(x), pos) << x;
    bar.SetRange(INT_MIN / 2, INT_MAX / 2);
    // A span close to INT_MAX puts the mapping near overflow; far left of the bar it must still
    // clamp to the minimum.
    EXPECT_EQ(bar.PosFromX(-100000), INT_MIN / 2) << "far outside, the minimum";

    CStaticProgress empty;
    empty.Create(nullptr, mfcx::Rect(0, 0, 0, 10), 507, false);
    // A zero-width bar has no pixels to map, so any x gives 0.
    EXPECT_EQ(empty.PosFromX(5), 0);
}

TEST(ProgressBar, ThumbPlace)
{
    struct Case
    {
        int width, thumb;
        double ratio;
        int left;
    };
    // The cases fit a thumb centred on ratio times width and clamped inside the bar: 0.5 gives 100
    // - 5 = 95, 0.02 with 11 gives 4 - 5.5 clamped to 0, and 0.98 with 12 gives 196 - 6 = 190
    // clamped to 188.
    for (const Case& c : {Case{200, 10, 0.0, 0}, Case{200, 10, 1.0, 190}, Case{200, 10, 0.5, 95},
                          Case{200, 11, 0.02, 0}, Case{200, 12, 0.98, 188}})
        EXPECT_EQ(CStaticProgress::ThumbLeft(c.width, c.thumb, c.ratio), c.left) << c.ratio;
}

TEST(ProgressBar, PaintsTheLayersCutToThePosition)
{
    testsupport::TempDir folder;
    // Solid colours let each layer be told apart by a single pixel.
    const std::string back = apptest::WritePicture(folder.Path() / "progress.bmp", 40, 10, RGB(200, 0, 0));
    const std::string fill = apptest::WritePicture(folder.Path() / "progress_sel.bmp", 40, 10, RGB(0, 200, 0));
    const std::string thumb = apptest::WritePicture(folder.Path() / "thumb.bmp", 10, 6, RGB(0, 0, 200));
    CStaticProgress bar;
    bar.Create(nullptr, mfcx::Rect(0, 0, 200, 10), 507, false);
    bar.SetBitmaps(back.c_str(), fill.c_str());
    bar.SetExtraBitmap(thumb.c_str());
    bar.SetRange(0, 100);
    bar.SetPos(50);
    const QImage shown = testsupport::Grab(bar);
    EXPECT_EQ(PixelAt(shown, 20, 1), RGB(0, 200, 0)) << "filled up to the position";
    EXPECT_EQ(PixelAt(shown, 150, 1), RGB(200, 0, 0)) << "background behind it";
    // Position 50 of 100 puts the thumb's centre at x=100, so the 10 by 6 thumb covers x 95 to 104
    // and, centred in the 10-high bar, rows 2 to 7.
    EXPECT_EQ(PixelAt(shown, 95, 2), RGB(0, 0, 200)) << "thumb centred on the position, vertically centred";
    EXPECT_EQ(PixelAt(shown, 104, 7), RGB(0, 0, 200));
    // Row 1, above the thumb, shows the fill beneath it.
    EXPECT_EQ(PixelAt(shown, 95, 1), RGB(0, 200, 0));

    bar.SetExtraBitmap((folder.Path() / "missing.bmp").c_str());
    // The earlier thumb stays in place when the new picture fails to load.
    EXPECT_EQ(PixelAt(testsupport::Grab(bar), 95, 2), RGB(0, 0, 200)) << "a thumb that does not load changes nothing";
}

class BarMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bar.Create(nullptr, mfcx::Rect(0, 0, 200, 10), 507, false);
        m_bar.SetRange(0, 100);
        m_bar.SetNotifyWnd(m_notify.GetSafeHwnd());
    }

    void Press(int x) { SendMouse(m_bar, QEvent::MouseButtonPress, Qt::LeftButton, {x, 5}, Qt::LeftButton); }
    void Move(int x) { SendMouse(m_bar, QEvent::MouseMove, Qt::NoButton, {x, 5}, Qt::LeftButton); }
    // Press and move hold the left button; release passes no held buttons.
    void Release(int x) { SendMouse(m_bar, QEvent::MouseButtonRelease, Qt::LeftButton, {x, 5}); }

    RecordingWnd m_notify;
    CStaticProgress m_bar;
};

TEST_F(BarMessages, AQuickClickBeginsAndEndsADragOnly)
{
    // x=100 on the 200-wide bar with range 0 to 100 is position 50.
    Press(100);
    Release(100);
    // The drag timer that began with the press finds the drag ended.
    ASSERT_TRUE(testsupport::ProcessPosted());
    ASSERT_EQ(m_notify.Of(WM_PROGRESS_BEGIN_DRAG).size(), 1u);
    EXPECT_EQ(m_notify.Of(WM_PROGRESS_BEGIN_DRAG)[0].wParam, 507u);
    ASSERT_EQ(m_notify.Of(WM_PROGRESS_POS_CHANGED).size(), 1u);
    EXPECT_EQ(m_notify.Of(WM_PROGRESS_POS_CHANGED)[0].lParam, 50);
    // Without a move the drag never reports a position.
    EXPECT_TRUE(m_notify.Of(WM_PROGRESS_DRAGGING).empty());
    EXPECT_FALSE(m_bar.IsDragging());
}

TEST_F(BarMessages, DraggingTellsChangedPositionsOnly)
{
    Press(20);
    Move(100);
    // The move is reported when the drag timer runs, so the test waits for the first notice.
    ProcessUntil([&] { return !m_notify.Of(WM_PROGRESS_DRAGGING).empty(); });
    ASSERT_EQ(m_notify.Of(WM_PROGRESS_DRAGGING).size(), 1u);
    EXPECT_EQ(m_notify.Of(WM_PROGRESS_DRAGGING)[0].lParam, 50);
    EXPECT_TRUE(m_bar.IsDragging());
    // Holding the thumb still tells nothing more: two more ticks of the drag
    // timer pass.
    testsupport::TimerTicks ticks(m_bar);
    ProcessUntil([&] { return ticks.Count() >= 2; });
    EXPECT_EQ(m_notify.Of(WM_PROGRESS_DRAGGING).size(), 1u);
    // Past the end the thumb stops at the maximum.
    Move(400);
    EXPECT_TRUE(ProcessUntil([&] { return m_notify.Of(WM_PROGRESS_DRAGGING).size() == 2; }));
    // x=400 lies past the bar's end and clamps to 100.
    EXPECT_EQ(m_notify.Of(WM_PROGRESS_DRAGGING)[1].lParam, 100);
    Release(400);
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_EQ(m_notify.Of(WM_PROGRESS_POS_CHANGED).back().lParam, 100);

    // Every move is a hover, with the point packed as y * 65536 + x.
    const auto hovers = m_notify.Of(WM_PROGRESS_HOVER);
    ASSERT_EQ(hovers.size(), 2u);
    // Two moves give two hovers; y=5 and x=100 pack to 327680 + 100 = 327780.
    EXPECT_EQ(hovers[0].lParam, (5 << 16) | 100);
}

TEST_F(BarMessages, ADragEndsWhenTheBarIsHidden)
{
    // Shown first so that hiding it is a real change the bar reacts to.
    m_bar.show();
    Press(60);
    m_bar.hide();
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_FALSE(m_bar.IsDragging());
    ASSERT_EQ(m_notify.Of(WM_PROGRESS_POS_CHANGED).size(), 1u) << "the view hears where the drag ended";
    // The press at x=60 is position 30.
    EXPECT_EQ(m_notify.Of(WM_PROGRESS_POS_CHANGED)[0].lParam, 30);
}

} // namespace
