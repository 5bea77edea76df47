// The picker strip and its manager: the strip's metrics, hit test, scroll
// limits, visible share and range as tables; the slider's arithmetic; and
// the windows offscreen: marks drawn, selection, activation, the channel
// menu, the wheel, the slider fitted to the items and scrolling the strip.

#include "AppTestSupport.h"
#include "ImgBase.h"
#include "WindowMessages.h"
#include "WndPickerManager.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using apptest::RecordingWnd;
using mfcx::Point;
using mfcx::Rect;
using testsupport::Grab;
using testsupport::PixelAt;
using testsupport::ProcessUntil;
using testsupport::SendMouse;
using Geometry = CWndPicker::Geometry;

constexpr COLORREF kBackground = RGB(242, 242, 242);
constexpr COLORREF kItemFrame = RGB(139, 139, 140);
constexpr COLORREF kPicture = RGB(20, 60, 200);

TEST(PickerGeometry, ItemMetricsOfTheStrip)
{
    struct Case
    {
        const char* what;
        Rect client;
        bool vertical;
        int count;
        Rect items;
        int itemWidth, itemHeight;
        Rect picture, caption;
        int content;
        double share;
    };
    const Case cases[] = {
        {"down, 160 wide", Rect(0, 0, 160, 400), true, 30, Rect(0, 24, 160, 376), 160, 104,
         Rect(1, 0, 159, 88), Rect(1, 88, 159, 104), 30 * 106 - 2, 352.0 / 104 / 30},
        {"across, 50 high", Rect(0, 0, 600, 50), false, 20, Rect(24, 0, 576, 50), 62, 50, Rect(1, 0, 61, 34),
         Rect(1, 34, 61, 50), 20 * 63 - 1, 552.0 / 62 / 20},
        {"down, everything fits", Rect(0, 0, 160, 400), true, 3, Rect(0, 24, 160, 376), 160, 104,
         Rect(1, 0, 159, 88), Rect(1, 88, 159, 104), 3 * 106 - 2, 1.0},
        {"down, no items", Rect(0, 0, 160, 400), true, 0, Rect(0, 24, 160, 376), 160, 104,
         Rect(1, 0, 159, 88), Rect(1, 88, 159, 104), 0, 1.0},
        {"across, too thin for a picture: no item", Rect(0, 0, 600, 10), false, 20, Rect(24, 0, 576, 10), 0,
         0, Rect(1, 0, -9, -6), Rect(1, -6, -9, 10), 0, 1.0},
        {"down, no room between the margins: the metrics stay", Rect(0, 0, 160, 40), true, 30,
         Rect(0, 24, 160, 16), 80, 80, Rect(), Rect(), 30 * 82 - 2, 0.0},
    };
    for (const Case& c : cases) {
        Geometry before;
        before.count = c.count;
        const Geometry g = CWndPicker::LayoutFor(c.client, c.vertical, before);
        EXPECT_EQ(g.items, c.items) << c.what;
        EXPECT_EQ(g.itemWidth, c.itemWidth) << c.what;
        EXPECT_EQ(g.itemHeight, c.itemHeight) << c.what;
        EXPECT_EQ(g.picture, c.picture) << c.what;
        EXPECT_EQ(g.caption, c.caption) << c.what;
        EXPECT_EQ(g.ContentLength(), c.content) << c.what;
        EXPECT_DOUBLE_EQ(g.VisibleShare(), c.share) << c.what;
    }
    // A strip with no item size never hits an item.
    Geometry before;
    before.count = 20;
    const Geometry thin = CWndPicker::LayoutFor(Rect(0, 0, 600, 10), false, before);
    EXPECT_EQ(thin.IndexAt(0, Point(100, 5)), -1);
    EXPECT_EQ(thin.OffsetToShow(0, 5), 0);
    EXPECT_EQ(thin.RangeAt(40), (std::pair<int, int>{0, 0}));
}

TEST(PickerGeometry, HitTestScrollLimitsAndRangeOfAVerticalStrip)
{
    Geometry before;
    before.count = 30;
    // Items 160 x 104 at a pitch of 106; 352 pixels visible of 3178.
    const Geometry g = CWndPicker::LayoutFor(Rect(0, 0, 160, 400), true, before);
    struct Hit
    {
        int offset;
        Point point;
        int index;
    };
    for (const Hit& h : {Hit{0, Point(10, 24), 0}, Hit{0, Point(10, 23), -1}, Hit{0, Point(10, 376), -1},
                         Hit{0, Point(10, 130), 1}, Hit{200, Point(10, 30), 1},
                         Hit{2826, Point(159, 375), 29}, Hit{0, Point(160, 100), -1}})
        EXPECT_EQ(g.IndexAt(h.offset, h.point), h.index) << h.offset << " " << h.point.x << "," << h.point.y;
    struct Show
    {
        int offset;
        int index;
        int expected;
    };
    for (const Show& s : {Show{0, 0, 0}, Show{0, 2, 0}, Show{0, 3, 318 + 104 - 352}, Show{500, 2, 212},
                          Show{500, 5, 500}, Show{0, 99, 2826}, Show{300, -3, 0}})
        EXPECT_EQ(g.OffsetToShow(s.offset, s.index), s.expected) << s.offset << " " << s.index;
    EXPECT_EQ(g.ClampOffset(5000), 2826);
    EXPECT_EQ(g.ClampOffset(-10), 0);
    // Counted by the item length without its gap: first = o / 104 + 1 on
    // a multiple of 104, else + 2; last = (o + 352) / 104.
    EXPECT_EQ(g.RangeAt(0), (std::pair<int, int>{1, 3}));
    EXPECT_EQ(g.RangeAt(50), (std::pair<int, int>{2, 3}));
    EXPECT_EQ(g.RangeAt(104), (std::pair<int, int>{2, 4}));
    EXPECT_EQ(g.ItemRect(2), Rect(0, 212, 160, 316));
}

TEST(PickerGeometry, ManagerLayoutAndSliderArithmetic)
{
    using M = CWndPickerManager;
    struct Place
    {
        const char* what;
        Rect client;
        bool vertical, slider;
        Rect picker, sliderRect;
    };
    const Place places[] = {
        {"down, slider shown", Rect(0, 0, 92, 414), true, true, Rect(0, 0, 80, 414), Rect(82, 24, 90, 390)},
        {"down, slider hidden", Rect(0, 0, 92, 414), true, false, Rect(0, 0, 90, 414), Rect(92, 24, 92, 390)},
        {"across, slider shown", Rect(0, 0, 600, 120), false, true, Rect(0, 0, 600, 108),
         Rect(24, 110, 576, 118)},
    };
    for (const Place& p : places) {
        const M::Layout layout = M::LayoutFor(p.client, p.vertical, p.slider);
        EXPECT_EQ(layout.picker, p.picker) << p.what;
        EXPECT_EQ(layout.slider, p.sliderRect) << p.what;
    }
    EXPECT_EQ(M::VisibleCount(366, 59), 6);
    EXPECT_EQ(M::VisibleCount(0, 59), 0);
    EXPECT_EQ(M::SliderMaximum(30, 6), 24);
    EXPECT_EQ(M::SliderMaximum(3, 6), 1);
    struct Slide
    {
        int position, count, visible, item;
    };
    // Past the start the slider stands for the last visible item; beyond
    // 97 % of the items for the last one.
    for (const Slide& s : {Slide{0, 30, 6, 0}, Slide{1, 30, 6, 7}, Slide{23, 30, 6, 29}, Slide{24, 30, 6, 29},
                           Slide{91, 100, 6, 97}, Slide{92, 100, 6, 99}, Slide{5, 0, 6, 0}})
        EXPECT_EQ(M::ItemForSliderPos(s.position, s.count, s.visible), s.item)
            << s.position << " of " << s.count;
}

class PickerWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CImgBase::SInitGuidPlus();
        m_main.resize(400, 500);
        m_main.ShowWindow(true);
        m_picture = apptest::WritePicture(m_folder.Path() / "blue.png", 32, 18, kPicture);
    }

    // Item i: the blue picture (none for the odd ones), caption "i", numbers
    // 100 + i and 7.
    std::vector<CWndPicker::Item> Items(int count) const
    {
        std::vector<CWndPicker::Item> items;
        for (int i = 0; i < count; ++i)
            items.push_back({i % 2 == 0 ? m_picture : (m_folder.Path() / "missing.png").string(),
                             QString::number(i), 100 + i, 7, {}});
        return items;
    }

    void Wheel(QWidget& widget, int delta)
    {
        QWheelEvent event(QPointF(50, 100), QPointF(50, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&widget, &event);
    }

    void Click(QWidget& widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        SendMouse(widget, QEvent::MouseButtonPress, button, at, button);
        SendMouse(widget, QEvent::MouseButtonRelease, button, at);
    }

    void DoubleClick(QWidget& widget, QPoint at)
    {
        Click(widget, at);
        SendMouse(widget, QEvent::MouseButtonDblClick, Qt::LeftButton, at, Qt::LeftButton);
        SendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    }

    testsupport::TempDir m_folder;
    std::string m_picture;
    RecordingWnd m_main;  // the top-level window: the channel menu goes there
    RecordingWnd m_owner; // hears the notifications
};

TEST_F(PickerWindows, TheStripDrawsMarksSelectsActivatesAndScrolls)
{
    CWndPicker picker;
    ASSERT_TRUE(picker.Create(m_main.Widget(), Rect(0, 0, 160, 400), CWndPickerManager::kPickerId));
    picker.SetVertical(1);
    picker.Relayout();
    picker.SetNotify(m_owner.GetSafeHwnd(), WM_PICKER_ACTIVATE, WM_PICKER_SEL_CHANGED, WM_PICKER_RANGE);
    for (const CWndPicker::Item& item : Items(30))
        picker.AddItem(item);
    picker.LoadItems();
    ASSERT_TRUE(picker.IsLoaded());

    // Item i lies at y = 24 + 106 i (its frame 104 high); its picture one
    // pixel right of the frame's left.
    QImage image = Grab(picker);
    EXPECT_EQ(PixelAt(image, 80, 12), kBackground) << "the end margin";
    EXPECT_EQ(PixelAt(image, 80, 60), kPicture) << "item 0's picture";
    EXPECT_EQ(PixelAt(image, 80, 170), kBackground) << "item 1's picture did not load";
    EXPECT_EQ(PixelAt(image, 0, 60), RGB(255, 0, 0)) << "the selection (item 0) in red";
    EXPECT_EQ(PixelAt(image, 0, 170), kItemFrame);
    SendMouse(picker, QEvent::MouseMove, Qt::NoButton, QPoint(80, 170));
    EXPECT_EQ(picker.GetHover(), 1);
    EXPECT_EQ(PixelAt(Grab(picker), 0, 170), RGB(40, 40, 40)) << "the hover item";
    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    EXPECT_TRUE(Grab(picker).save(ZV_BINARY_DIR "/screenshots/picker-strip.png"));

    // A click on the selection tells nothing; on another item the new
    // selection; a double click activates it; one on the margin nothing.
    Click(picker, QPoint(80, 60));
    DoubleClick(picker, QPoint(80, 24 + 212 + 10));
    DoubleClick(picker, QPoint(80, 390));
    EXPECT_TRUE(ProcessUntil([&] { return m_owner.messages.size() >= 2; }));
    ASSERT_TRUE(testsupport::ProcessPosted()); // past any further message
    EXPECT_EQ(picker.GetCurSel(), 2);
    ASSERT_EQ(m_owner.messages.size(), 2u);
    EXPECT_EQ(m_owner.messages[0].message, static_cast<UINT>(WM_PICKER_SEL_CHANGED));
    EXPECT_EQ(m_owner.messages[0].wParam, 2u);
    EXPECT_EQ(m_owner.messages[1].message, static_cast<UINT>(WM_PICKER_ACTIVATE));
    EXPECT_EQ(m_owner.messages[1].wParam, 2u);

    // A right click selects the item and asks the main window for its menu.
    m_owner.messages.clear();
    Click(picker, QPoint(80, 24 + 318 + 10), Qt::RightButton);
    EXPECT_TRUE(ProcessUntil(
        [&] { return !m_owner.Of(WM_PICKER_SEL_CHANGED).empty() && !m_main.Of(WM_CHANNEL_MENU).empty(); }));
    ASSERT_TRUE(testsupport::ProcessPosted()); // past any further message
    ASSERT_EQ(m_owner.Of(WM_PICKER_SEL_CHANGED).size(), 1u);
    EXPECT_EQ(m_owner.Of(WM_PICKER_SEL_CHANGED)[0].wParam, 3u);
    ASSERT_EQ(m_main.Of(WM_CHANNEL_MENU).size(), 1u);
    EXPECT_EQ(m_main.Of(WM_CHANNEL_MENU)[0].wParam, 3u);

    // The wheel scrolls 40 pixels a notch and tells the range.
    EXPECT_EQ(picker.GetOffset(), 318 + 104 - 352) << "the item clicked was made visible";
    picker.ScrollTo(0);
    m_owner.messages.clear();
    Wheel(picker, 120);
    Wheel(picker, -120);
    EXPECT_TRUE(ProcessUntil([&] { return m_owner.Of(WM_PICKER_RANGE).size() >= 2; }));
    ASSERT_TRUE(testsupport::ProcessPosted()); // past any further message
    EXPECT_EQ(picker.GetOffset(), 40);
    ASSERT_EQ(m_owner.Of(WM_PICKER_RANGE).size(), 2u);
    EXPECT_EQ(m_owner.Of(WM_PICKER_RANGE)[0].wParam, 1u) << "at the start already";
    EXPECT_EQ(m_owner.Of(WM_PICKER_RANGE)[1].wParam, 2u);
    EXPECT_EQ(m_owner.Of(WM_PICKER_RANGE)[1].lParam, 3);
    picker.EnsureVisible(29);
    EXPECT_EQ(picker.GetOffset(), 2826);
    image = Grab(picker);
    EXPECT_EQ(PixelAt(image, 80, 24 + 28 * 106 - 2826 + 40), kPicture) << "item 28, scrolled into view";
    EXPECT_EQ(PixelAt(image, 80, 24 + 29 * 106 - 2826 + 40), kBackground) << "item 29, without a picture";

    // Clearing for a list that holds the selection keeps it; for a shorter
    // one it starts again at the top.
    picker.ClearItems(10);
    EXPECT_EQ(picker.GetCurSel(), 3);
    EXPECT_EQ(picker.GetOffset(), 2826);
    EXPECT_EQ(PixelAt(Grab(picker), 0, 60), kBackground) << "no strip after clearing";
    picker.ClearItems(2);
    EXPECT_EQ(picker.GetCurSel(), 0);
    EXPECT_EQ(picker.GetOffset(), 0);
    EXPECT_EQ(picker.GetItem(0).caption, QString()) << "an empty item for an invalid index";
}

TEST_F(PickerWindows, TheManagerFitsItsSliderScrollsTheStripAndPlaysTheItem)
{
    CWndPickerManager manager;
    ASSERT_TRUE(manager.Create(m_main.Widget(), Rect(0, 0, 92, 414), 404));
    manager.SetVertical(1);
    manager.SetNotify(m_owner.GetSafeHwnd(), WM_PLAY_GROUP);
    CWndPicker& picker = manager.GetPicker();
    CWndPickerSlider& slider = manager.GetSlider();

    // Three items fit: no slider, the strip takes its room.
    manager.SetItemCount(3);
    for (const CWndPicker::Item& item : Items(3))
        manager.AddItem(item);
    manager.Reload();
    EXPECT_FALSE(manager.IsSliderShown());
    EXPECT_FALSE(slider.IsWindowVisible());
    EXPECT_EQ(picker.GetClientRect(), Rect(0, 0, 90, 414));

    // Thirty do not: the slider shows the visible share and stands for the
    // items that do not fit.
    manager.SetItemCount(30);
    EXPECT_EQ(slider.GetRangeMax(), 100);
    EXPECT_DOUBLE_EQ(slider.GetThumbRatio(), 0.5);
    for (const CWndPicker::Item& item : Items(30))
        manager.AddItem(item);
    manager.Reload();
    EXPECT_TRUE(manager.IsSliderShown());
    EXPECT_TRUE(slider.IsWindowVisible());
    EXPECT_EQ(picker.GetClientRect(), Rect(0, 0, 80, 414));
    const Geometry& g = picker.GetGeometry();
    EXPECT_EQ(g.itemHeight, 59);
    EXPECT_DOUBLE_EQ(slider.GetThumbRatio(), picker.GetVisibleShare());
    EXPECT_EQ(manager.GetVisibleCount(), 366 / 60);
    EXPECT_EQ(slider.GetRangeMax(), 30 - 6);

    // The slider at its end shows the last item; back at 0 the first.
    manager.SendMsg(WM_SLIDER_DRAGGING, CWndPickerManager::kSliderId, 24);
    EXPECT_EQ(picker.GetOffset(), g.ClampOffset(1 << 20));
    manager.SendMsg(WM_SLIDER_POS_SET, CWndPickerManager::kSliderId, 0);
    EXPECT_EQ(picker.GetOffset(), 0);
    // The wheel over the strip moves the slider to the first visible item.
    Wheel(picker, -120);
    Wheel(picker, -120);
    EXPECT_TRUE(ProcessUntil([&] { return slider.GetPos() == 80 / 59 + 2; }));
    EXPECT_EQ(picker.GetOffset(), 80);

    // Selecting from outside scrolls the item into view and moves the slider.
    manager.SetCurSel(12);
    EXPECT_EQ(picker.GetCurSel(), 12);
    EXPECT_EQ(slider.GetPos(), 12);
    const int shown = picker.GetOffset();
    EXPECT_LE(shown, 12 * 61);
    EXPECT_GE(shown + g.VisibleLength(), 12 * 61 + 59);

    // A double click plays the item: the owner's message with its numbers.
    const int y = g.items.top + 12 * 61 - shown + 20;
    DoubleClick(picker, QPoint(40, y));
    ASSERT_TRUE(ProcessUntil([&] { return !m_owner.Of(WM_PLAY_GROUP).empty(); }));
    ASSERT_TRUE(testsupport::ProcessPosted()); // past any further message
    ASSERT_EQ(m_owner.Of(WM_PLAY_GROUP).size(), 1u) << "once";
    EXPECT_EQ(m_owner.Of(WM_PLAY_GROUP)[0].wParam, 112u);
    EXPECT_EQ(m_owner.Of(WM_PLAY_GROUP)[0].lParam, 7);
    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    EXPECT_TRUE(Grab(manager).save(ZV_BINARY_DIR "/screenshots/picker-manager.png"));
}

} // namespace
