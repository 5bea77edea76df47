// The curve window base: its layout, the cursor that clicks move, the
// wheel's zoom with its label, the time slider's scrolling and the row
// slider's claim on the wheel.

#include "CurveTestSupport.h"
#include "WindowMessages.h"
#include "WndCurveBase.h"
#include "WndIO.h"
#include "WndSensor.h"
#include "WndSpeedCurve.h"

#include <gtest/gtest.h>

#include <QScreen>

#include <functional>
#include <memory>

namespace {

using curvetest::CreateAt;
using mfcx::Rect;
using testsupport::ProcessUntil;
using testsupport::SendMouse;

// Wraps the base's time-text formatting to count its calls and remember the point it was given,
// then defers to the base, so a test can tell whether a click refreshed the cursor text even when
// the cursor did not move.
class CountingCurve : public CWndCurveBase
{
public:
    int formats = 0;
    mfcx::Point lastPoint;

protected:
    QString FormatTimeText(double second, mfcx::Point point) override
    {
        ++formats;
        lastPoint = point;
        return CWndCurveBase::FormatTimeText(second, point);
    }
};

// Worked numbers for an 800 x 200 client with a 50-pixel label column and a 12-pixel slider: the
// time slider takes rows 188..200 and the plot ends at 760. Turning the row slider on moves the
// plot's right edge to 748 and puts the slider at 752..760. The 60-pixel zoom label stays centred
// on the body: 375..435 around 405, or 369..429 around 399.
TEST(CurveLayout, PlacesBandsAroundThePlot)
{
    struct Case
    {
        bool rowSlider;
        CurveLayout expected;
    };
    CurveLayout plain;
    plain.plotArea = Rect(0, 0, 760, 188);
    plain.plot = Rect(50, 4, 760, 178);
    plain.cursorText = Rect(50, 4, 760, 18);
    plain.axisBand = Rect(50, 18, 760, 38);
    plain.topBand = Rect(0, 0, 760, 38);
    plain.body = Rect(50, 42, 760, 178);
    plain.zoomLabel = Rect(375, 52, 435, 168);
    plain.timeSliderArea = Rect(0, 188, 800, 200);
    plain.timeSlider = Rect(1, 188, 799, 198);
    // Starts from the plain layout, so the time-slider rectangles it keeps show that the row
    // slider changes only the plot side and leaves the time slider alone.
    CurveLayout rows = plain;
    rows.plotArea = Rect(0, 0, 748, 188);
    rows.plot = Rect(50, 4, 748, 178);
    rows.cursorText = Rect(50, 4, 748, 18);
    rows.axisBand = Rect(50, 18, 748, 38);
    rows.topBand = Rect(0, 0, 748, 38);
    rows.body = Rect(50, 42, 748, 178);
    rows.zoomLabel = Rect(369, 52, 429, 168);
    rows.rowSlider = Rect(752, 38, 760, 178);
    for (const Case& c : {Case{false, plain}, Case{true, rows}}) {
        const CurveLayout got = LayoutCurveWindow(Rect(0, 0, 800, 200), 50, 12, true, c.rowSlider);
        EXPECT_EQ(got.plotArea, c.expected.plotArea);
        EXPECT_EQ(got.plot, c.expected.plot);
        EXPECT_EQ(got.cursorText, c.expected.cursorText);
        EXPECT_EQ(got.axisBand, c.expected.axisBand);
        EXPECT_EQ(got.topBand, c.expected.topBand);
        EXPECT_EQ(got.body, c.expected.body);
        EXPECT_EQ(got.zoomLabel, c.expected.zoomLabel);
        EXPECT_EQ(got.timeSliderArea, c.expected.timeSliderArea);
        EXPECT_EQ(got.timeSlider, c.expected.timeSlider);
        EXPECT_EQ(got.rowSlider, c.expected.rowSlider);
    }
}

class CurveWindowTest : public curvetest::CurveTest
{
};

// The plot begins at x 50, so x 10 lies in the label column left of it.
TEST_F(CurveWindowTest, ClicksInThePlotMoveTheCursorAndOthersOnlyRefreshItsText)
{
    CountingCurve curve;
    CreateAt(curve, 800, 200);
    const Rect plot = curve.GetLayout().plot;
    SendMouse(curve, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(plot.left + 355, 100), Qt::LeftButton);
    SendMouse(curve, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(plot.left + 355, 100));
    EXPECT_EQ(curve.GetCursorX(), plot.left + 355);
    // The cursor second is the plot time at that x, truncated to an int.
    EXPECT_EQ(curve.GetTimeScale().GetCursor(), static_cast<int>(curve.GetTimeScale().XToTime(plot.left + 355)));
    EXPECT_EQ(curve.GetCursorText(), curve.GetTimeScale().FormatCursor());

    const int second = curve.GetTimeScale().GetCursor();
    const int formats = curve.formats;
    // A press left of the plot leaves both the cursor x and its second unchanged, yet formats the
    // text exactly once with that press point.
    SendMouse(curve, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 100), Qt::LeftButton);
    EXPECT_EQ(curve.GetCursorX(), plot.left + 355);
    EXPECT_EQ(curve.GetTimeScale().GetCursor(), second);
    EXPECT_EQ(curve.formats, formats + 1);
    EXPECT_EQ(curve.lastPoint, mfcx::Point(10, 100));
    // A drag carries the cursor along while the button is down.
    SendMouse(curve, QEvent::MouseMove, Qt::NoButton, QPoint(plot.left + 100, 100), Qt::LeftButton);
    EXPECT_EQ(curve.GetCursorX(), plot.left + 100);
    SendMouse(curve, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(plot.left + 100, 100));
    // With no button held, a move after the release leaves the cursor at the drag's last x.
    SendMouse(curve, QEvent::MouseMove, Qt::NoButton, QPoint(plot.left + 200, 100));
    EXPECT_EQ(curve.GetCursorX(), plot.left + 100);

    // The marker picture lies at the cursor.
    const QImage image = curvetest::Render(curve);
    // Tolerance 0 works because the test theme draws the marker as one solid colour; columns
    // 99..101 straddle the cursor at plot.left + 100.
    EXPECT_TRUE(curvetest::HasColour(image, Rect(plot.left + 99, 60, plot.left + 102, 61), curvetest::kCursorMark, 0));
    EXPECT_FALSE(curvetest::HasColour(image, Rect(plot.left + 300, 60, plot.left + 400, 61), curvetest::kCursorMark, 0));
}

// At the whole-day level a zoom-out step changes nothing, yet the level label still appears;
// ProcessUntil then waits for it to hide by itself.
TEST_F(CurveWindowTest, TheWheelZoomsAndShowsTheLevelForHalfASecond)
{
    CWndCurveBase curve;
    CreateAt(curve, 800, 200);
    const QPoint inside(400, 100);
    curvetest::SendWheel(curve, inside, -120); // already the whole day
    EXPECT_EQ(curve.GetTimeScale().GetLevelLabel(), "24H");
    EXPECT_TRUE(curve.IsZoomLabelVisible());
    EXPECT_TRUE(ProcessUntil([&] { return !curve.IsZoomLabelVisible(); }));

    curvetest::SendWheel(curve, inside, 120);
    EXPECT_EQ(curve.GetTimeScale().GetLevelLabel(), "12H");
    // After one zoom-in, half of the day is visible, and the slider's position is the end of the
    // visible range.
    EXPECT_EQ(curve.GetTimeSlider().GetPos(), static_cast<int>(curve.GetTimeScale().GetEnd()));
    EXPECT_DOUBLE_EQ(curve.GetTimeSlider().GetThumbRatio(), 0.5);
    // The loop makes more zoom-in steps than there are levels, so the level must stop at 0 rather
    // than run past it.
    for (int i = 0; i < CDrawTimeScale::kLevelCount; ++i) curvetest::SendWheel(curve, inside, 120);
    EXPECT_EQ(curve.GetTimeScale().GetLevel(), 0);
    EXPECT_EQ(curve.GetTimeScale().GetLevelLabel(), "10S");
    EXPECT_TRUE(curve.IsZoomLabelVisible());
}

// The visible span stays 3600 s in every case. Position 85536 and above snaps the end to 86400.
// Position 100 is raised so the end is 3600, which keeps the begin at 0.
TEST_F(CurveWindowTest, TheTimeSliderScrollsAndSnapsToTheEndOfTheDay)
{
    CWndCurveBase curve;
    CreateAt(curve, 800, 200);
    curve.SetVisibleRange(0, 3600);
    struct Case
    {
        int position;
        double end;
    };
    for (const Case c : {Case{40000, 40000}, Case{85535, 85535}, Case{85536, 86400}, Case{100, 3600}}) {
        curve.SendMsg(WM_SLIDER_DRAGGING, CWndCurveBase::kTimeSliderId, c.position);
        EXPECT_EQ(curve.GetTimeScale().GetEnd(), c.end) << c.position;
        EXPECT_EQ(curve.GetTimeScale().GetEnd() - curve.GetTimeScale().GetBegin(), 3600) << c.position;
    }
}

// The row slider's 752 left edge matches the layout case above.
TEST_F(CurveWindowTest, AFocusedRowSliderTakesTheWheel)
{
    CWndCurveBase curve;
    CreateAt(curve, 800, 200);
    curve.ShowRowSlider(true);
    EXPECT_EQ(curve.GetLayout().rowSlider.left, 752);
    CWndPickerSlider& rows = curve.GetRowSlider();
    rows.SetPos(2);
    curve.show();
    rows.setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return rows.hasFocus(); }));
    // The wheel is sent over the plot, but because the row slider has focus it steps the slider
    // from 2 to 3. The zoom stays at 24H and no label appears.
    curvetest::SendWheel(curve, QPoint(400, 100), -120);
    EXPECT_EQ(curve.GetTimeScale().GetLevelLabel(), "24H");
    EXPECT_FALSE(curve.IsZoomLabelVisible());
    EXPECT_EQ(rows.GetPos(), 3);
    // The wheel over the slider itself steps it once.
    curvetest::SendWheel(rows, QPoint(4, 50), -120);
    EXPECT_EQ(rows.GetPos(), 4);
    EXPECT_EQ(curve.GetTimeScale().GetLevelLabel(), "24H");
}

// The cursor's date text passing over the axis labels, as play moves it
// second by second, leaves the screen as a fresh paint draws it: the labels
// it crossed whole again (only their lower halves were drawn again, the
// patch under the text reaching below the rectangle that was repainted).
TEST_F(CurveWindowTest, TheCursorTextLeavesTheAxisLabelsWhole)
{
    // A one-minute recording starting at 09:00 on the day whose text the assertion below expects.
    const _tagRecFileInfo info = curvetest::Recording(2024, 3, 1, 9, 0, 60, 0);
    struct Family
    {
        const char* name;
        std::function<std::unique_ptr<CWndCurveBase>()> make;
    };
    // Each factory captures info by reference. This is valid because info outlives every curve
    // made inside the loop.
    const Family families[] = {
        {"speed",
         [&] {
             auto curve = std::make_unique<CWndSpeedCurve>();
             curve->SetFileInfo(&info);
             return curve;
         }},
        {"I/O",
         [&] {
             auto curve = std::make_unique<CWndIO>();
             curve->SetFileInfo(&info);
             return curve;
         }},
        {"sensor",
         [&] {
             auto curve = std::make_unique<CWndSensor>();
             curve->SetFileInfo(&info);
             return curve;
         }},
    };
    for (const Family& family : families) {
        // A narrow width and a wide one, so the cursor text crosses the axis labels at different
        // scales.
        for (const int width : {360, 1500}) {
            SCOPED_TRACE(std::string(family.name) + " " + std::to_string(width));
            std::unique_ptr<CWndCurveBase> curve = family.make();
            CreateAt(*curve, width, 200);
            curve->show();
            ASSERT_TRUE(ProcessUntil([&] { return curve->isVisible(); }));
            ASSERT_TRUE(testsupport::ProcessPosted());
            // Sixty-one cursor steps, from 09:00:00 to 09:01:00. Posted events are processed after
            // each step so that every partial repaint reaches the screen before the next move.
            for (int second = 0; second <= 60; ++second) {
                curve->SetCursorSecond(9 * 3600 + second);
                ASSERT_TRUE(testsupport::ProcessPosted());
            }
            ASSERT_TRUE(curve->GetCursorText().startsWith("2024-03-01 09:01:00"));
            const QRect band(0, 0, width, curve->GetLayout().topBand.bottom);
            // Compares what the accumulated partial repaints left on screen with a fresh full
            // paint of the same top band.
            const QImage screen = curve->screen()->grabWindow(curve->winId()).toImage().copy(band);
            const QImage fresh = testsupport::Grab(*curve).copy(band);
            const bool same =
                screen.convertToFormat(QImage::Format_RGB32) == fresh.convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(same);
            // The pictures are written only on a mismatch, for a reviewer to look at.
            if (!same) {
                curvetest::SaveRender(screen, std::string("label-band-screen-") + std::to_string(width));
                curvetest::SaveRender(fresh, std::string("label-band-fresh-") + std::to_string(width));
            }
        }
    }
}

// Resizing to an empty client must not collapse the layout; the body and plot keep their last
// non-empty rectangles.
TEST_F(CurveWindowTest, AnEmptyClientKeepsTheLayout)
{
    CWndCurveBase curve;
    CreateAt(curve, 800, 200);
    const CurveLayout before = curve.GetLayout();
    curve.resize(0, 0);
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_EQ(curve.GetLayout().body, before.body);
    EXPECT_EQ(curve.GetLayout().plot, before.plot);
}

} // namespace
