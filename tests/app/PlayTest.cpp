// The video view with the real core: how it lays out its panes for a group,
// what the panes do with clicks, and what comes after a group's end.

#include "DlgVideo.h"
#include "Language.h"
#include "PlayTestSupport.h"
#include "RecGroupList.h"
#include "Setting.h"
#include "TimeEdit.h"
#include "TimeHelpers.h"
#include "WindowMessages.h"

#include <QScreen>

#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <utility>

namespace {

using apptest::Demo;
using apptest::GroupOf;
using testsupport::ProcessEvents;
using testsupport::ProcessUntil;
using testsupport::SendMouse;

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

// Every rate text fits its place in the control bar ("1/2X" lost its X in
// a place 30 pixels wide).
TEST_F(VideoView, EveryRateTextFitsItsPlace)
{
    const CDlgCtrlBar& bar = m_view.GetCtrlBar();
    const QFontMetrics metrics(bar.GetTextFont());
    for (int step = -CAVPlayer::kMaxRateStep; step <= CAVPlayer::kMaxRateStep; ++step)
        EXPECT_LE(metrics.horizontalAdvance(CDlgCtrlBar::RateText(step)), bar.GetRateRect().Width()) << step;
}

TEST_F(VideoView, ThePanesFollowTheGroupsChannels)
{
    const auto& recordings = Demo().recordings;
    _tagRecGroupItem five = GroupOf(recordings[0], {0, 1, 2, 3, 0});
    std::strcpy(five.path[4], recordings[1].path.c_str());
    m_list.Assign({GroupOf(recordings[0], {2}), five});

    ASSERT_TRUE(m_view.PlayFileAt(0));
    EXPECT_EQ(m_view.GetArrangement().GetCurrentLayout(), 10);
    EXPECT_EQ(VisiblePanes(), std::vector<int>{0});
    EXPECT_EQ(m_view.GetVideoWnd(0)->geometry(), QRect(3, 3, 798, 524))
        << "inside the view's 2-pixel margin, over the control bar";
    EXPECT_EQ(m_view.GetCtrlBar().geometry(), QRect(4, 530, 796, 70));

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

    // The zoom modes: a press zooms the pane one step instead of panning,
    // under the mode's cursor, and the control bar shows the mode on its
    // zoom buttons; the normal mode pans again.
    pane.SetZoomLevel(0);
    CWndVideo& other = *m_view.GetVideoWnd(1);
    const apptest::fs::path theme = apptest::fs::path(ProgramFolder()) / SkinNames::kThemeRoot;
    apptest::WritePicture(theme / SkinNames::kCtrlMagnify, 30, 30, RGB(0, 0, 255));
    apptest::WritePicture(theme / SkinNames::kCtrlMagnifySel, 30, 30, RGB(255, 0, 0));
    m_view.SetMouseMode(2); // the control bar takes its zoom pictures again
    const QImage zoomInButton = testsupport::Grab(*m_view.GetCtrlBar().GetButton(1192));
    struct ModeCase
    {
        int mode;
        int zoom;     // the pane's step after the press
        bool panning; // while the button is down
        Qt::CursorShape cursor;
    };
    for (const ModeCase& c : {ModeCase{1, 1, false, Qt::BitmapCursor}, ModeCase{1, 2, false, Qt::BitmapCursor},
                              ModeCase{2, 1, false, Qt::BitmapCursor}, ModeCase{0, 1, true, Qt::ArrowCursor}}) {
        m_view.SetMouseMode(c.mode);
        EXPECT_EQ(other.cursor().shape(), c.cursor) << "every pane shows the mode " << c.mode;
        SendMouse(pane.GetView(), QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, Qt::LeftButton);
        EXPECT_EQ(pane.GetZoomLevel(), c.zoom) << c.mode;
        EXPECT_EQ(pane.IsPanning(), c.panning) << c.mode;
        SendMouse(pane.GetView(), QEvent::MouseButtonRelease, Qt::LeftButton, {10, 10});
        EXPECT_EQ(testsupport::Grab(*m_view.GetCtrlBar().GetButton(1192)) != zoomInButton, c.mode == 1)
            << "the zoom-in button looks pressed in mode 1 only";
    }
    EXPECT_NE(CWndVideo::MouseModeCursor(1).pixmap().toImage(), CWndVideo::MouseModeCursor(2).pixmap().toImage());
    m_view.SetMouseMode(2);
    pane.SetZoomLevel(0);

    // The layouts of the menu.
    m_view.SetSplit9();
    EXPECT_EQ(CSetting::GetInstance()->m_wndNum, 3);
    EXPECT_EQ(VisiblePanes().size(), 9u);
    m_view.SetSplit1();
    EXPECT_EQ(VisiblePanes(), std::vector<int>{2}) << "the active pane alone";

    m_view.StopPlay();
    EXPECT_EQ(m_view.GetMouseMode(), 0) << "a stop ends the zoom mode";
    EXPECT_EQ(other.cursor().shape(), Qt::ArrowCursor);
}

// What reaches the screen while pictures arrive is what a full paint of the
// view draws: picture panes, an empty pane and the selected pane's frame,
// after a resize and after the selection moved, though a new picture
// repaints only its own pane's picture.
TEST_F(VideoView, TheScreenShowsWhatAFullPaintDraws)
{
    m_view.show();
    m_list.Assign({GroupOf(Demo().recordings[0], {0, 1, 2})});
    ASSERT_TRUE(m_view.PlayFileAt(0));
    const auto screen = [&] { return m_view.screen()->grabWindow(m_view.winId()).toImage(); };
    const auto same = [](const QImage& a, const QImage& b) {
        return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
    };
    // The active pane's frame shows at its corners, around the picture.
    const auto framed = [&](int pane) {
        const QImage image = testsupport::Grab(*m_view.GetVideoWnd(pane));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (testsupport::PixelAt(image, x, y) == RGB(255, 0, 50)) return true;
            }
        }
        return false;
    };
    int before = m_view.GetActiveIndex();
    for (const auto& [size, active] : {std::pair{QSize(800, 600), 1}, std::pair{QSize(1920, 1080), 2}}) {
        m_view.resize(size);
        EXPECT_TRUE(framed(before));
        m_view.SetActiveWnd(active);
        EXPECT_TRUE(framed(active));
        EXPECT_FALSE(framed(before)) << "the frame leaves the pane active before";
        before = active;
        m_view.GetPlayer().Pause(0);
        ASSERT_TRUE(ProcessUntil([&] { return m_view.GetPlayer().GetPlayTime() > 500; }, 20000));
        m_view.GetPlayer().Pause(1);
        // Once seen, it holds: a repaint of the held picture while paused
        // (a later one than the last shown, when the display let it pass)
        // changes what a full paint draws just before the screen follows.
        bool shown = false;
        ProcessUntil([&] { return shown = shown || same(screen(), testsupport::Grab(m_view)); }, 10000);
        EXPECT_TRUE(shown) << size.width() << "x" << size.height();
        if (!shown) {
            std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
            screen().save(ZV_BINARY_DIR "/screenshots/video-view-screen.png");
            testsupport::Grab(m_view).save(ZV_BINARY_DIR "/screenshots/video-view-full.png");
        }
        m_view.GetPlayer().SetPlayTime(0);
    }
}

// Play moves on by itself to the first group again, in the split the user
// chose while it shows every channel (a nine-pane split came back as four
// panes); a split too small for the group gives way to the group's own.
TEST_F(VideoView, AfterTheLastGroupTheFirstPlaysAgainWhenLooping)
{
    m_list.Assign({GroupOf(Demo().recordings[0], {0, 1}), GroupOf(Demo().recordings[1], {0, 1})});
    CSetting::GetInstance()->SetLoop(1);
    struct Case
    {
        UINT split; // the command, 0 none
        int layout; // after the loop
    };
    for (const Case c : {Case{0, 20}, Case{1124, 30}, Case{1122, 20}}) {
        SCOPED_TRACE(c.split);
        ASSERT_TRUE(m_view.PlayFileAt(1));
        EXPECT_EQ(m_view.GetArrangement().GetCurrentLayout(), 20) << "the group's own";
        if (c.split != 0) m_view.SendMsg(WM_PLAY_CONTROL, c.split, 0);
        ASSERT_TRUE(testsupport::ProcessPosted());
        m_view.GetPlayer().SetPlayTime(3800);
        ASSERT_TRUE(ProcessUntil([&] { return m_view.GetCurFileIndex() == 0; }, 40000));
        EXPECT_TRUE(m_view.IsOpen());
        EXPECT_EQ(m_view.GetArrangement().GetCurrentLayout(), c.layout);
    }

    // A new list makes its first group the current one.
    m_view.StopPlay();
    m_list.Assign({GroupOf(Demo().recordings[2], {0})});
    EXPECT_EQ(m_view.GetCurFileIndex(), 0);
    EXPECT_FALSE(m_view.IsOpen());
}

// The end the core posts for a group the user has left since does not move
// on from the group picked; the end of the group playing does.
TEST_F(VideoView, AnEndOfAGroupNoLongerPlayingIsIgnored)
{
    m_list.Assign({GroupOf(Demo().recordings[0], {0}), GroupOf(Demo().recordings[1], {0}),
                   GroupOf(Demo().recordings[2], {0})});
    ASSERT_TRUE(m_view.PlayFileAt(0));
    CDlgVideo::OnEndCallback(0, m_view.GetSafeHwnd());
    ASSERT_TRUE(m_view.PlayFileAt(1));
    ASSERT_TRUE(testsupport::ProcessPosted()); // past the end posted for group 0
    EXPECT_EQ(m_view.GetCurFileIndex(), 1);
    EXPECT_TRUE(m_view.IsOpen());

    CDlgVideo::OnEndCallback(0, m_view.GetSafeHwnd());
    EXPECT_TRUE(ProcessUntil([&] { return m_view.GetCurFileIndex() == 2; }, 5000));
}

// Every command as the control bar or a key sends it, checked by what the
// user sees: the play position and its text, the labels and buttons of the
// bar, the panes.
TEST_F(VideoView, CommandsShowTheirEffect)
{
    m_list.Assign({GroupOf(Demo().recordings[0], {0, 1, 2, 3}), GroupOf(Demo().recordings[1], {0, 1, 2, 3})});
    ASSERT_TRUE(m_view.PlayFileAt(0));
    CAVPlayer& player = m_view.GetPlayer();
    CDlgCtrlBar& bar = m_view.GetCtrlBar();
    auto command = [&](UINT id) { m_view.SendMsg(WM_PLAY_CONTROL, id, 0); };
    auto pane = [&](UINT id) { m_view.GetVideoWnd(m_view.GetActiveIndex())->SendCommand(id); };
    auto advances = [&] {
        const int before = player.GetPlayTime();
        return ProcessUntil([&] { return player.GetPlayTime() > before; }, 5000);
    };
    // The group plays a moment before it is paused: a step from a pause
    // before every channel has shown its first pictures shows those, which
    // leaves the play time at the start.
    ASSERT_TRUE(advances());
    int paused = 0;
    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"pause", [&] { command(1115); },
         [&] {
             EXPECT_TRUE(bar.ShowsPlay());
             paused = player.GetPlayTime();
             ASSERT_TRUE(testsupport::ProcessPosted());
             EXPECT_EQ(player.GetPlayTime(), paused);
         }},
        {"frame step", [&] { pane(CWndVideo::kStepFrame); },
         [&] {
             EXPECT_TRUE(ProcessUntil([&] { return player.GetPlayTime() > paused; }, 5000))
                 << "paused at " << paused << ", now " << player.GetPlayTime();
         }},
        {"play", [&] { command(1115); },
         [&] {
             EXPECT_FALSE(bar.ShowsPlay());
             EXPECT_TRUE(advances());
         }},
        {"faster", [&] { command(1144); }, [&] { EXPECT_EQ(bar.GetRateText(), "2X"); }},
        {"slower twice",
         [&] {
             command(1145);
             command(1145);
         },
         [&] { EXPECT_EQ(bar.GetRateText(), "1/2X"); }},
        {"rate menu 1X", [&] { command(32853); }, [&] { EXPECT_EQ(bar.GetRateText(), "1X"); }},
        {"seek", [&] { m_view.SendMsg(WM_PROGRESS_POS_CHANGED, CDlgCtrlBar::kPositionBarId, 3000); },
         [&] {
             EXPECT_GE(player.GetPlayTime(), 2900);
             EXPECT_EQ(bar.GetPlayTimeText(), "00:03/00:03");
         }},
        // The demo's key frames come every 800 ms: the step pauses on the
        // one before the picture shown.
        {"key step back",
         [&] {
             command(1115);
             paused = -1;
             ProcessUntil(
                 [&] {
                     const int now = player.GetPlayTime();
                     ProcessEvents(100);
                     return std::exchange(paused, now) == now;
                 },
                 5000);
             pane(CWndVideo::kStepBackKeyFrame);
         },
         [&] {
             ProcessUntil([&] {
                 const int now = player.GetPlayTime();
                 return player.IsPause() && now < paused && now % 800 == 0;
             });
             EXPECT_TRUE(player.IsPause());
             EXPECT_LT(player.GetPlayTime(), paused);
             EXPECT_EQ(player.GetPlayTime() % 800, 0);
         }},
        {"play on", [&] { command(1115); }, [&] { EXPECT_FALSE(player.IsPause()); }},
        {"backward", [&] { pane(CWndVideo::kBackward); },
         [&] {
             const int before = player.GetPlayTime();
             EXPECT_TRUE(ProcessUntil([&] { return player.GetPlayTime() < before; }, 5000));
         }},
        {"forward", [&] { pane(CWndVideo::kForward); }, [&] { EXPECT_EQ(player.GetFrameMode(), 0); }},
        {"mirror all", [&] { m_view.ToggleMirrorAll(); }, [&] { EXPECT_TRUE(m_view.AreAllMirrored()); }},
        {"zoom in", [&] { command(1192); },
         [&] { EXPECT_EQ(m_view.GetVideoWnd(m_view.GetActiveIndex())->GetZoomLevel(), 1); }},
        {"zoom out", [&] { command(1193); },
         [&] { EXPECT_EQ(m_view.GetVideoWnd(m_view.GetActiveIndex())->GetZoomLevel(), 0); }},
        {"one pane", [&] { command(1122); }, [&] { EXPECT_EQ(VisiblePanes(), std::vector<int>{0}); }},
        {"sixteen panes", [&] { command(1127); }, [&] { EXPECT_EQ(VisiblePanes().size(), 16u); }},
        {"four panes", [&] { command(1123); }, [&] { EXPECT_EQ(VisiblePanes().size(), 4u); }},
        {"volume down", [&] { command(5176); },
         [&] {
             EXPECT_EQ(bar.GetVolumeBar().GetPos(), 40);
             EXPECT_TRUE(m_view.IsSoundOn());
         }},
        {"sound off", [&] { command(1125); },
         [&] {
             EXPECT_FALSE(bar.ShowsSoundOn());
             EXPECT_TRUE(player.IsSoundOff());
         }},
        {"next group", [&] { command(1148); }, [&] { EXPECT_EQ(m_view.GetCurFileIndex(), 1); }},
        {"next group at the end", [&] { command(1148); }, [&] { EXPECT_EQ(m_view.GetCurFileIndex(), 1); }},
        {"previous group", [&] { command(1149); }, [&] { EXPECT_EQ(m_view.GetCurFileIndex(), 0); }},
        {"stop", [&] { command(1116); },
         [&] {
             EXPECT_FALSE(m_view.IsOpen());
             EXPECT_TRUE(bar.ShowsPlay());
         }},
        {"faster while closed", [&] { command(1144); }, [&] { EXPECT_EQ(bar.GetRateText(), "1X"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        c.check();
    }
}

// The bar's timer ticks once a second from the group's opening, so it is
// watched at 1X: at 4X a four-second group ends about when the first tick
// comes, and the next group (looping) starts the timer again.
TEST_F(VideoView, TheRateCarriesOverAndTheTimerMovesTheBar)
{
    CSetting::GetInstance()->SetLoop(0);
    m_list.Assign({GroupOf(Demo().recordings[0], {0}), GroupOf(Demo().recordings[1], {0})});
    ASSERT_TRUE(m_view.PlayFileAt(0));
    EXPECT_TRUE(ProcessUntil([&] { return m_view.GetCtrlBar().GetPositionBar().GetPos() > 0; }, 10000));
    m_view.SetRateIndex(2);
    ASSERT_TRUE(m_view.PlayFileAt(1));
    EXPECT_EQ(m_view.GetPlayer().GetPlayRate(), 2);
    EXPECT_EQ(m_view.GetCtrlBar().GetRateText(), "4X");
    // Play goes on at 4X to the group's end, after which the last group closes.
    EXPECT_TRUE(ProcessUntil([&] { return !m_view.IsOpen(); }, 20000));
}

// A drag pauses and mutes; steps come at most every 200 ms; the release
// always seeks to where the thumb stands and gives back play and sound.
TEST_F(VideoView, QuickSeekEndsWhereTheThumbStands)
{
    m_list.Assign({GroupOf(Demo().recordings[0], {0, 1})});
    ASSERT_TRUE(m_view.PlayFileAt(0));
    CAVPlayer& player = m_view.GetPlayer();
    constexpr WPARAM kBar = CDlgCtrlBar::kPositionBarId;
    m_view.SendMsg(WM_PROGRESS_BEGIN_DRAG, kBar, 0);
    EXPECT_TRUE(player.IsPause());
    EXPECT_TRUE(player.IsSoundOff());
    m_view.SendMsg(WM_PROGRESS_DRAGGING, kBar, 1000);
    EXPECT_EQ(m_view.GetCtrlBar().GetPlayTimeText(), "00:01/00:03");
    m_view.SendMsg(WM_PROGRESS_DRAGGING, kBar, 2000);
    EXPECT_EQ(m_view.GetCtrlBar().GetPlayTimeText(), "00:01/00:03") << "within 200 ms of the last step";
    m_view.SendMsg(WM_PROGRESS_POS_CHANGED, kBar, 3000);
    EXPECT_EQ(m_view.GetCtrlBar().GetPlayTimeText(), "00:03/00:03");
    EXPECT_GE(player.GetPlayTime(), 2900);
    EXPECT_FALSE(player.IsPause());
    EXPECT_FALSE(player.IsSoundOff());

    // Paused before with the sound off: both stay so.
    m_view.SendMsg(WM_PLAY_CONTROL, 1125, 0);
    m_view.SendMsg(WM_PLAY_CONTROL, 1115, 0);
    m_view.SendMsg(WM_PROGRESS_BEGIN_DRAG, kBar, 0);
    m_view.SendMsg(WM_PROGRESS_POS_CHANGED, kBar, 500);
    EXPECT_TRUE(player.IsPause());
    EXPECT_TRUE(player.IsSoundOff());
}

// The go-to-time input starts from the time shown, and takes a time of day
// of the group or an offset within it ("000001"); nothing else.
TEST_F(VideoView, GoToTimeSeeksInsideTheGroupOnly)
{
    const auto& recording = Demo().recordings[0];
    m_list.Assign({GroupOf(recording, {0})});
    ASSERT_TRUE(m_view.PlayFileAt(0));
    m_view.GetPlayer().Pause(1);
    CDlgCtrlBar& bar = m_view.GetCtrlBar();
    ASSERT_NE(bar.GetTimeInput(), nullptr);
    const SYSTEMTIME start = m_view.GetFileInfo().start;
    const QTime startTime(start.wHour, start.wMinute, start.wSecond);
    EXPECT_EQ(bar.GetTimeInput()->time(), startTime);
    m_view.SendMsg(WM_PROGRESS_POS_CHANGED, CDlgCtrlBar::kPositionBarId, 1000);
    EXPECT_EQ(bar.GetTimeInput()->time(), startTime.addSecs(1)) << "the time shown";

    // Typed as the user types it, Enter going there.
    const auto go = [&](const QTime& time) {
        testsupport::TypeTime(*bar.GetTimeInput(), time);
        testsupport::TypeKeys(*bar.GetTimeInput(), "\r");
    };
    go(startTime.addSecs(2));
    EXPECT_EQ(bar.GetPlayTimeText(), "00:02/00:03");
    go(QTime(0, 0, 1));
    EXPECT_EQ(bar.GetPlayTimeText(), "00:01/00:03");
    EXPECT_TRUE(m_boxes.empty());

    for (const QTime& outside : {startTime.addSecs(4), QTime(0, 0, 3)}) {
        m_boxes.clear();
        go(outside);
        EXPECT_EQ(m_boxes.size(), 1u) << outside.toString().toStdString();
        EXPECT_EQ(bar.GetPlayTimeText(), "00:01/00:03");
    }
}

TEST_F(VideoView, SeekToTimeFindsTheGroupOrANearOne)
{
    const auto& recordings = Demo().recordings;
    // Two days apart: only one group is ever near.
    m_list.Assign({GroupOf(recordings[0], {0}), GroupOf(recordings[2], {0})});
    const int64_t second = SystemTimeToTime64(m_list.At(1)->start, 1);
    ASSERT_TRUE(m_view.SeekToTime(second + 2));
    EXPECT_EQ(m_view.GetCurFileIndex(), 1);
    EXPECT_GE(m_view.GetPlayer().GetPlayTime(), 1900);

    const int64_t first = SystemTimeToTime64(m_list.At(0)->start, 1);
    ASSERT_TRUE(m_view.SeekToTime(first - 100));
    EXPECT_EQ(m_view.GetCurFileIndex(), 0);
    EXPECT_LT(m_view.GetPlayer().GetPlayTime(), 1000);
    EXPECT_FALSE(m_view.SeekToTime(first - 1000));
}

// A button of the bar reaches the view as its command.
TEST_F(VideoView, BarButtonsCommandTheView)
{
    m_list.Assign({GroupOf(Demo().recordings[0], {0, 1, 2, 3})});
    ASSERT_TRUE(m_view.PlayFileAt(0));
    CCxTovinButton* nine = m_view.GetCtrlBar().GetButton(1124);
    ASSERT_NE(nine, nullptr);
    SendMouse(*nine, QEvent::MouseButtonPress, Qt::LeftButton, {5, 5}, Qt::LeftButton);
    SendMouse(*nine, QEvent::MouseButtonRelease, Qt::LeftButton, {5, 5});
    EXPECT_EQ(VisiblePanes().size(), 9u);
}

TEST_F(VideoView, OnScreenTexts)
{
    _tagTerminalInfo terminal{};
    std::strcpy(terminal.text[1], "Ann Lee");
    std::strcpy(terminal.text[3], "D42");
    EXPECT_EQ(CDlgVideo::DriverOsdText(terminal), "Ann Lee, D42");
    terminal.text[1][0] = 0;
    EXPECT_EQ(CDlgVideo::DriverOsdText(terminal), "D42");

    CLanguage* language = CLanguage::GetInstance();
    auto text = [&](LangId id) { return language->GetString(id); };
    const QString separator = text(LangId::StatusSeparator);
    uint8_t status[28] = {};
    EXPECT_EQ(CDlgVideo::StatusOsdText(status), text(LangId::AccOff));
    status[0] = 1;
    status[1] = 1;
    status[2] = 0b0101;
    EXPECT_EQ(CDlgVideo::StatusOsdText(status), text(LangId::AccOn) + separator + text(LangId::BrakeSignal) + separator +
                                                    text(LangId::LeftTurnSignal) + separator +
                                                    text(LangId::ReverseSignal));

    _tagIOName names{};
    std::strcpy(names.name[0], "Door");
    status[7] = 0b101;
    EXPECT_EQ(CDlgVideo::IoAlarmOsdText(status, names), "Door I/O_3");
    status[7] = 0;
    EXPECT_EQ(CDlgVideo::IoAlarmOsdText(status, names), "");
}

// Each step from the pane's menu shows a picture of its own and the time of
// that picture at once: the next picture, the next key frame, the key frame
// before; while playing backward every step goes back a key frame. The
// demo's format has no step back of its own: the core seeks to the key
// frame before.
TEST_F(VideoView, FrameStepsShowTheirPictureAndItsTime)
{
    m_view.show();
    m_list.Assign({GroupOf(Demo().recordings[0], {0, 1, 2, 3})});
    ASSERT_TRUE(m_view.PlayFileAt(0));
    CAVPlayer& player = m_view.GetPlayer();
    CDlgCtrlBar& bar = m_view.GetCtrlBar();
    ASSERT_TRUE(ProcessUntil([&] { return player.GetPlayTime() > 900; }, 20000));
    m_view.SendMsg(WM_PLAY_CONTROL, 1115, 0);
    CWndVideo& pane = *m_view.GetVideoWnd(m_view.GetActiveIndex());
    // Paused, the panes may show a picture up to 50 ms past the clock: a
    // first step puts the clock on a picture of its own.
    pane.SendCommand(CWndVideo::kStepFrame);
    // The pane's picture once it changed from the one given.
    QImage shown = testsupport::Grab(pane.GetView());
    const auto changes = [&] {
        QImage now;
        const bool changed =
            ProcessUntil([&] { return (now = testsupport::Grab(pane.GetView())) != shown; }, 5000);
        shown = now;
        return changed;
    };
    changes();
    PaneMenuState open;
    open.open = true;
    const std::vector<PaneMenuItem> menu = CWndVideo::BuildMenu(open);
    const auto item = std::find_if(
        menu.begin(), menu.end(), [](const PaneMenuItem& i) { return i.id == CWndVideo::kStepNextKeyFrame; });
    ASSERT_NE(item, menu.end());
    EXPECT_EQ(item->text, CLanguage::GetInstance()->GetString(LangId::StepNextKeyFrame));

    struct Case
    {
        const char* name;
        UINT command;
        int direction; // 1 later, -1 earlier
        bool keyFrame; // lands on a key frame (every 800 ms)
    };
    const Case cases[] = {
        {"one frame", CWndVideo::kStepFrame, 1, false},
        {"one frame more", CWndVideo::kStepFrame, 1, false},
        {"next key frame", CWndVideo::kStepNextKeyFrame, 1, true},
        {"next key frame again", CWndVideo::kStepNextKeyFrame, 1, true},
        {"key frame back", CWndVideo::kStepBackKeyFrame, -1, true},
        {"key frame back again", CWndVideo::kStepBackKeyFrame, -1, true},
        {"one frame after it", CWndVideo::kStepFrame, 1, false},
        {"playing backward", CWndVideo::kBackward, 0, false},
        {"one frame, backward", CWndVideo::kStepFrame, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = player.GetPlayTime();
        pane.SendCommand(c.command);
        const int after = player.GetPlayTime();
        EXPECT_TRUE(player.IsPause());
        EXPECT_EQ(bar.GetPlayTimeText(), QString::asprintf("00:%02d/00:03", after / 1000)) << "at once";
        // Paused, the clock tells the picture's milliseconds: steps within a
        // second read apart.
        EXPECT_TRUE(bar.GetClockText().endsWith(QString::asprintf(":%02d.%03d", after / 1000 % 60, after % 1000)))
            << bar.GetClockText().toStdString() << " at " << after;
        if (c.direction == 0) continue;
        EXPECT_EQ(after > before, c.direction > 0) << before << " -> " << after;
        // A picture's own time: pictures come every 40 ms.
        EXPECT_EQ(after % (c.keyFrame ? 800 : 40), 0) << after;
        if (!c.keyFrame) {
            EXPECT_EQ(after - before, 40) << "the next picture";
        }
        EXPECT_TRUE(changes()) << "a picture of its own";
    }
}

// A pane shows the picture to its last column, and nothing but the picture
// and its own background: compared with the decoded picture scaled to the
// pane, at one and four panes, at widths no vector size divides and even
// heights (the converter's fast path: a band up to 7 pixels wide at each
// pane's right edge was black, or held what memory held before).
TEST_F(VideoView, PanesShowTheDecodedPictureToTheirLastColumn)
{
    m_view.show();
    CSetting::GetInstance()->SetFilmMode(1); // the picture fills the pane
    // The mean difference of each column of the pane from the same column
    // of the picture scaled to the pane; -1 near a bar's edge, which
    // scalers blur over a few pixels each their own way (its colour comes
    // in half-width samples). The bars are upright: a row tells the edges.
    const auto columnDifferences = [](const QImage& pane, const QImage& picture) {
        const QImage reference = picture.scaled(pane.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto distance = [](QRgb a, QRgb b) {
            return (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b))) /
                   3.0;
        };
        const int middle = pane.height() / 2;
        // Three of the picture's pixels either way.
        const int reach = 3 * pane.width() / picture.width() + 2;
        std::vector<double> columns;
        for (int x = 0; x < pane.width(); ++x) {
            bool edge = false;
            for (int r = std::max(0, x - reach); r <= std::min(pane.width() - 1, x + reach); ++r)
                edge = edge || distance(reference.pixel(x, middle), reference.pixel(r, middle)) > 8;
            double sum = 0;
            int rows = 0;
            for (int y = 0; y < pane.height(); y += 3, ++rows)
                sum += distance(pane.pixel(x, y), reference.pixel(x, y));
            columns.push_back(edge ? -1 : sum / rows);
        }
        return columns;
    };
    // The picture's right edge lies inside a bar far from black (the blue
    // bar counts: it is dark to the eye, not in its difference from black),
    // so that a dark band would show. Each channel's bars start at a place of
    // their own and pass the edge every 20 pictures.
    const auto clearEdge = [](const QImage& picture) {
        const int y = picture.height() / 2;
        const QColor inside = picture.pixelColor(picture.width() - 1, y);
        for (int x = picture.width() - 16; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - inside.red()) + std::abs(c.green() - inside.green()) +
                    std::abs(c.blue() - inside.blue()) >
                24)
                return false;
        }
        return inside.red() + inside.green() + inside.blue() > 180;
    };
    for (const int panes : {1, 4}) {
        std::vector<int> channels(static_cast<size_t>(panes));
        std::iota(channels.begin(), channels.end(), 0);
        m_list.Assign({GroupOf(Demo().recordings[0], channels)});
        ASSERT_TRUE(m_view.PlayFileAt(0));
        m_view.SendMsg(WM_PLAY_CONTROL, 1115, 0);
        for (const QSize size : {QSize(827, 602), QSize(1915, 1078)}) {
            SCOPED_TRACE(testing::Message() << panes << " panes at " << size.width() << "x" << size.height());
            m_view.resize(size);
            // Stepped on until each picture's right edge lies inside a bar.
            std::vector<bool> checked(static_cast<size_t>(panes));
            for (int step = 0; step < 40 && std::find(checked.begin(), checked.end(), false) != checked.end();
                 ++step) {
                m_view.StepFrame(CDlgVideo::FrameStep::Next);
                ProcessEvents(100);
                for (int channel = 0; channel < panes; ++channel) {
                    if (checked[static_cast<size_t>(channel)]) continue;
                    std::string base;
                    ASSERT_TRUE(m_view.CaptureToTemp(channel, base));
                    const QImage picture(QString::fromStdString(base + ".bmp"));
                    std::filesystem::remove(base + ".bmp");
                    std::filesystem::remove(base + ".jpg");
                    if (!clearEdge(picture)) continue;
                    checked[static_cast<size_t>(channel)] = true;
                    QWidget& view = m_view.GetVideoWnd(channel)->GetView();
                    ASSERT_NE(view.width() % 8, 0) << "a width the converter's vectors do not divide";
                    const std::vector<double> columns = columnDifferences(testsupport::Grab(view), picture);
                    for (size_t x = 0; x < columns.size(); ++x)
                        ASSERT_LT(columns[x], 32)
                            << "channel " << channel << ", column " << x << " of " << columns.size();
                    EXPECT_GE(
                        std::count_if(columns.end() - 8, columns.end(), [](double d) { return d >= 0; }), 4)
                        << "the last columns lie inside a bar";
                }
            }
            EXPECT_EQ(std::find(checked.begin(), checked.end(), false), checked.end());
        }
        m_view.StopPlay();
    }
}

} // namespace
