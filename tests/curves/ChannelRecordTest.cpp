// The recording strip: the cell of a group, the rows the groups fill, cells
// made off the user-interface thread and applied on it (stale ones dropped),
// paging through the rows, and the seek a double click asks for.

#include "CurveTestSupport.h"
#include "TimeHelpers.h"
#include "WindowMessages.h"
#include "WndChannelRecord.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Cell = CDrawColorCell::Cell;
using curvetest::CreateAt;
using testsupport::ProcessUntil;

constexpr COLORREF kGreen = CWndChannelRecord::kNormalColour;
constexpr COLORREF kRed = CWndChannelRecord::kAlarmColour;

_tagRecGroupItem Group(int day, int hour, int minute, int minutes, std::vector<int> channels, int alarm = 0)
{
    _tagRecGroupItem group{};
    group.start.wYear = 2024;
    group.start.wMonth = 3;
    group.start.wDay = static_cast<WORD>(day);
    group.start.wHour = static_cast<WORD>(hour);
    group.start.wMinute = static_cast<WORD>(minute);
    group.durationMs = minutes * 60 * 1000;
    group.alarm = alarm;
    group.count = static_cast<int32_t>(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) group.channel[i] = channels[i];
    return group;
}

// Remembers the messages it is sent.
class Receiver : public mfcx::Wnd
{
public:
    std::vector<std::pair<WPARAM, LPARAM>> clicks;

protected:
    LRESULT OnMessage(mfcx::Msg& msg) override
    {
        if (msg.message == WM_CHANNEL_RECORD_CLICK) clicks.emplace_back(msg.wParam, msg.lParam);
        return 0;
    }
};

TEST(ChannelRecordCells, AGroupsCellOnTheStripsDay)
{
    SYSTEMTIME day{};
    day.wYear = 2024;
    day.wMonth = 3;
    day.wDay = 10;
    struct Case
    {
        _tagRecGroupItem group;
        Cell cell;
    };
    const Case cases[] = {
        {Group(10, 10, 0, 60, {0}), {36000, 39600, kGreen}},
        {Group(10, 23, 30, 60, {0}, 4), {84600, 88200, kRed}}, // runs past the day's end
        {Group(9, 23, 0, 120, {0}), {0, 3600, kGreen}},        // from the day before
    };
    for (const Case& c : cases) EXPECT_EQ(CWndChannelRecord::CellOf(c.group, day), c.cell) << c.group.start.wHour;
}

TEST(ChannelRecordCells, ChannelsFillTheirRowsAndTheSummary)
{
    const std::vector<ChannelRecordGroup> groups = {Group(10, 8, 0, 10, {1, 2, 17}),
                                                    Group(10, 9, 0, 10, {-1, 2}, 1)};
    const ChannelRecordCells cells = CWndChannelRecord::ComputeCells(groups);
    EXPECT_EQ(cells.day.wHour, 9);
    EXPECT_EQ(cells.summary.size(), 2u);
    EXPECT_TRUE(cells.rows[0].empty());
    EXPECT_EQ(cells.rows[1].size(), 1u);
    EXPECT_EQ(cells.rows[2].size(), 2u);
    for (size_t i = 3; i < cells.rows.size(); ++i) EXPECT_TRUE(cells.rows[i].empty()) << i;
    EXPECT_EQ(cells.rowCount, 3) << "a lane for each channel up to the highest found";
    EXPECT_EQ(CWndChannelRecord::ComputeCells({Group(10, 8, 0, 10, {0, 1})}).rowCount, 2);
    EXPECT_EQ(CWndChannelRecord::ComputeCells({Group(10, 8, 0, 10, {9})}).rowCount, 10);
    EXPECT_EQ(CWndChannelRecord::ComputeCells({Group(10, 8, 0, 10, {15})}).rowCount, 16);
    EXPECT_TRUE(CWndChannelRecord::ComputeCells({}).summary.empty());
}

class ChannelRecordTest : public curvetest::CurveTest
{
};

TEST_F(ChannelRecordTest, CellsComeFromAWorkerAndStaleOnesAreDropped)
{
    CWndChannelRecord strip;
    EXPECT_EQ(CWndChannelRecord::GetInstance(), &strip);
    CreateAt(strip, 900, 200);
    const std::vector<_tagRecGroupItem> groups = {Group(10, 8, 0, 60, {0, 1}), Group(10, 13, 0, 30, {0, 5}, 2)};
    strip.SetRecordList(&groups);
    strip.ResetRows();
    strip.LoadRecords();
    ASSERT_TRUE(ProcessUntil([&] { return !strip.GetSummary().IsEmpty(); }));
    EXPECT_EQ(strip.GetRow(0).GetCells().size(), 2u);
    EXPECT_EQ(strip.GetRow(5).GetCells().size(), 1u);
    EXPECT_EQ(strip.GetRowCount(), 6);
    EXPECT_TRUE(strip.IsRowSliderShown());
    EXPECT_EQ(strip.GetRow(5).GetLabel(), "CH6");

    const QImage image = curvetest::Render(strip);
    curvetest::SaveRender(image, "channel-record");
    const mfcx::Rect body = strip.GetLayout().body;
    const int row0 = body.top + body.Height() / 5 + body.Height() / 10; // the middle of channel 1's band
    const auto column = [&](int second) { return body.left + static_cast<int>(second / 86400.0 * body.Width()); };
    EXPECT_EQ(testsupport::PixelAt(image, column(8 * 3600 + 1800), row0), kGreen);
    EXPECT_EQ(testsupport::PixelAt(image, column(13 * 3600 + 900), row0), kRed);
    EXPECT_NE(testsupport::PixelAt(image, column(11 * 3600), row0), kGreen);

    // The wheel zooms in on the recordings, not on midnight.
    curvetest::SendWheel(strip, QPoint(body.left + 10, row0), 120);
    EXPECT_LE(strip.GetTimeScale().GetBegin(), 8 * 3600);
    EXPECT_GT(strip.GetTimeScale().GetEnd(), 8 * 3600);
    EXPECT_LT(strip.GetTimeScale().GetEnd() - strip.GetTimeScale().GetBegin(), 86400);

    // A reset between loading and applying drops the late cells.
    strip.LoadRecords();
    strip.ResetRows();
    // The late cells come (the loader has ended and posted them) and are
    // dropped.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(15000));
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_TRUE(strip.GetSummary().IsEmpty());
    EXPECT_EQ(CWndChannelRecord::GetInstance(), &strip);
}

// A list of two channels after one of sixteen scrolled to its last page
// shows its two lanes, from the first, without a row slider (it showed four
// lanes, or none where the page stayed at the rows before).
TEST_F(ChannelRecordTest, TheLanesAreThoseOfTheChannelsFound)
{
    CWndChannelRecord strip;
    CreateAt(strip, 900, 200);
    strip.ApplyCells(CWndChannelRecord::ComputeCells({Group(10, 8, 0, 60, {0, 15})}));
    strip.ScrollToRow(12);
    ASSERT_EQ(strip.GetFirstRow(), 12);
    strip.ApplyCells(CWndChannelRecord::ComputeCells({Group(10, 10, 0, 60, {0, 1})}));
    EXPECT_EQ(strip.GetRowCount(), 2);
    EXPECT_EQ(strip.GetFirstRow(), 0);
    EXPECT_FALSE(strip.IsRowSliderShown());
    // The summary and the two lanes share the body: each lane a third,
    // channel 2's cell in the lowest (half an hour after the needle).
    const QImage image = curvetest::Render(strip);
    const mfcx::Rect body = strip.GetLayout().body;
    const int x = body.left + static_cast<int>((10 * 3600 + 1800) / 86400.0 * body.Width());
    EXPECT_EQ(testsupport::PixelAt(image, x, body.bottom - body.Height() / 6), kGreen);
}

TEST_F(ChannelRecordTest, RowSliderPagesSnapToTheLastPage)
{
    CWndChannelRecord strip;
    CreateAt(strip, 900, 200);
    strip.SetRowCount(16);
    EXPECT_EQ(strip.GetRowSlider().GetRangeMax(), 16);
    EXPECT_DOUBLE_EQ(strip.GetRowSlider().GetThumbRatio(), 0.25);
    struct Case
    {
        int position;
        int first;
    };
    for (const Case c : {Case{10, 10}, Case{12, 12}, Case{13, 12}, Case{0, 0}, Case{16, 12}}) {
        strip.SendMsg(WM_SLIDER_POS_SET, CWndCurveBase::kRowSliderId, c.position);
        EXPECT_EQ(strip.GetFirstRow(), c.first) << c.position;
    }
    strip.SetRowCount(0); // ignored
    EXPECT_EQ(strip.GetRowCount(), 16);
}

TEST_F(ChannelRecordTest, ADoubleClickAsksToSeekToItsTime)
{
    Receiver view;
    ASSERT_TRUE(view.Create(nullptr, mfcx::Rect(0, 0, 10, 10), 1, false));
    CWndChannelRecord strip;
    CreateAt(strip, 900, 200);
    strip.SetNotifyWindow(view.GetSafeHwnd());
    const mfcx::Rect body = strip.GetLayout().body;
    const QPoint at(body.left + body.Width() / 2, body.top + 10);
    const auto doubleClick = [&] {
        testsupport::SendMouse(strip, QEvent::MouseButtonPress, Qt::LeftButton, at, Qt::LeftButton);
        testsupport::SendMouse(strip, QEvent::MouseButtonRelease, Qt::LeftButton, at);
        testsupport::SendMouse(strip, QEvent::MouseButtonDblClick, Qt::LeftButton, at, Qt::LeftButton);
        testsupport::SendMouse(strip, QEvent::MouseButtonRelease, Qt::LeftButton, at);
        ASSERT_TRUE(testsupport::ProcessPosted());
    };
    doubleClick(); // nothing loaded
    EXPECT_TRUE(view.clicks.empty());

    const std::vector<_tagRecGroupItem> groups = {Group(10, 8, 0, 60, {0})};
    strip.SetRecordList(&groups);
    strip.LoadRecords();
    ASSERT_TRUE(ProcessUntil([&] { return !strip.GetSummary().IsEmpty(); }));
    doubleClick();
    ASSERT_EQ(view.clicks.size(), 1u);
    SYSTEMTIME midnight = groups[0].start;
    midnight.wHour = midnight.wMinute = 0;
    const int second = strip.GetTimeScale().GetCursor();
    EXPECT_NEAR(second, 43200, 100);
    EXPECT_EQ(view.clicks[0].first, CWndChannelRecord::kClickSeek);
    EXPECT_EQ(view.clicks[0].second, SystemTimeToTime64(midnight, 1) + second);
    EXPECT_EQ(strip.GetCursorText().left(10), "2024-03-10");
}

} // namespace
