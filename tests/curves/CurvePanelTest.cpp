// The curve panel and its tree: the items the tree offers, the curve each
// item shows, one group open at a time, reloads that keep the selection,
// and the panel's layout.

#include "CurveTestSupport.h"
#include "DlgCurve.h"
#include "WndChannelRecord.h"

#include <gtest/gtest.h>

namespace {

using mfcx::Rect;
using Position = CWndTree::Position;

// Collects a group's item ids in tree order, so a whole group can be checked against an expected
// list in one assertion.
std::vector<int> IdsOf(const std::vector<CWndTree::Item>& group)
{
    std::vector<int> ids;
    for (const CWndTree::Item& item : group) ids.push_back(item.id);
    return ids;
}

class CurvePanelTest : public curvetest::CurveTest
{
protected:
    // Creates the panel at 1000 by 260, resizes the widget to the same size, then handles posted
    // messages so that work queued while creating is done before a test reads the tree or the
    // curves.
    void Open(CDlgCurve& panel)
    {
        ASSERT_TRUE(panel.Create(nullptr, Rect(0, 0, 1000, 260), 161, true));
        panel.resize(1000, 260);
        ASSERT_TRUE(testsupport::ProcessPosted());
    }
};

TEST(CurveTree, ItemsActAndRowsFitTheHeight)
{
    struct Case
    {
        int id;
        CWndTree::Action action;
    };
    // Ids 2002, 2005 and 2003 give actions with first values 0, 1 and 2 and a second value of 0;
    // 2001 and 4004 give 3 with the id itself as the second value; 1000 and 1234 expect a
    // default-constructed action.
    for (const Case c : {Case{2002, {0, 0}}, Case{2005, {1, 0}}, Case{2003, {2, 0}}, Case{2001, {3, 2001}},
                         Case{4004, {3, 4004}}, Case{1000, {}}, Case{1234, {}}})
        EXPECT_EQ(CWndTree::ActionFor(c.id), c.action) << c.id;
    // Heights 400 and 161 both give rows of 20, and 120 gives 15, so rows shrink only below some
    // height between 120 and 161.
    EXPECT_EQ(CWndTree::RowHeight(400), 20);
    EXPECT_EQ(CWndTree::RowHeight(161), 20);
    EXPECT_EQ(CWndTree::RowHeight(120), 15);
}

// With nothing loaded, and after a recording is cleared, no curve names a
// day at its cursor: the day would be today's, not a recording's.
TEST_F(CurvePanelTest, AnEmptyCurveNamesNoDay)
{
    CDlgCurve panel;
    Open(panel);
    const auto texts = [&] {
        return QStringList{panel.GetSpeedCurve().GetCursorText(), panel.GetIOCurve().GetCursorText(),
                           panel.GetSensorCurve().GetCursorText()};
    };
    // Three empty cursor texts joined with '|' make exactly "||".
    EXPECT_EQ(texts().join('|').toStdString(), "||");
    const _tagRecFileInfo info = curvetest::Recording(2024, 3, 31, 10, 0, 60, 0);
    panel.GetSpeedCurve().SetFileInfo(&info);
    panel.GetIOCurve().SetFileInfo(&info);
    panel.GetSensorCurve().SetFileInfo(&info);
    // Once a recording's file information is set, each of the three curves names the recording's
    // day at its cursor.
    for (const QString& text : texts()) EXPECT_TRUE(text.startsWith("2024-03-31")) << text.toStdString();
    panel.ClearRecording();
    EXPECT_EQ(texts().join('|').toStdString(), "||");
    CWndChannelRecord strip;
    curvetest::CreateAt(strip, 900, 200);
    // The strip gets a cursor second but no groups, and its cursor text must still be empty.
    strip.SetCursorSecond(3600);
    EXPECT_EQ(strip.GetCursorText().toStdString(), "") << "the record strip without groups";
}

TEST_F(CurvePanelTest, StartsOnTheSpeedCurveAndShowsOneCurveAtATime)
{
    CDlgCurve panel;
    Open(panel);
    EXPECT_EQ(panel.GetShownCurve(), CDlgCurve::kSpeed);
    panel.ShowCurveWnd(CDlgCurve::kTemplate);
    EXPECT_EQ(panel.GetShownCurve(), CDlgCurve::kTemplate);
    EXPECT_TRUE(panel.GetSpeedCurve().isHidden());
    EXPECT_TRUE(panel.GetIOCurve().isHidden());
    EXPECT_TRUE(panel.GetSensorCurve().isHidden());
    panel.SendCommand(CDlgCurve::kIOButtonId);
    EXPECT_EQ(panel.GetShownCurve(), CDlgCurve::kIO);

    // LayoutFor is computed from the client rectangle alone; comparing it with the IO curve's real
    // size shows that the live panel uses the same layout.
    const CDlgCurve::Layout layout = CDlgCurve::LayoutFor(Rect(0, 0, 1000, 260));
    EXPECT_EQ(layout.curves, Rect(204, 2, 996, 258));
    EXPECT_EQ(layout.tree, Rect(14, 10, 194, 250));
    EXPECT_EQ(panel.GetIOCurve().GetWindowRect().GetSize(), layout.curves.GetSize());
    curvetest::SaveRender(panel.grab().toImage(), "panel");
}

TEST_F(CurvePanelTest, HiddenItemsAndEmptyGroupsAreLeftOut)
{
    CSetting* setting = CSetting::GetInstance();
    setting->AddShield(2003);
    setting->AddShield(2004);
    // Shielding 3001 and 3002 removes every item of one group, so three groups become two.
    // Shielding 2003 and 2004 leaves four ids in the first group, with 2005 as "IO".
    setting->AddShield(3001);
    setting->AddShield(3002);
    CDlgCurve panel;
    Open(panel);
    const auto& groups = panel.GetTree().GetGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(IdsOf(groups[0]), (std::vector<int>{1000, 2002, 2005, 2001}));
    EXPECT_EQ(groups[0][2].text, "IO");
    EXPECT_EQ(groups[1].front().id, 1002);
    // The first selectable item after group 0's header is selected, here id 2002.
    EXPECT_EQ(panel.GetTree().GetSelection(), (Position{0, 1}));
}

TEST_F(CurvePanelTest, ClickingAnItemShowsItsCurveAndClosesTheOtherGroup)
{
    CDlgCurve panel;
    Open(panel);
    CWndTree& tree = panel.GetTree();
    ASSERT_EQ(tree.GetGroups().size(), 3u);
    // Items of a closed group have empty rectangles, so index 1, the first item below the header,
    // shows whether the group is open.
    EXPECT_TRUE(tree.GetGroups()[2][1].rect.IsEmpty()); // group 3 starts closed

    curvetest::ClickItem(tree, Position{0, 2}); // the sensor
    EXPECT_EQ(panel.GetShownCurve(), CDlgCurve::kSensor);

    curvetest::ClickItem(tree, Position{2, 0}); // group 3's header opens it
    EXPECT_EQ(tree.GetGroups()[2][0].open, 1);
    EXPECT_EQ(tree.GetGroups()[0][0].open, 0);
    EXPECT_TRUE(tree.GetGroups()[0][1].rect.IsEmpty());
    curvetest::ClickItem(tree, Position{2, 3});
    EXPECT_EQ(panel.GetShownCurve(), CDlgCurve::kTemplate);
    // The template's mode is the id of the item clicked at position {2, 3}.
    EXPECT_EQ(panel.GetCurveTemplate().GetMode(), 4003);
    curvetest::SaveRender(tree.grab().toImage(), "tree");

    // A reload keeps the selection and its open group, and shows its curve
    // again.
    panel.ShowCurveWnd(CDlgCurve::kSpeed);
    tree.Reload();
    EXPECT_EQ(tree.GetSelection(), (Position{2, 3}));
    EXPECT_EQ(tree.GetGroups()[2][0].open, 1);
    EXPECT_EQ(tree.GetGroups()[0][0].open, 0);
    EXPECT_EQ(panel.GetShownCurve(), CDlgCurve::kTemplate);
    // An item that went away leaves the selection on its group's first item.
    CSetting::GetInstance()->AddShield(4005);
    CSetting::GetInstance()->AddShield(4004);
    CSetting::GetInstance()->AddShield(4003);
    tree.Reload();
    EXPECT_EQ(tree.GetSelection(), (Position{2, 1}));
    EXPECT_EQ(panel.GetCurveTemplate().GetMode(), 4001);
}

TEST(FormatLogTime, PrintsTheTimeOrNothing)
{
    SYSTEMTIME time{};
    time.wYear = 2024;
    time.wMonth = 2;
    time.wDay = 29;
    time.wHour = 7;
    time.wMinute = 5;
    time.wSecond = 9;
    EXPECT_EQ(FormatLogTime(&time), "2024-02-29 07:05:09");
    // A null time pointer gives an empty string rather than a formatted time.
    EXPECT_EQ(FormatLogTime(nullptr), "");
}

} // namespace
