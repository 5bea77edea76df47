// The video panel's picker strip in the main window, over the real core and
// the demo recordings: a search fills it with the shown groups, the preview
// pictures made for the file panel reach it, and a double click on an item
// plays that group.

#include "DlgPanelVideo.h"
#include "DlgTop.h"
#include "PlayTestSupport.h"
#include "QuendralDlg.h"
#include "WindowMessages.h"

namespace {

using apptest::Demo;
using testsupport::Grab;
using testsupport::PixelAt;
using testsupport::ProcessEvents;
using testsupport::ProcessUntil;
using testsupport::SendMouse;

constexpr COLORREF kStripBackground = RGB(242, 242, 242);

class PickerInMainWindow : public apptest::ProgramTest
{
protected:
    void TearDown() override
    {
        if (m_main) {
            m_main->DestroyWindow();
            m_main.reset();
        }
        ProgramTest::TearDown();
    }

    std::unique_ptr<CQuendralDlg> m_main;
};

TEST_F(PickerInMainWindow, ASearchFillsThePickerAndADoubleClickOnAnItemPlaysItsGroup)
{
    m_main = std::make_unique<CQuendralDlg>();
    m_main->resize(1000, 700);
    ASSERT_TRUE(m_main->CreateModeless(nullptr));
    CQuendralDlg& main = *m_main;
    CDlgPanelVideo& panel = *main.GetPanelVideo();
    CWndPicker& picker = panel.GetPickerWnd().GetPicker();
    EXPECT_EQ(picker.GetItemCount(), CDlgPanelVideo::kPlaceholderItems);

    main.StartSearch(Demo().Path(), true);
    ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() > 0 && !main.IsLoadingVisible(); }, 20000));
    const CRecGroupList& groups = main.GetGroupList();
    ASSERT_EQ(picker.GetItemCount(), groups.Count());
    for (int i = 0; i < groups.Count(); ++i) {
        const SYSTEMTIME& start = groups.At(i)->start;
        EXPECT_EQ(picker.GetItem(i).caption,
                  QString::asprintf("%02d:%02d:%02d", start.wHour, start.wMinute, start.wSecond));
        EXPECT_EQ(picker.GetItem(i).first, i);
    }
    // The preview pictures of the file panel's page are the items' pictures.
    ASSERT_TRUE(ProcessUntil(
        [&] { return picker.IsLoaded() && !picker.GetItem(groups.Count() - 1).picture.empty(); }, 20000));
    EXPECT_EQ(picker.GetItem(1).picture, groups.At(1)->previewPicture);
    EXPECT_FALSE(panel.GetPickerWnd().IsSliderShown()) << "two groups fit";

    main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kVideoTab);
    ProcessEvents(50);
    const CWndPicker::Geometry& g = picker.GetGeometry();
    const QPoint item1(g.items.left + g.itemWidth / 2, g.items.top + g.Pitch() + g.picture.Height() / 2);
    const QImage before = Grab(picker);
    EXPECT_NE(PixelAt(before, item1.x(), item1.y()), kStripBackground) << "item 1 shows its preview";
    EXPECT_EQ(PixelAt(before, item1.x(), g.items.top + 2 * g.Pitch() + 10), kStripBackground) << "below the items";

    SendMouse(picker, QEvent::MouseButtonPress, Qt::LeftButton, item1, Qt::LeftButton);
    SendMouse(picker, QEvent::MouseButtonRelease, Qt::LeftButton, item1);
    SendMouse(picker, QEvent::MouseButtonDblClick, Qt::LeftButton, item1, Qt::LeftButton);
    SendMouse(picker, QEvent::MouseButtonRelease, Qt::LeftButton, item1);
    CDlgVideo& video = panel.GetVideoView();
    ASSERT_TRUE(ProcessUntil([&] { return video.IsOpen() && video.GetCurFileIndex() == 1; }, 20000));
    EXPECT_EQ(picker.GetCurSel(), 1);
    ProcessEvents(300);
    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    EXPECT_TRUE(Grab(panel).save(ZV_BINARY_DIR "/screenshots/video-panel-picker.png"));

    // The view playing another group (the end of one, a preview's double
    // click) moves the picker's selection along.
    video.PlayFileAt(0);
    EXPECT_EQ(picker.GetCurSel(), 0);
}

} // namespace
