// The title bar, the file panel and the video panel: their layouts as
// tables of rectangles, the title bar's tabs, menu and title, the file
// panel's relays of the filter panel's requests and its frame, and the
// video panel's picker (its filling, its toggle), full screen and settings
// changes.

#include "ControlId.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgStautsWndSetup.h"
#include "DlgTop.h"
#include "Language.h"
#include "PlayTestSupport.h"
#include "PrivateProfile.h"
#include "RecGroupList.h"
#include "Setting.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace {

using apptest::RecordingWnd;
using mfcx::Rect;

// Checks the pure layout functions of CDlgTop, CDlgPanelFile and CDlgPanelVideo against tables of
// expected rectangles, then creates the real panels under a RecordingWnd standing for the main
// window and checks what they post to it and where their children sit. Settings are written to the
// settings file before a panel is created, and for the video panel changed again before
// CheckLayout, so each test sets up its own configuration. QtRect turns an mfcx::Rect given by its
// four edges into Qt's left, top, width, height form, so live widget geometries can be compared
// with the layout tables.
QRect QtRect(const Rect& rect)
{
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

TEST(PanelLayouts, TitleBarButtonsAndLogo)
{
    // For a 1000 by 60 bar the three tabs are 131 wide from x=200 with 3-pixel gaps, 16 down to
    // the bottom; the four 14-pixel buttons run leftwards from 982 with 5-pixel gaps.
    const CDlgTop::Layout bar = CDlgTop::LayoutFor(Rect(0, 0, 1000, 60));
    EXPECT_EQ(bar.fileTab, Rect(200, 16, 331, 60));
    EXPECT_EQ(bar.videoTab, Rect(334, 16, 465, 60));
    EXPECT_EQ(bar.logTab, Rect(468, 16, 599, 60));
    EXPECT_EQ(bar.close, Rect(982, 5, 996, 19));
    EXPECT_EQ(bar.maximise, Rect(963, 5, 977, 19));
    EXPECT_EQ(bar.minimise, Rect(944, 5, 958, 19));
    EXPECT_EQ(bar.menu, Rect(925, 5, 939, 19));

    struct Case
    {
        int width;
        int height;
        int right;
    };
    // The logo spans x=17 and y 10 to 58 and its right edge is 17 plus its width: a 120-high logo
    // is scaled to the bar's 60 (100 wide becomes 50, right 67), and any width beyond 178 is cut
    // to end at 195, 5 left of the File tab at 200.
    for (const Case& c : {Case{100, 40, 117},   // as it is
                          Case{100, 120, 67},   // taller than the bar: scaled to its height
                          Case{400, 40, 195},   // wider than the room: compressed to end left of the File tab
                          Case{178, 40, 195}}) { // exactly the room
        EXPECT_EQ(CDlgTop::LogoRect(Rect(0, 0, 1000, 60), c.width, c.height), Rect(17, 10, c.right, 58))
            << c.width << "x" << c.height;
    }
}

TEST(PanelLayouts, FilePanel)
{
    struct Case
    {
        const char* what;
        bool alarmTypes;
        bool timeChannel;
        int filterAsks;
        CDlgPanelFile::Layout expected;
    };
    // A client of 1000 x 500: the strip is 130 high (a fifth would be 100,
    // too low for its rows).
    const Case cases[] = {
        {"all shown", true, true, 0,
         {Rect(3, 5, 175, 364), Rect(175, 5, 997, 119), Rect(175, 119, 997, 364), Rect(3, 366, 997, 496), true}},
        {"no recording strip: the navigator reaches 4 pixels above the bottom", true, false, 0,
         {Rect(3, 5, 175, 496), Rect(175, 5, 997, 119), Rect(175, 119, 997, 496), Rect(3, 366, 997, 496), false}},
        {"no alarm types", false, true, 0,
         {Rect(3, 5, 175, 364), Rect(175, 5, 997, 85), Rect(175, 85, 997, 364), Rect(3, 366, 997, 496), true}},
        {"a filter panel asking for more shrinks the list", true, true, 150,
         {Rect(3, 5, 175, 364), Rect(175, 5, 997, 155), Rect(175, 155, 997, 364), Rect(3, 366, 997, 496), true}},
        {"asking for less changes nothing", false, true, 60,
         {Rect(3, 5, 175, 364), Rect(175, 5, 997, 85), Rect(175, 85, 997, 364), Rect(3, 366, 997, 496), true}},
    };
    // The filter is 114 high with alarm types and 80 without; filterAsks sets its height only when
    // larger (150 gives a bottom of 5 + 150 = 155) and is ignored when smaller (60 against 80).
    // The list fills the space between the filter and the calendar's bottom at 364, 2 above the
    // strip's top at 366.
    for (const Case& c : cases) {
        const CDlgPanelFile::Layout got =
            CDlgPanelFile::LayoutFor(Rect(0, 0, 1000, 500), c.alarmTypes, c.timeChannel, c.filterAsks);
        EXPECT_EQ(got.calendar, c.expected.calendar) << c.what;
        EXPECT_EQ(got.filter, c.expected.filter) << c.what;
        EXPECT_EQ(got.list, c.expected.list) << c.what;
        EXPECT_EQ(got.strip, c.expected.strip) << c.what;
        EXPECT_EQ(got.stripShown, c.expected.stripShown) << c.what;
    }
}

TEST(PanelLayouts, VideoPanel)
{
    struct Case
    {
        const char* what;
        CDlgPanelVideo::Options options;
        Rect video;
        Rect map;
        Rect band;
    };
    // A client of 1010 x 610: the inner rectangle is 1000 x 600, the curves
    // take 180 of it.
    const Case cases[] = {
        {"all shown", {true, true, false, true}, Rect(5, 5, 605, 425), Rect(730, 5, 1005, 425), Rect(605, 5, 725, 425)},
        {"no map, picker shown: the inner width less the picker", {false, true, false, true}, Rect(5, 5, 885, 425),
         Rect(1010, 5, 1005, 425), Rect(885, 5, 1005, 425)},
        {"no map, picker hidden: the whole inner width", {false, true, false, false}, Rect(5, 5, 1005, 425),
         Rect(1017, 5, 1005, 425), Rect(1005, 5, 1125, 425)},
        {"map, picker hidden: the map starts 12 right of the band", {true, true, false, false}, Rect(5, 5, 605, 425),
         Rect(617, 5, 1005, 425), Rect(605, 5, 725, 425)},
        {"no curves: the video reaches the bottom margin", {true, false, false, true}, Rect(5, 5, 605, 605),
         Rect(730, 5, 1005, 605), Rect(605, 5, 725, 605)},
        {"picker taken away: no band", {false, true, true, true}, Rect(5, 5, 1005, 425), Rect(1010, 5, 1005, 425),
         Rect(1005, 5, 1005, 425)},
    };
    // The inner area runs 5 to 1005 across and 5 to 605 down; with curves the upper parts end at
    // 425, 180 above the bottom. The picker band is 120 wide right of the video. The map starts 5
    // past the band when the picker shows and 12 past when hidden. Without a map the video takes
    // the inner width less any band. Rectangles of parts not shown sit at or past x=1005.
    for (const Case& c : cases) {
        const CDlgPanelVideo::Layout got = CDlgPanelVideo::LayoutFor(Rect(0, 0, 1010, 610), c.options);
        EXPECT_EQ(got.video, c.video) << c.what;
        EXPECT_EQ(got.map, c.map) << c.what;
        EXPECT_EQ(got.pickerBand, c.band) << c.what;
    }
    const CDlgPanelVideo::Layout all = CDlgPanelVideo::LayoutFor(Rect(0, 0, 1010, 610), {});
    EXPECT_EQ(all.curve, Rect(5, 429, 1005, 605));
    // The picker sits inside the band 605 to 725, 20 in from its left, 8 from its right and 3 from
    // top and bottom; the 9 by 8 toggle is at the band's left edge around its vertical middle,
    // 215.
    EXPECT_EQ(all.picker, Rect(625, 8, 717, 422));
    EXPECT_EQ(all.pickerButton, Rect(606, 211, 615, 219));
}

class Panels : public apptest::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The main window is shown first so the panels' visibility checks reflect their own state
        // rather than a hidden parent.
        m_main.ShowWindow(true);
    }

    void WriteSetting(const char* section, const char* key, const char* value)
    {
        // A failed ASSERT here only returns from this helper; the calling test goes on.
        ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, CSetting::GetInstance()->GetSettingsFile().c_str()));
    }

    RecordingWnd m_main; // stands for the main window the panels tell
};

TEST_F(Panels, TheTitleBarSwitchesTabsAndRunsItsMenu)
{
    WriteSetting("APP", "title", "Fleet evidence player");
    m_main.resize(1000, 60);
    CDlgTop top;
    ASSERT_TRUE(top.Create(&m_main, Rect(0, 0, 1000, 60), 147));
    EXPECT_EQ(top.GetTitle(), "Fleet evidence player");
    EXPECT_EQ(m_main.windowTitle(), "Fleet evidence player") << "the main window's caption";

    struct Tab
    {
        UINT id;
        int selected;
    };
    // Each tab command must select its tab (video 1, file 0, log 2) and forward exactly one
    // WM_TOP_BAR_COMMAND with the command id as wParam; the messages are cleared before each so
    // counts stay per tab.
    for (const Tab& tab : {Tab{CDlgTop::kVideoTab, 1}, Tab{CDlgTop::kFileTab, 0}, Tab{CDlgTop::kLogTab, 2}}) {
        m_main.messages.clear();
        top.SendCommand(tab.id);
        ASSERT_TRUE(testsupport::ProcessPosted());
        EXPECT_EQ(top.GetSelectedTab(), tab.selected);
        const auto told = m_main.Of(WM_TOP_BAR_COMMAND);
        ASSERT_EQ(told.size(), 1u) << tab.id;
        EXPECT_EQ(told[0].wParam, tab.id);
    }

    // The settings dialog tells the main window after OK; the about box
    // tells nothing. Each dialog is answered as soon as it runs.
    struct MenuCase
    {
        UINT command;
        int answer;
        size_t settingsChanged;
    };
    for (const MenuCase& c : {MenuCase{CDlgTop::kSettingsCommand, mfcx::kIdOk, 1},
                              MenuCase{CDlgTop::kSettingsCommand, mfcx::kIdCancel, 0},
                              MenuCase{CDlgTop::kAboutCommand, mfcx::kIdOk, 0}}) {
        m_main.messages.clear();
        // The menu runner replaces the popup, so the menu yields c.command without user input.
        top.SetMenuRunner([&](QMenu&, const QPoint&) { return c.command; });
        // Queued with no delay, this runs inside the modal dialog's own event loop and presses the
        // chosen button there.
        QTimer::singleShot(0, [&] {
            mfcx::WndCore* dialog = mfcx::WndCore::FromWidget(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->SendCommand(c.answer);
        });
        // A dialog that stays open ends the run anyway, so a fault fails.
        QTimer::singleShot(10000, [] {
            if (QWidget* stuck = QApplication::activeModalWidget()) stuck->close();
        });
        // The dialog runs modally within this call, so its effect on the main window can be
        // counted as soon as it returns.
        top.SendCommand(CDlgTop::kMenuButton);
        EXPECT_EQ(m_main.Of(WM_SETTINGS_CHANGED).size(), c.settingsChanged) << c.command << " " << c.answer;
    }

    // The status items stand beside the main window, made once.
    top.SetMenuRunner([](QMenu&, const QPoint&) -> UINT { return CDlgTop::kStatusItemsCommand; });
    top.SendCommand(CDlgTop::kMenuButton);
    CDlgStautsWndSetup* setup = top.GetStatusSetup();
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->IsWindowVisible());
    setup->ShowWindow(false);
    top.SendCommand(CDlgTop::kMenuButton);
    // A second choice shows the same window again instead of making another.
    EXPECT_EQ(top.GetStatusSetup(), setup);
    EXPECT_TRUE(setup->IsWindowVisible());
    top.DestroyWindow();
    // Destroying the bar drops the status window, so the getter gives null.
    EXPECT_EQ(top.GetStatusSetup(), nullptr);
}

TEST_F(Panels, TheTitleBarsMenuAndEmptyTitle)
{
    // The menu button follows IsShowParamSetting; an empty title leaves the
    // bar and the caption empty.
    WriteSetting("VIDEO", "IsShowParamSetting", "0");
    WriteSetting("APP", "title", "");
    m_main.setWindowTitle("before");
    CDlgTop top;
    ASSERT_TRUE(top.Create(&m_main, Rect(0, 0, 1000, 60), 147));
    EXPECT_TRUE(top.GetTitle().isEmpty());
    EXPECT_TRUE(m_main.windowTitle().isEmpty());
    const QWidget* menuButton = mfcx::GetDlgItem(&top, CDlgTop::kMenuButton);
    ASSERT_NE(menuButton, nullptr);
    // With IsShowParamSetting 0 the button exists but is hidden within the bar.
    EXPECT_FALSE(menuButton->isVisibleTo(&top));

    CLanguage* texts = CLanguage::GetInstance();
    auto entries = [](QMenu& menu) {
        std::vector<UINT> ids;
        // Each action's id comes from its data, with 0 standing for a separator.
        for (const QAction* action : menu.actions()) ids.push_back(action->isSeparator() ? 0 : action->data().toUInt());
        return ids;
    };
    QMenu menu;
    CDlgTop::FillSystemMenu(menu, false, "Player");
    EXPECT_EQ(entries(menu), (std::vector<UINT>{32786, 0, 32824, 0, 32787}));
    EXPECT_EQ(menu.actions().back()->text(), texts->GetString(LangId::About) + " Player");
    // The same QMenu is filled again, so the six entries expected show that FillSystemMenu
    // replaces what was there rather than appending.
    CDlgTop::FillSystemMenu(menu, true, "Player");
    EXPECT_EQ(entries(menu), (std::vector<UINT>{32786, 32788, 0, 32824, 0, 32787})) << "user management second";
    EXPECT_EQ(menu.actions()[1]->text(), texts->GetString(LangId::UsersTitle));
}

TEST_F(Panels, TheFilePanelRelaysTheFilterPanelsRequests)
{
    m_main.resize(1000, 500);
    CDlgPanelFile panel;
    ASSERT_TRUE(panel.Create(&m_main, Rect(0, 0, 1000, 500), 158));
    EXPECT_TRUE(panel.GetPreviewWnd().IsWindowVisible());
    EXPECT_FALSE(panel.GetFileListWnd().IsWindowVisible()) << "the preview pages show first";
    // The strip widget takes the layout's strip rectangle 3,366 to 997,496, which is 994 by 130 in
    // Qt's form.
    EXPECT_EQ(panel.GetChannelRecord().geometry(), QRect(3, 366, 994, 130));

    struct Case
    {
        WPARAM command;
        LPARAM view;
        int viewAfter;
        UINT told; // WM_FILE_PANEL_REQUEST's wParam, 0 for none
    };
    const Case cases[] = {
        {1022, 1177, 1, 0}, {1022, 999, 1, 0}, // an unknown view changes nothing
        {1022, 1176, 0, 0}, {1022, 0, 0, 0},   {1023, 0, 0, 1027}, {1024, 0, 0, 1032}, {1025, 0, 0, 1032},
    };
    // The cases run in order on one panel, so each expected view depends on the one before: 1177
    // switches to the list (1), 999 leaves it there, and 1176 or 0 return to the previews (0).
    // Only commands 1023 to 1025 tell the main window, 1023 as 1027 and the other two as 1032,
    // with lParam 0.
    for (const Case& c : cases) {
        m_main.messages.clear();
        mfcx::PostMsg(panel.GetSafeHwnd(), WM_FILTER_COMMAND, c.command, c.view);
        // The request is posted, so it is only handled once the queue is drained.
        ASSERT_TRUE(testsupport::ProcessPosted());
        EXPECT_EQ(panel.GetView(), c.viewAfter) << c.command << "/" << c.view;
        // Exactly one of the preview and list windows is visible, following the view.
        EXPECT_EQ(panel.GetPreviewWnd().IsWindowVisible(), c.viewAfter == 0);
        EXPECT_EQ(panel.GetFileListWnd().IsWindowVisible(), c.viewAfter == 1);
        const auto told = m_main.Of(WM_FILE_PANEL_REQUEST);
        ASSERT_EQ(told.size(), c.told != 0 ? 1u : 0u) << c.command;
        if (c.told != 0) {
            EXPECT_EQ(told[0].wParam, c.told);
            EXPECT_EQ(told[0].lParam, 0);
        }
    }
    // A finished preview page reloads the picker.
    m_main.messages.clear();
    mfcx::PostMsg(panel.GetSafeHwnd(), WM_PREVIEW_PAGE_DONE);
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_EQ(m_main.Of(WM_RELOAD_PICKER).size(), 1u);

    // Without a title bar the top line runs across the whole width.
    const QImage picture = testsupport::Grab(panel);
    for (int x : {0, 250, 500, 999}) EXPECT_EQ(testsupport::PixelAt(picture, x, 1), RGB(127, 127, 127)) << x;
}

TEST_F(Panels, WithoutTheTimeChannelTheStripStaysHidden)
{
    WriteSetting("VIDEO", "ShowTimeChannel", "0");
    m_main.resize(1000, 500);
    CDlgPanelFile panel;
    ASSERT_TRUE(panel.Create(&m_main, Rect(0, 0, 1000, 500), 158));
    EXPECT_FALSE(panel.GetChannelRecord().IsWindowVisible());
    // Qt's bottom() is the last pixel row, one less than the edge, hence +1 to match 496, 4 above
    // the panel's bottom.
    EXPECT_EQ(panel.GetCalendarWnd().Widget()->geometry().bottom() + 1, 496);
}

TEST_F(Panels, TheVideoPanelsPickerFullScreenAndSettings)
{
    m_main.resize(1010, 610);
    CDlgPanelVideo panel;
    ASSERT_TRUE(panel.Create(&m_main, Rect(0, 0, 1010, 610), 157));
    const CDlgPanelVideo::Layout all = CDlgPanelVideo::LayoutFor(Rect(0, 0, 1010, 610), {});
    // The live children must sit exactly where LayoutFor puts them for default options, tying the
    // static tables to the created panel.
    EXPECT_EQ(panel.GetVideoView().geometry(), QtRect(all.video));
    EXPECT_EQ(panel.GetMapFrame().geometry(), QtRect(all.map));
    EXPECT_EQ(panel.GetCurvePanel().geometry(), QtRect(all.curve));
    EXPECT_TRUE(panel.GetPickerWnd().IsWindowVisible());
    // The picker's client area is the layout's picker rectangle moved to the origin.
    EXPECT_EQ(panel.GetPickerWnd().GetClientRect(), Rect(0, 0, all.picker.Width(), all.picker.Height()));

    // Until a search the picker shows 30 numbered placeholders that play
    // nothing; then the list's first 200 groups by start time, each played
    // by its index.
    CWndPicker& picker = panel.GetPickerWnd().GetPicker();
    ASSERT_EQ(picker.GetItemCount(), CDlgPanelVideo::kPlaceholderItems);
    EXPECT_EQ(picker.GetItem(29).caption, "30");
    EXPECT_EQ(picker.GetItem(0).first, -1);
    // Placeholders count as loaded straight away.
    EXPECT_TRUE(picker.IsLoaded());
    CRecGroupList list;
    std::vector<_tagRecGroupItem> groups(350);
    for (size_t i = 0; i < groups.size(); ++i) {
        // Group i starts at hour i / 60 % 24, minute i % 60 and second 7, so start times rise with
        // the index: index 199 gives 3, 19, 7, shown as 03:19:07.
        groups[i].start = {2024, 3, 5, 1, static_cast<WORD>(i / 60 % 24), static_cast<WORD>(i % 60), 7, 0};
        // previewPicture is a MAX_PATH buffer, so the name is written with a bounded snprintf.
        std::snprintf(groups[i].previewPicture, MAX_PATH, "/nowhere/preview%zu.bmp", i);
    }
    list.Assign(groups);
    panel.SetFileList(&list);
    panel.LoadPicker();
    EXPECT_FALSE(picker.IsLoaded()) << "drawn once the panel hears that it was filled";
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return picker.IsLoaded(); }));
    // Of 350 groups only kMaxPickerItems are taken, and since start times rise with the index item
    // 199 is group 199.
    ASSERT_EQ(picker.GetItemCount(), CDlgPanelVideo::kMaxPickerItems);
    EXPECT_EQ(picker.GetItem(199).caption, "03:19:07");
    EXPECT_EQ(picker.GetItem(199).first, 199);
    EXPECT_EQ(picker.GetItem(199).picture, "/nowhere/preview199.bmp");
    EXPECT_TRUE(panel.GetPickerWnd().IsSliderShown());
    panel.ClearPicker();
    EXPECT_EQ(picker.GetItemCount(), 0);
    EXPECT_FALSE(panel.GetPickerWnd().IsSliderShown());
    // The list is a local declared after the panel and so destroyed first; detaching it leaves the
    // panel no pointer to it at teardown.
    panel.SetFileList(nullptr);

    // With the map shown, hiding the picker moves only the map; the choice
    // is kept.
    panel.SendCommand(CDlgPanelVideo::kPickerButtonId);
    EXPECT_FALSE(panel.GetShowPicker());
    EXPECT_FALSE(panel.GetPickerWnd().IsWindowVisible());
    // The choice is saved in the settings as 0, and as 1 once shown again.
    EXPECT_EQ(CSetting::GetInstance()->GetShowPicker(), 0);
    EXPECT_EQ(panel.GetVideoView().geometry(), QtRect(all.video));
    // With the picker hidden the map starts 12 past the band's left, 617 here.
    EXPECT_EQ(panel.GetMapFrame().geometry().left(), all.pickerBand.left + 12);
    panel.SendCommand(CDlgPanelVideo::kPickerButtonId);
    EXPECT_EQ(panel.GetMapFrame().geometry(), QtRect(all.map));
    EXPECT_EQ(CSetting::GetInstance()->GetShowPicker(), 1);

    // Full screen shows the video view alone, and leaving it the rest again.
    panel.SetFullScreen(true);
    // In full screen the video fills the whole 1010 by 610 client with no margins.
    EXPECT_EQ(panel.GetVideoView().geometry(), QRect(0, 0, 1010, 610));
    for (mfcx::WndCore* side : std::initializer_list<mfcx::WndCore*>{&panel.GetMapFrame(), &panel.GetCurvePanel(),
                                                                     &panel.GetPickerWnd(), &panel.GetPickerButton()})
        EXPECT_FALSE(side->IsWindowVisible());
    panel.SetFullScreen(false);
    EXPECT_EQ(panel.GetVideoView().geometry(), QtRect(all.video));
    for (mfcx::WndCore* side : std::initializer_list<mfcx::WndCore*>{&panel.GetMapFrame(), &panel.GetCurvePanel(),
                                                                     &panel.GetPickerWnd(), &panel.GetPickerButton()})
        EXPECT_TRUE(side->IsWindowVisible());

    // Settings changed: the map and the curves go, the video takes their room.
    CSetting::GetInstance()->SetShowMap(0);
    CSetting::GetInstance()->SetShowCurve(0);
    panel.CheckLayout();
    EXPECT_FALSE(panel.GetMapFrame().IsWindowVisible());
    EXPECT_FALSE(panel.GetCurvePanel().IsWindowVisible());
    // CheckLayout applies the changed settings: with the picker still shown and no map the video
    // is 1005 - 120 - 5 = 880 wide and, with no curves below, 600 high.
    EXPECT_EQ(panel.GetVideoView().geometry(), QRect(5, 5, 880, 600));
}

TEST_F(Panels, APickerTakenAwayStaysAwayAfterFullScreen)
{
    WriteSetting("Picker", "HidePicker", "1");
    m_main.resize(1010, 610);
    CDlgPanelVideo panel;
    ASSERT_TRUE(panel.Create(&m_main, Rect(0, 0, 1010, 610), 157));
    EXPECT_FALSE(panel.GetPickerWnd().IsWindowVisible());
    EXPECT_FALSE(panel.GetPickerButton().IsWindowVisible());
    panel.SetFullScreen(true);
    panel.SetFullScreen(false);
    // Leaving full screen restores only what the settings allow: the picker and its button stay
    // hidden while the map returns.
    EXPECT_FALSE(panel.GetPickerWnd().IsWindowVisible());
    EXPECT_FALSE(panel.GetPickerButton().IsWindowVisible());
    EXPECT_TRUE(panel.GetMapFrame().IsWindowVisible());
}

} // namespace
