// The control bar's rules that need no player: the rate texts, the clip
// mark places, the button row and the go-to-time input's reading.

#include "DlgCtrlBar.h"

#include <gtest/gtest.h>

namespace {

TEST(CtrlBar, RateTextsShowTheSpeedPlayed)
{
    // Slower steps play at 1/(1 - step) of normal speed.
    const std::pair<int, const char*> cases[] = {{0, "1X"}, {1, "2X"}, {6, "64X"}, {-1, "1/2X"}, {-3, "1/4X"}, {-6, "1/7X"}};
    for (const auto& [step, text] : cases) EXPECT_EQ(CDlgCtrlBar::RateText(step), text) << step;
}

TEST(CtrlBar, ClipMarksSitOverTheirTime)
{
    EXPECT_EQ(CDlgCtrlBar::MarkRect(0, 600000, 400), mfcx::Rect(7, 25, 14, 32));
    EXPECT_EQ(CDlgCtrlBar::MarkRect(600, 600000, 400), mfcx::Rect(407, 25, 414, 32));
    // Under a second of range the mark still lands on the bar.
    EXPECT_EQ(CDlgCtrlBar::MarkRect(0, 500, 400).left, 7);
    EXPECT_TRUE(CDlgCtrlBar::MarkRect(-1, 600000, 400).IsEmpty());
    EXPECT_TRUE(CDlgCtrlBar::MarkRect(10, 0, 400).IsEmpty());
}

// The go-to-time input takes a time of day within the group, else an offset
// within it ("000025": 25 s after the start); never one past its end.
TEST(CtrlBar, GoToTimeTakesATimeOfDayElseAnOffsetWithinTheGroup)
{
    constexpr int kNine = 9 * 3600;
    struct Case
    {
        int typed, start, duration;
        std::optional<int> offset;
    };
    const Case cases[] = {
        {kNine + 2, kNine, 3, 2},           // a time of day in the group
        {kNine, kNine, 3, 0},               // its start
        {kNine + 3, kNine, 3, std::nullopt}, // its end is past it
        {kNine - 1, kNine, 60, std::nullopt},
        {25, kNine, 60, 25},                // no time of day of it: an offset
        {59, kNine, 60, 59},
        {60, kNine, 60, std::nullopt},
        {5, 86390, 20, 15},                 // after midnight, in a group that runs past it
        {25, 0, 60, 25},                    // both readings agree
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDlgCtrlBar::GoToOffset(c.typed, c.start, c.duration), c.offset) << c.typed << " in " << c.start;
}

TEST(CtrlBar, ANarrowBarDropsTheRangeThenTheClockRatherThanOverlapThem)
{
    using Span = CDlgCtrlBar::TextSpan;
    struct Case
    {
        Span range, clock, playTime;
        bool range_shown, clock_shown;
    };
    const Case cases[] = {
        {{100, 230}, {400, 460}, {600, 700}, true, true},   // wide: all apart
        {{100, 230}, {225, 285}, {600, 700}, false, true},  // range runs into the clock
        {{100, 230}, {400, 460}, {235, 335}, false, true},  // the play time reaches back to the range
        {{194, 324}, {225, 275}, {250, 350}, false, false}, // all three on one spot: the play time stays
        {{100, 130}, {300, 360}, {350, 450}, true, false},  // only the clock collides
    };
    for (const Case& c : cases) {
        const auto shown = CDlgCtrlBar::FitTexts(c.range, c.clock, c.playTime);
        EXPECT_EQ(shown.range, c.range_shown) << c.range.left << ' ' << c.clock.left << ' ' << c.playTime.left;
        EXPECT_EQ(shown.clock, c.clock_shown) << c.range.left << ' ' << c.clock.left << ' ' << c.playTime.left;
    }
}

// A bar too narrow for the range and the clock side by side shortens them
// before it drops one: the clock leaves its date to the range, then the
// range its date to the clock, then both, then the range keeps its start
// (narrower still, FitTexts drops what overlaps).
TEST(CtrlBar, ANarrowBarShortensTheRangeAndClockBeforeItDropsThem)
{
    const QFontMetrics metrics(QFont("DejaVu Sans", 9));
    const QString range = "2024-03-01 09:00:00--09:01:00";
    const QString clock = "2024-03-01 09:00:05.480";
    const QString play = "00:05/01:00";
    const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    // A line from 0 whose clock is centred on the same line: the clock
    // starts at (right - its width) / 2, 8 pixels clear of the range.
    const auto rightFor = [&](const QString& left, const QString& centred) {
        return 2 * (width(left) + 8) + width(centred) + 1;
    };
    struct Case
    {
        int right;
        QString range, clock;
    };
    const Case cases[] = {
        {rightFor(range, clock) + 200, range, clock},
        {rightFor(range, "09:00:05.480"), range, "09:00:05.480"},
        {rightFor("09:00:00--09:01:00", clock), "09:00:00--09:01:00", clock},
        {rightFor("09:00:00--09:01:00", "09:00:05.480"), "09:00:00--09:01:00", "09:00:05.480"},
        {rightFor("09:00:00", "09:00:05.480"), "09:00:00", "09:00:05.480"},
    };
    for (const Case& c : cases) {
        // The play time stays clear of the clock at the line's right.
        const int right = std::max(c.right, width("09:00:05.480") + 2 * width(play) + 40);
        const CDlgCtrlBar::LineTexts shown =
            CDlgCtrlBar::ChooseLineTexts(metrics, mfcx::Rect(0, 0, right, 14), mfcx::Rect(0, 0, right, 14), range,
                                         clock, play);
        EXPECT_EQ(shown.range.toStdString(), c.range.toStdString()) << right;
        EXPECT_EQ(shown.clock.toStdString(), c.clock.toStdString()) << right;
    }
}

TEST(CtrlBar, ButtonRowAndSeparators)
{
    const mfcx::Rect client(0, 0, 900, 70);
    const auto withReport = CDlgCtrlBar::LayoutRow(client, true);
    EXPECT_EQ(withReport.buttons[0], mfcx::Rect(6, 35, 36, 65));
    EXPECT_EQ(withReport.buttons[1].left, 38);
    // After the sixth button (next group).
    EXPECT_EQ(withReport.separators[0].left, withReport.buttons[5].right + 2);
    EXPECT_EQ(withReport.buttons[6].left, withReport.separators[0].right + 2);
    // After the GPS button, before the report.
    EXPECT_EQ(withReport.separators[1].left, withReport.buttons[8].right + 2);
    EXPECT_EQ(withReport.buttons[9].left, withReport.separators[1].right + 2);

    const auto withoutReport = CDlgCtrlBar::LayoutRow(client, false);
    EXPECT_TRUE(withoutReport.buttons[9].IsEmpty());
    EXPECT_EQ(withoutReport.separators[1].left, withoutReport.buttons[7].right + 2) << "after the clip button";
    EXPECT_EQ(withoutReport.buttons[8].left, withoutReport.separators[1].right + 2);
    EXPECT_EQ(withoutReport.buttons[10].left, withoutReport.buttons[8].right + 2);
    EXPECT_TRUE(withReport.more.IsEmpty()) << "all fit";
}

// A bar narrower than its row keeps the buttons that fit and puts the
// "more" button in the place after them; no button reaches past the bar.
TEST(CtrlBar, ANarrowBarGivesItsLastButtonsToTheMoreButton)
{
    for (const int width : {592, 460, 300, 40}) {
        SCOPED_TRACE(width);
        const auto row = CDlgCtrlBar::LayoutRow(mfcx::Rect(0, 0, width, 70), true);
        ASSERT_FALSE(row.more.IsEmpty());
        EXPECT_LE(row.more.right, width - 6 > 36 ? width - 6 : 36);
        size_t kept = 0;
        while (kept < row.buttons.size() && !row.buttons[kept].IsEmpty())
            ++kept;
        for (size_t i = kept; i < row.buttons.size(); ++i)
            EXPECT_TRUE(row.buttons[i].IsEmpty()) << i;
        // After the last one kept, with a separator between where one stands.
        if (kept > 0) {
            EXPECT_TRUE(row.more.left == row.buttons[kept - 1].right + 2 ||
                        row.more.left == row.buttons[kept - 1].right + 7);
        }
        for (const mfcx::Rect& separator : row.separators) {
            if (!separator.IsEmpty()) {
                EXPECT_LT(separator.right, row.more.left);
            }
        }
    }
    EXPECT_TRUE(CDlgCtrlBar::LayoutRow(mfcx::Rect(0, 0, 604, 70), true).more.IsEmpty())
        << "the whole row fits";
}

} // namespace
