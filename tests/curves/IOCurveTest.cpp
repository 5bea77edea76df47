// The I/O lanes: names and the row slider, paging through sixteen lanes,
// the eight input bits of a status block, and a recording across midnight.

#include "CurveTestSupport.h"
#include "WindowMessages.h"
#include "WndIO.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using curvetest::CreateAt;
using curvetest::RowsOf;

// Recordings start at this pts. A sample at kBegin + s * kSecond falls s seconds into the
// recording, and the window turns that into a second of the day.
constexpr int64_t kBegin = 2'000'000;
constexpr int64_t kSecond = 1'000'000;
// The colour of a lane's level line. The renders are searched for it to tell whether a lane is
// drawn and at which row.
constexpr COLORREF kLane = RGB(0x05, 0x57, 0xFF);

// Fills every one of the kIONameCount slots with "Door 1", "Door 2" and so on, whatever the count.
// So only the count decides how many lanes the window takes.
_tagIOName Names(int count)
{
    _tagIOName names{};
    names.count = count;
    for (int i = 0; i < kIONameCount; ++i) std::snprintf(names.name[i], kIONameLength, "Door %d", i + 1);
    return names;
}

_tagRecFileInfo FileInfo(int hour, int minute, int durationSeconds)
{
    return curvetest::Recording(2024, 5, 2, hour, minute, durationSeconds, kBegin);
}

class IOCurveTest : public curvetest::CurveTest
{
};

TEST_F(IOCurveTest, NamesSetTheLanesAndTheRowSlider)
{
    CWndIO io;
    CreateAt(io, 800, 240);
    EXPECT_EQ(io.GetLane(0).GetName(), "I/O_1");
    struct Case
    {
        int count;
        int lanes;
        bool slider;
        int sliderMax;
    };
    // With the thumb ratio at 0.25, four lanes show at a time. A count of 40 must still give
    // sixteen lanes.
    for (const Case c : {Case{3, 3, false, 4}, Case{16, 16, true, 24}, Case{40, 16, true, 24}}) {
        const _tagIOName names = Names(std::min(c.count, kIONameCount));
        // The copy carries the raw count, which for 40 is more than the names filled. So the
        // window itself has to cap the lane count.
        _tagIOName counted = names;
        counted.count = c.count;
        io.SetIONames(&counted);
        EXPECT_EQ(io.GetLaneCount(), c.lanes) << c.count;
        EXPECT_EQ(io.IsRowSliderShown(), c.slider) << c.count;
        if (c.slider) {
            EXPECT_EQ(io.GetRowSlider().GetRangeMax(), c.sliderMax);
            EXPECT_DOUBLE_EQ(io.GetRowSlider().GetThumbRatio(), 0.25);
        }
    }
    // The names are kept from the last call, so lane 1 reads the second name.
    EXPECT_EQ(io.GetLane(1).GetName(), "Door 2");
    const _tagIOName none = Names(0);
    io.SetIONames(&none); // nothing changes
    EXPECT_EQ(io.GetLaneCount(), 16);

    // A slider position of 20 shows the last four lanes.
    io.SendMsg(WM_SLIDER_POS_SET, CWndCurveBase::kRowSliderId, 20);
    EXPECT_EQ(io.GetFirstLane(), 12);
    // A negative lane is ignored. Lane 1 then scrolls so that it becomes the first lane shown.
    io.ScrollToLane(-1);
    EXPECT_EQ(io.GetFirstLane(), 12);
    io.ScrollToLane(1);
    EXPECT_EQ(io.GetFirstLane(), 1);
}

// A search of a source with fewer inputs brings the lanes scrolled past
// its last one back into view.
TEST_F(IOCurveTest, FewerLanesScrollBackIntoView)
{
    struct Case
    {
        int from;
        int scrolledTo;
        int to;
        int first; // the first lane shown after
    };
    // The first lane comes back only as far as needed to keep a page of lanes. Scrolled to 12,
    // eight lanes bring it back to 4, which shows lanes 4 to 7. Scrolled to 2, eight lanes leave
    // it at 2, since lanes 2 to 5 still exist.
    for (const Case c : {Case{8, 4, 4, 0}, Case{16, 12, 3, 0}, Case{16, 12, 8, 4}, Case{16, 2, 8, 2}}) {
        CWndIO io;
        CreateAt(io, 800, 400);
        const _tagRecFileInfo info = FileInfo(8, 0, 600);
        io.SetFileInfo(&info);
        io.ResetTimeRange();
        // A state every five seconds with all eight bits set, so whichever lane ends up first is
        // drawn high.
        for (int s = 0; s <= 600; s += 5) io.AddIOState(kBegin + s * kSecond, 0xFF, 0);
        const _tagIOName before = Names(c.from);
        io.SetIONames(&before);
        io.SendMsg(WM_SLIDER_POS_SET, CWndCurveBase::kRowSliderId, c.scrolledTo);
        ASSERT_EQ(io.GetFirstLane(), c.scrolledTo) << c.from;
        const _tagIOName after = Names(c.to);
        io.SetIONames(&after);
        EXPECT_EQ(io.GetFirstLane(), c.first) << c.from << " to " << c.to;
        // The first lane shown draws its level (every input is high).
        const mfcx::Rect body = io.GetLayout().body;
        const QImage image = curvetest::Render(io);
        // Four lanes share the body's height, so the first lane's row ends a quarter of the way
        // down.
        const int bottom = static_cast<int>(body.top + body.Height() / 4.0);
        EXPECT_EQ(RowsOf(image, body.left + body.Width() / 2, body.top, bottom, kLane, 20).size(), 1u)
            << c.from << " to " << c.to;
    }
}

TEST_F(IOCurveTest, StatusBitsRaiseAndLowerTheirLanes)
{
    CWndIO io;
    CreateAt(io, 800, 400);
    const _tagRecFileInfo info = FileInfo(8, 0, 600);
    io.ClearStates();
    io.SetFileInfo(&info);
    io.ResetTimeRange();
    const _tagIOName names = Names(8);
    io.SetIONames(&names);
    // 0x05 sets bits 0 and 2, so only lanes 0 and 2 read 1.
    for (int s = 0; s <= 600; s += 5) io.AddIOState(kBegin + s * kSecond, 0x05, 0);
    for (int lane = 0; lane < 8; ++lane) {
        ASSERT_FALSE(io.GetLane(lane).GetSamples().empty());
        EXPECT_EQ(io.GetLane(lane).GetSamples().back().state, lane == 0 || lane == 2 ? 1 : 0) << lane;
        // The recording starts at 08:00, so its last sample at 600 s lands on second 8 * 3600 +
        // 600 of the day, that is 29400.
        EXPECT_EQ(io.GetLane(lane).GetSamples().back().second, 8 * 3600 + 600);
    }
    // Only eight input bits feed lanes, so lane 8 gets no samples.
    EXPECT_TRUE(io.GetLane(8).GetSamples().empty());

    // Lanes 1..4 are shown: 1 and 3 high, 2 and 4 low.
    const mfcx::Rect body = io.GetLayout().body;
    const QImage image = curvetest::Render(io);
    curvetest::SaveRender(image, "io");
    const double height = body.Height() / 4.0;
    const int column = body.left + body.Width() / 2;
    for (int lane = 0; lane < 4; ++lane) {
        const int top = static_cast<int>(body.top + lane * height);
        const int bottom = static_cast<int>(top + height);
        const int mid = (top + bottom) / 2;
        const int amplitude = static_cast<int>((bottom - top) * 0.33);
        // A high level is drawn a third of the lane's height above the lane's middle, and a low
        // level a third below it.
        const int expected = lane == 0 || lane == 2 ? mid - amplitude : mid + amplitude;
        EXPECT_EQ(RowsOf(image, column, top, bottom, kLane, 20), std::vector<int>{expected}) << lane;
    }

    // Moving the play position back drops the later samples.
    io.SetCurrentTime(300);
    // A play position of 300 s keeps only the samples up to 08:05, second 29100.
    EXPECT_EQ(io.GetLane(0).GetSamples().back().second, 8 * 3600 + 300);
}

TEST_F(IOCurveTest, ARecordingAcrossMidnightDrawsItsMorning)
{
    CWndIO io;
    CreateAt(io, 800, 400);
    // The recording starts at 23:30 and runs 7200 s, so it ends at 01:30 on the next day.
    const _tagRecFileInfo info = FileInfo(23, 30, 7200);
    io.SetFileInfo(&info);
    for (int s = 0; s <= 7200; s += 60) io.AddIOState(kBegin + s * kSecond, 0x01, 0);
    const mfcx::Rect body = io.GetLayout().body;
    const QImage image = curvetest::Render(io);
    const int top = body.top;
    const int bottom = static_cast<int>(body.top + body.Height() / 4.0);
    // 00:30 is drawn high; the lane does not stop at the samples before midnight.
    const int column = body.left + static_cast<int>(1800.0 / 86400 * body.Width());
    EXPECT_EQ(RowsOf(image, column, top, bottom, kLane, 20).size(), 1u);
}

} // namespace
