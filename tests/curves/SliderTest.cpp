// The scroll sliders: thumb geometry, positions from points, the wheel at
// the ends, and the notifications of presses and drags.

#include "QtTestSupport.h"
#include "WindowMessages.h"
#include "WndPickerSlider.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using mfcx::Rect;
using testsupport::ProcessPosted;
using testsupport::SendMouse;

// Records the id and lParam of each message it gets, in the order they arrive. The tests compare
// this list with the notifications they expect.
class Receiver : public mfcx::Wnd
{
public:
    std::vector<std::pair<UINT, LPARAM>> messages;

protected:
    LRESULT OnMessage(mfcx::Msg& msg) override
    {
        messages.emplace_back(msg.message, msg.lParam);
        return 0;
    }
};

TEST(SliderGeometry, ThumbAndPositionsOfAHundredPixelTrack)
{
    const Rect track(0, 0, 100, 10);
    // A ratio of 0.1 still gives a thumb of 20 pixels.
    EXPECT_EQ(CWndPickerSlider::ThumbLength(track, 0.3, false), 28);
    EXPECT_EQ(CWndPickerSlider::ThumbLength(track, 0.1, false), 20);
    EXPECT_EQ(CWndPickerSlider::ThumbLength(track, 1.0, false), 98);
    EXPECT_EQ(CWndPickerSlider::ThumbRect(track, 0.3, 0.0, false), Rect(0, 0, 28, 10));
    EXPECT_EQ(CWndPickerSlider::ThumbRect(track, 0.3, 1.0, false), Rect(72, 0, 100, 10));
    // At position 0.5 the thumb is centred: (100 - 28) / 2 = 36 gives 36..64.
    EXPECT_EQ(CWndPickerSlider::ThumbRect(track, 0.3, 0.5, false), Rect(36, 0, 64, 10));
    struct Case
    {
        int x;
        int pos;
    };
    // Points left of the track give the range minimum and points right of it give the maximum. The
    // position jumps from 85 to 100 between x 85 and x 86.
    for (const Case c : {Case{86, 100}, Case{85, 85}, Case{0, 0}, Case{-5, 0}, Case{150, 100}})
        EXPECT_EQ(CWndPickerSlider::PosFromPoint(track, 0.3, false, mfcx::Point(c.x, 5), 0, 100), c.pos) << c.x;
    // Vertical: at least 50 long, ending at the bottom at most.
    const Rect column(0, 0, 8, 200);
    // A ratio of 0.25 of 200 pixels gives a thumb of 50, which at position 1.0 spans rows
    // 150..200.
    EXPECT_EQ(CWndPickerSlider::ThumbRect(column, 0.25, 1.0, true), Rect(0, 150, 8, 200));
    EXPECT_EQ(CWndPickerSlider::PosFromPoint(column, 0.25, true, mfcx::Point(4, 175), 0, 16), 16);
    // An empty track yields the range minimum.
    EXPECT_EQ(CWndPickerSlider::PosFromPoint(Rect(), 0.25, true, mfcx::Point(4, 175), 0, 16), 0);
}

TEST(Slider, RatioRangeAndPositionAreHeldToTheirLimits)
{
    CWndPickerSlider slider;
    slider.SetThumbRatio(1.0);
    // The thumb ratio is held within 0.01..0.99.
    EXPECT_DOUBLE_EQ(slider.GetThumbRatio(), 0.99);
    slider.SetThumbRatio(0);
    EXPECT_DOUBLE_EQ(slider.GetThumbRatio(), 0.01);
    slider.SetRange(0, 50);
    slider.SetRange(10, 5); // ignored
    EXPECT_EQ(slider.GetRangeMax(), 50);
    slider.SetPos(80);
    // The position is held at the range maximum.
    EXPECT_EQ(slider.GetPos(), 50);
}

TEST(Slider, PressesWheelsAndDragsNotifyTheirWindow)
{
    Receiver owner;
    ASSERT_TRUE(owner.Create(nullptr, Rect(0, 0, 200, 50), 1, false));
    CWndPickerSlider slider;
    ASSERT_TRUE(slider.Create(&owner, Rect(0, 0, 100, 10), 2012, true));
    slider.SetNotify(owner.GetSafeHwnd(), WM_SLIDER_POS_SET, WM_SLIDER_DRAGGING);
    slider.SetThumbRatio(0.3);

    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(50, 5), QPointF(50, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &event);
        // Delivers the notifications the slider posted, so they reach the owner's list before it
        // is checked.
        ASSERT_TRUE(ProcessPosted());
    };
    wheel(120); // at the minimum already
    EXPECT_TRUE(owner.messages.empty());
    // A wheel step down moves the position by one and posts WM_SLIDER_POS_SET with the new
    // position.
    wheel(-120);
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0], (std::pair<UINT, LPARAM>{WM_SLIDER_POS_SET, 1}));

    owner.messages.clear();
    SendMouse(slider, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(50, 5), Qt::LeftButton);
    SendMouse(slider, QEvent::MouseMove, Qt::NoButton, QPoint(60, 5), Qt::LeftButton);
    SendMouse(slider, QEvent::MouseMove, Qt::NoButton, QPoint(60, 5), Qt::LeftButton);
    // The press posts the position under the point. Each move while the button is held posts a
    // drag notification, even when repeated at the same point. The move after the release posts
    // nothing.
    SendMouse(slider, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(60, 5));
    SendMouse(slider, QEvent::MouseMove, Qt::NoButton, QPoint(70, 5));
    ASSERT_TRUE(ProcessPosted());
    const std::vector<std::pair<UINT, LPARAM>> expected = {
        {WM_SLIDER_POS_SET, 50}, {WM_SLIDER_DRAGGING, 60}, {WM_SLIDER_DRAGGING, 60}};
    EXPECT_EQ(owner.messages, expected);
    wheel(-120);
    slider.SetPos(100);
    owner.messages.clear();
    // At the range maximum a further step down posts nothing.
    wheel(-120); // at the maximum
    EXPECT_TRUE(owner.messages.empty());
}

} // namespace
