// The video view with the real core: how it lays out its panes for a group,
// what the panes do with clicks, and what comes after a group's end.

#include "DlgVideo.h"
#include "PlayTestSupport.h"
#include "RecGroupList.h"
#include "Setting.h"

#include <cstring>

namespace {

using apptest::Demo;
using testsupport::ProcessEvents;
using testsupport::ProcessUntil;
using testsupport::SendMouse;

// A group of the recording's channels (the demo's files hold every channel).
_tagRecGroupItem GroupOf(const daxfixture::DemoRecording& recording, std::vector<int> channels)
{
    _tagRecGroupItem group{};
    for (size_t i = 0; i < channels.size(); ++i) {
        std::strcpy(group.path[i], recording.path.c_str());
        group.channel[i] = channels[i];
    }
    group.count = static_cast<int>(channels.size());
    group.start.wYear = static_cast<WORD>(recording.year);
    group.start.wMonth = static_cast<WORD>(recording.month);
    group.start.wDay = static_cast<WORD>(recording.day);
    group.start.wHour = static_cast<WORD>(recording.hour);
    group.durationMs = 4000;
    return group;
}

class VideoView : public apptest::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        m_view.SetGroupList(&m_list);
        ASSERT_TRUE(m_view.Create(nullptr, mfcx::Rect(0, 0, 804, 604), 154, false));
        m_view.SetPluginName("libmerrow_dax.so");
    }

    void TearDown() override
    {
        m_view.DestroyWindow();
        ProgramTest::TearDown();
    }

    std::vector<int> VisiblePanes()
    {
        std::vector<int> visible;
        for (int i = 0; i < CDlgVideo::kPaneCount; ++i) {
            if (!m_view.GetVideoWnd(i)->isHidden()) visible.push_back(i);
        }
        return visible;
    }

    CRecGroupList m_list;
    CDlgVideo m_view;
};

TEST_F(VideoView, ThePanesFollowTheGroupsChannels)
{
    const auto& recordings = Demo().recordings;
    _tagRecGroupItem five = GroupOf(recordings[0], {0, 1, 2, 3, 0});
    std::strcpy(five.path[4], recordings[1].path.c_str());
    m_list.Assign({GroupOf(recordings[0], {2}), five});

    ASSERT_TRUE(m_view.PlayFileAt(0));
    EXPECT_EQ(m_view.GetArrangement().GetCurrentLayout(), 10);
    EXPECT_EQ(VisiblePanes(), std::vector<int>{0});
    EXPECT_EQ(m_view.GetVideoWnd(0)->geometry(), QRect(3, 3, 798, 598)) << "inside the view's 2-pixel margin";

    ASSERT_TRUE(m_view.PlayFileAt(1));
    EXPECT_EQ(m_view.GetArrangement().GetCurrentLayout(), 30);
    EXPECT_EQ(VisiblePanes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(m_view.GetChannelCount(), 5);

    EXPECT_FALSE(m_view.PlayFileAt(2)) << "no such group";
    EXPECT_TRUE(m_view.PlayFileByPath(recordings[1].path.c_str()));
    EXPECT_EQ(m_view.GetCurFileIndex(), 1);
    EXPECT_FALSE(m_view.PlayFileByPath("/nowhere/R20240301-090000N_025_F.264"));
}

TEST_F(VideoView, ClicksChooseThePaneAndADoubleClickShowsItAlone)
{
    m_list.Assign({GroupOf(Demo().recordings[0], {0, 1, 2, 3})});
    ASSERT_TRUE(m_view.PlayFileAt(0));
    CWndVideo& pane = *m_view.GetVideoWnd(2);
    SendMouse(pane, QEvent::MouseButtonPress, Qt::LeftButton, {20, 20}, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, Qt::LeftButton, {20, 20});
    EXPECT_EQ(m_view.GetActiveIndex(), 2);
    EXPECT_TRUE(pane.IsSelected());
    EXPECT_FALSE(m_view.GetVideoWnd(0)->IsSelected());

    SendMouse(pane.GetView(), QEvent::MouseButtonDblClick, Qt::LeftButton, {20, 20}, Qt::LeftButton);
    EXPECT_EQ(VisiblePanes(), std::vector<int>{2});
    SendMouse(pane, QEvent::MouseButtonDblClick, Qt::LeftButton, {20, 20}, Qt::LeftButton);
    EXPECT_EQ(VisiblePanes(), (std::vector<int>{0, 1, 2, 3}));

    // Panning a zoomed picture ends with the release, wherever it is.
    pane.SetZoomLevel(3);
    SendMouse(pane.GetView(), QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, Qt::LeftButton);
    EXPECT_TRUE(pane.IsPanning());
    SendMouse(pane, QEvent::MouseButtonRelease, Qt::LeftButton, {1, 1});
    EXPECT_FALSE(pane.IsPanning());

    // The layouts of the menu.
    m_view.SetSplit9();
    EXPECT_EQ(CSetting::GetInstance()->m_wndNum, 3);
    EXPECT_EQ(VisiblePanes().size(), 9u);
    m_view.SetSplit1();
    EXPECT_EQ(VisiblePanes(), std::vector<int>{2}) << "the active pane alone";
}

TEST_F(VideoView, AfterTheLastGroupTheFirstPlaysAgainWhenLooping)
{
    m_list.Assign({GroupOf(Demo().recordings[0], {0, 1}), GroupOf(Demo().recordings[1], {0, 1})});
    CSetting::GetInstance()->SetLoop(1);
    ASSERT_TRUE(m_view.PlayFileAt(1));
    ProcessEvents(300);
    m_view.GetPlayer().SetPlayTime(3800);
    ASSERT_TRUE(ProcessUntil([&] { return m_view.GetCurFileIndex() == 0; }, 40000));
    EXPECT_TRUE(m_view.IsOpen());

    // A new list makes its first group the current one.
    m_view.StopPlay();
    m_list.Assign({GroupOf(Demo().recordings[2], {0})});
    EXPECT_EQ(m_view.GetCurFileIndex(), 0);
    EXPECT_FALSE(m_view.IsOpen());
}

} // namespace
