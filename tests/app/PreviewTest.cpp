// The preview pages and their cells over the real core and the demo
// recordings: pictures made off the user-interface thread and shown in
// their cells, paging, stale loads dropped, pictures that cannot be made,
// clicks; the file list panel and the folder picker.

#include "BrowseFolder.h"
#include "ControlId.h"
#include "DlgFileList.h"
#include "DlgPreview.h"
#include "FolderSearch.h"
#include "PlayTestSupport.h"
#include "PrivateProfile.h"
#include "RecGroupList.h"
#include "SystemHelpers.h"
#include "TimeHelpers.h"
#include "UserFolders.h"
#include "WindowMessages.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using apptest::Demo;
using apptest::RecordingWnd;
using testsupport::Grab;
using testsupport::PixelAt;
using testsupport::ProcessUntil;
using testsupport::SendMouse;

constexpr COLORREF kEmptyPicture = RGB(20, 200, 20);
constexpr COLORREF kMadePicture = RGB(200, 20, 200);

void SetShowAlarmType(int on)
{
    WritePrivateProfileStringA("VIDEO", "ShowAlarmType", std::to_string(on).c_str(),
                               (CUserFolders::ConfigFolder() + "Player.ini").c_str());
}

// The demo folder's groups as its search finds them (its first day's).
const SearchFindings& DemoFindings()
{
    static const SearchFindings findings = [] {
        SearchFindings found;
        found.request = {Demo().Path(), true, {}};
        CFolderSearch::Run(found, [] { return false; });
        return found;
    }();
    return findings;
}

// `count` groups: the demo groups over and over, each starting a minute
// after the one before.
std::vector<_tagRecGroupItem> Groups(int count)
{
    const std::vector<_tagRecGroupItem>& demo = DemoFindings().groups;
    std::vector<_tagRecGroupItem> groups;
    for (int i = 0; i < count; ++i) {
        groups.push_back(demo[i % demo.size()]);
        groups.back().start.wMinute = static_cast<WORD>(i % 60);
    }
    return groups;
}

std::string PreviewOf(const CRecGroupList& list, int index)
{
    return list.At(index)->previewPicture;
}

class PreviewPages : public apptest::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        apptest::WritePicture(fs::path(ProgramFolder()) / SkinNames::kThemeRoot / SkinNames::kVideoBkSmall, 32, 24,
                              kEmptyPicture);
        m_dialog.SetPluginName(DemoFindings().plugin.data());
    }

    void TearDown() override
    {
        m_dialog.DestroyWindow();
        ProgramTest::TearDown();
    }

    // The dialog inside its parent, over the list of `count` groups.
    void Open(int count)
    {
        m_list.Assign(Groups(count));
        ASSERT_TRUE(m_dialog.Create(m_parent.Widget(), mfcx::Rect(0, 0, 900, 460), 160));
        m_dialog.SetFileList(&m_list);
    }

    // Waits for the page's end as the parent hears of it.
    bool WaitForPage()
    {
        const size_t before = m_parent.Of(WM_PREVIEW_PAGE_DONE).size();
        return ProcessUntil([&] { return m_parent.Of(WM_PREVIEW_PAGE_DONE).size() > before; }, 60000);
    }

    // A maker that writes a small picture and counts its calls.
    void UseFakeMaker()
    {
        m_dialog.SetPreviewMaker([this](const _tagRecGroupItem&, const char*, int width, int height) {
            ++m_made;
            const std::string path = MakeTempFileName("preview", ".bmp");
            apptest::WritePicture(path, width, height, kMadePicture);
            return path;
        });
    }

    // The colour in the middle of the cell's picture.
    COLORREF PictureColour(int cell)
    {
        CWndImg& picture = m_dialog.GetCell(cell).GetPicture();
        const QImage image = Grab(picture);
        return PixelAt(image, image.width() / 2, image.height() / 2);
    }

    RecordingWnd m_parent;
    CRecGroupList m_list;
    CDlgPreview m_dialog;
    std::atomic<int> m_made{0};
};

TEST_F(PreviewPages, EachCellShowsTheFirstPictureOfItsGroupMadeOffTheInterfaceThread)
{
    Open(2);
    m_dialog.LoadPreviewPage();
    ASSERT_TRUE(WaitForPage());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CWndPreview& cell = m_dialog.GetCell(i);
        EXPECT_EQ(cell.GetGroupIndex(), i);
        const std::string path = PreviewOf(m_list, i);
        ASSERT_FALSE(path.empty());
        // A thumbnail of the run's private folder, no larger than the cell.
        const QImage thumbnail(QString::fromStdString(path));
        const mfcx::Rect area = cell.GetPicture().GetClientRect();
        EXPECT_GT(thumbnail.width(), 0);
        EXPECT_LE(thumbnail.width(), area.Width());
        EXPECT_LE(thumbnail.height(), area.Height());
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(MakeTempFileName("x", "")).parent_path());
        EXPECT_NE(PictureColour(i), kEmptyPicture);
        EXPECT_GT(apptest::LitShare(Grab(cell.GetPicture())), 0.5);
    }
    for (int i = 2; i < CDlgPreview::kCellsPerPage; ++i) {
        EXPECT_EQ(m_dialog.GetCell(i).GetGroupIndex(), -1);
        EXPECT_EQ(PictureColour(i), kEmptyPicture);
    }

    // The page shown again uses the pictures made; a new list removes them.
    const std::string first = PreviewOf(m_list, 0);
    m_dialog.SetPreviewMaker([](const _tagRecGroupItem&, const char*, int, int) -> std::string {
        ADD_FAILURE() << "a picture made again";
        return {};
    });
    m_dialog.LoadPreviewPage();
    ASSERT_TRUE(WaitForPage());
    EXPECT_NE(PictureColour(0), kEmptyPicture);
    m_list.Assign(Groups(3));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(m_dialog.GetPageCount(), 1);
}

TEST_F(PreviewPages, PagesOfEightAndTheirButtons)
{
    UseFakeMaker();
    Open(17);
    EXPECT_EQ(m_dialog.GetPageCount(), 3);
    auto* edit = qobject_cast<QLineEdit*>(mfcx::GetDlgItem(&m_dialog, CDlgPreview::kPageEditId));
    ASSERT_NE(edit, nullptr);
    auto* button = mfcx::WndCore::FromWidget(mfcx::GetDlgItem(&m_dialog, CDlgPreview::kNextPageId));

    m_dialog.GoToPage(3);
    EXPECT_FALSE(button->IsWindowEnabled()); // until the page is done
    ASSERT_TRUE(WaitForPage());
    EXPECT_TRUE(button->IsWindowEnabled());
    EXPECT_EQ(m_dialog.GetCell(0).GetGroupIndex(), 16);
    EXPECT_EQ(PictureColour(0), kMadePicture);
    for (int i = 1; i < CDlgPreview::kCellsPerPage; ++i) EXPECT_EQ(m_dialog.GetCell(i).GetGroupIndex(), -1);
    EXPECT_EQ(edit->text(), "3");

    // The page buttons and the go button with its number held to the pages.
    struct Step
    {
        UINT command;
        const char* typed; // for the go button
        int page;
    };
    const Step steps[] = {{CDlgPreview::kFirstPageId, nullptr, 1}, {CDlgPreview::kNextPageId, nullptr, 2},
                          {CDlgPreview::kLastPageId, nullptr, 3},  {CDlgPreview::kPreviousPageId, nullptr, 2},
                          {CDlgPreview::kGoId, "0", 1},            {CDlgPreview::kGoId, "99", 3},
                          {CDlgPreview::kGoId, "-4", 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.page);
        if (step.typed != nullptr) edit->setText(step.typed);
        m_dialog.SendCommand(step.command);
        ASSERT_TRUE(WaitForPage());
        EXPECT_EQ(m_dialog.GetPage(), step.page);
        EXPECT_EQ(edit->text(), QString::number(step.page));
        EXPECT_EQ(m_dialog.GetCell(0).GetGroupIndex(), (step.page - 1) * 8);
    }
    // Already there: nothing is loaded again.
    const int made = m_made;
    m_dialog.SendCommand(CDlgPreview::kPreviousPageId);
    edit->setText("1");
    m_dialog.SendCommand(CDlgPreview::kGoId);
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_EQ(m_made, made);
    EXPECT_FALSE(m_dialog.IsLoading());
    // The picker's choice shows its page.
    m_dialog.ShowPreviewID(9);
    ASSERT_TRUE(WaitForPage());
    EXPECT_EQ(m_dialog.GetPage(), 2);
}

TEST_F(PreviewPages, AStaleLoadIsDroppedAndAStoppedOneLeavesTheRestEmpty)
{
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    int waiting = 0;
    std::vector<bool> onInterfaceThread;
    std::string waitedPicture; // what the waiting group got
    m_dialog.SetPreviewMaker([&](const _tagRecGroupItem& group, const char*, int width, int height) {
        std::unique_lock hold(lock);
        onInterfaceThread.push_back(QThread::currentThread() == qApp->thread());
        // The first page's first group waits to be let go.
        if (group.start.wMinute == 0) {
            ++waiting;
            changed.notify_all();
            changed.wait_for(hold, std::chrono::seconds(20), [&] { return release; });
        }
        const std::string path = MakeTempFileName("preview", ".bmp");
        apptest::WritePicture(path, width, height, kMadePicture);
        if (group.start.wMinute == 0) waitedPicture = path;
        return path;
    });
    Open(12);
    auto letGo = [&] {
        std::unique_lock hold(lock);
        release = true;
        changed.notify_all();
    };
    // The waiting group's picture, made after its load went stale, is gone.
    auto stalePictureGone = [&] {
        std::unique_lock hold(lock);
        return !waitedPicture.empty() && !fs::exists(waitedPicture);
    };
    auto waitForMaker = [&](int count) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return waiting == count; });
    };

    // Page 1 waits in its first group while page 2 is asked for.
    m_dialog.GoToPage(1);
    ASSERT_TRUE(waitForMaker(1));
    m_dialog.GoToPage(2);
    ASSERT_TRUE(WaitForPage());
    letGo();
    ASSERT_TRUE(ProcessUntil([&] { return stalePictureGone(); }, 60000));
    ASSERT_TRUE(testsupport::ProcessPosted());
    // Page 2's cells hold page 2's groups; the stale load removed what it
    // made and ended without a word.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_dialog.GetCell(i).GetGroupIndex(), 8 + i);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(m_dialog.GetCell(i).GetGroupIndex(), -1);
    EXPECT_EQ(m_parent.Of(WM_PREVIEW_PAGE_DONE).size(), 1u);
    EXPECT_TRUE(PreviewOf(m_list, 0).empty());

    // A stop in the middle of a page: the cells it had not reached stay
    // empty, and no end is told.
    {
        std::unique_lock hold(lock);
        release = false;
        waitedPicture.clear();
    }
    m_list.Assign(Groups(12));
    m_dialog.GoToPage(1);
    ASSERT_TRUE(waitForMaker(2));
    m_dialog.StopPreviewThread();
    letGo();
    ASSERT_TRUE(ProcessUntil([&] { return stalePictureGone(); }, 60000));
    ASSERT_TRUE(testsupport::ProcessPosted());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m_dialog.GetCell(i).GetGroupIndex(), -1);
    EXPECT_EQ(m_parent.Of(WM_PREVIEW_PAGE_DONE).size(), 1u);
    std::unique_lock hold(lock);
    EXPECT_EQ(std::count(onInterfaceThread.begin(), onInterfaceThread.end(), true), 0);
}

TEST_F(PreviewPages, AGroupWithoutAPictureStaysListedAndIsTriedAgain)
{
    int calls = 0;
    m_dialog.SetPreviewMaker([&calls](const _tagRecGroupItem&, const char*, int, int) -> std::string {
        ++calls;
        return {};
    });
    Open(2);
    m_list.SetPreviewPicture(1, apptest::WritePicture(fs::path(ProgramFolder()) / "given.png", 8, 8, kMadePicture));
    for (int round = 1; round <= 2; ++round) {
        m_dialog.LoadPreviewPage();
        ASSERT_TRUE(WaitForPage());
        EXPECT_EQ(calls, round); // the group that has a picture is not made again
    }
    CWndPreview& cell = m_dialog.GetCell(0);
    EXPECT_EQ(cell.GetGroupIndex(), 0);
    EXPECT_EQ(PictureColour(0), kEmptyPicture);
    EXPECT_TRUE(PreviewOf(m_list, 0).empty());
    EXPECT_TRUE(cell.LineTexts()[1].endsWith(FormatSystemTime(m_list.At(0)->start)));
    EXPECT_EQ(PictureColour(1), kMadePicture);
}

TEST_F(PreviewPages, ClicksSelectPlayAndAskForTheMenu)
{
    UseFakeMaker();
    Open(3);
    m_dialog.GoToPage(1);
    ASSERT_TRUE(WaitForPage());
    // Each click is handled before the next; what the dialog posts on is
    // waited for where it is expected.
    auto post = [&](WPARAM action, int cell, UINT expected = 0, size_t count = 0) {
        mfcx::PostMsg(m_dialog.GetSafeHwnd(), WM_PREVIEW_CLICK, action, cell);
        ASSERT_TRUE(testsupport::ProcessPosted());
        if (expected != 0) {
            EXPECT_TRUE(ProcessUntil([&] { return m_parent.Of(expected).size() == count; }));
        }
    };

    // A double click on an empty cell only selects it.
    post(CWndPreview::kDblClick, 5);
    EXPECT_EQ(m_dialog.GetSelectedCell(), 5);
    EXPECT_TRUE(m_dialog.GetCell(5).IsSelected());
    EXPECT_FALSE(m_dialog.GetCell(0).IsSelected());
    EXPECT_TRUE(m_parent.Of(WM_PREVIEW_NOTIFY).empty());

    post(CWndPreview::kClick, 1);
    EXPECT_EQ(m_dialog.GetSelectedCell(), 1);
    post(CWndPreview::kDblClick, 2, WM_TOP_BAR_COMMAND, 1);
    ASSERT_EQ(m_parent.Of(WM_PREVIEW_NOTIFY).size(), 1u);
    EXPECT_EQ(m_parent.Of(WM_PREVIEW_NOTIFY)[0].wParam, 1002u);
    EXPECT_EQ(m_parent.Of(WM_PREVIEW_NOTIFY)[0].lParam, 2);
    ASSERT_EQ(m_parent.Of(WM_TOP_BAR_COMMAND).size(), 1u);
    EXPECT_EQ(m_parent.Of(WM_TOP_BAR_COMMAND)[0].wParam, 1114u);

    post(CWndPreview::kRightClick, 6, WM_CHANNEL_MENU, 1);
    post(CWndPreview::kRightClick, 1, WM_CHANNEL_MENU, 2);
    const auto menus = m_parent.Of(WM_CHANNEL_MENU);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(static_cast<int>(menus[0].wParam), -1);
    EXPECT_EQ(menus[1].wParam, 1u);
}

TEST(PreviewPagesLayout, CellsAndPageBar)
{
    const CDlgPreview::Layout layout = CDlgPreview::LayoutFor(mfcx::Rect(0, 0, 900, 460));
    EXPECT_EQ(layout.cellArea, mfcx::Rect(20, 0, 880, 420));
    const std::pair<UINT, mfcx::Rect> expected[] = {
        {CDlgPreview::kGoId, {844, 424, 870, 446}},          {CDlgPreview::kPageEditId, {816, 424, 842, 446}},
        {CDlgPreview::kLastPageId, {788, 424, 814, 446}},    {CDlgPreview::kNextPageId, {760, 424, 786, 446}},
        {CDlgPreview::kPreviousPageId, {732, 424, 758, 446}}, {CDlgPreview::kFirstPageId, {704, 424, 730, 446}},
        {CDlgPreview::kPageCountId, {652, 428, 702, 446}},   {CDlgPreview::kPagesLabelId, {600, 428, 650, 446}},
        {CDlgPreview::kGroupCountId, {548, 428, 598, 446}},  {CDlgPreview::kGroupsLabelId, {496, 428, 546, 446}},
    };
    for (const auto& [id, rect] : expected) EXPECT_EQ(layout.controls.at(id), rect) << id;
}

// One cell alone, inside a window that records what it posts.
class PreviewCell : public apptest::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(m_cell.Create(m_parent.Widget(), mfcx::Rect(0, 0, 160, 200), 802));
        m_cell.SetCellIndex(3);
    }

    RecordingWnd m_parent;
    CWndPreview m_cell;
};

TEST_F(PreviewCell, PartsAndLines)
{
    struct Case
    {
        int height;
        int textHeight; // what the lines need
        int border;
        int pictureHeight;
    };
    for (const Case& c : {Case{200, 0, 140, 136}, Case{100, 0, 70, 66}, Case{10, 0, 7, 3}, Case{200, 58, 140, 136},
                          Case{100, 58, 42, 38}}) {
        const CWndPreview::Layout layout = CWndPreview::LayoutFor(mfcx::Rect(0, 0, 160, c.height), c.textHeight);
        EXPECT_EQ(layout.border, mfcx::Rect(0, 0, 160, c.border));
        EXPECT_EQ(layout.picture, mfcx::Rect(4, 2, 158, 2 + c.pictureHeight));
        EXPECT_EQ(layout.text, mfcx::Rect(0, c.border, 160, c.height));
    }
    // The four lines need 62 pixels at the cell's font: the picture gives
    // up 2 of its 70 %.
    EXPECT_EQ(m_cell.GetPicture().GetWindowRect().Height(), 134);
    SetShowAlarmType(1);
    EXPECT_EQ(m_cell.LineTexts().size(), 4);
    SetShowAlarmType(0);
    EXPECT_EQ(m_cell.LineTexts().size(), 3);
}

TEST_F(PreviewCell, PaintsWhiteUntilThereIsAPictureThenItsFrameAndTexts)
{
    _tagRecGroupItem group = Groups(1)[0];
    group.alarm = 1;
    m_cell.SetGroup(&group);
    EXPECT_TRUE(m_cell.IsAlarm());
    QImage image = Grab(m_cell);
    // Neither the frame nor the texts: the picture window alone paints.
    for (QPoint p : {QPoint(80, 0), QPoint(159, 70), QPoint(20, 150), QPoint(5, 185)})
        EXPECT_EQ(PixelAt(image, p.x(), p.y()), RGB(255, 255, 255));

    m_cell.LoadImage(apptest::WritePicture(fs::path(ProgramFolder()) / "p.png", 8, 8, kMadePicture).c_str());
    image = Grab(m_cell);
    EXPECT_EQ(PixelAt(image, 80, 0), RGB(170, 170, 170));
    EXPECT_EQ(PixelAt(image, 80, 70), kMadePicture);
    m_cell.SetSelected(1);
    image = Grab(m_cell);
    EXPECT_EQ(PixelAt(image, 80, 0), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(image, 155, 195), RGB(200, 200, 255));
    int red = 0;
    for (int y = 140; y < 200; ++y) {
        for (int x = 0; x < 160; ++x) red += PixelAt(image, x, y) == RGB(255, 0, 0);
    }
    EXPECT_GT(red, 20);

    // Left empty, the chosen cell shows no mark.
    m_cell.SetGroup(nullptr);
    image = Grab(m_cell);
    EXPECT_EQ(PixelAt(image, 80, 0), RGB(170, 170, 170));
    EXPECT_EQ(PixelAt(image, 155, 195), RGB(255, 255, 255));
}

// In a narrow cell (a small main window) a line too long for it ends in an
// ellipsis inside the cell, and the tip tells the lines whole; a wide cell
// needs no tip.
TEST_F(PreviewCell, ALineTooLongForTheCellIsCutShortAndTheTipTellsItWhole)
{
    const _tagRecGroupItem group = Groups(1)[0];
    m_cell.SetGroup(&group);
    m_cell.LoadImage(apptest::WritePicture(fs::path(ProgramFolder()) / "p.png", 8, 8, kMadePicture).c_str());
    const QString startLine = m_cell.LineTexts().at(1);
    for (const int width : {400, 110}) {
        m_cell.MoveWindow(mfcx::Rect(0, 0, width, 200));
        const bool narrow = width == 110;
        // No text reaches the cell's last columns, where a cut line would.
        const QImage image = Grab(m_cell);
        const QString tip = QTextDocumentFragment::fromHtml(m_cell.toolTip()).toPlainText();
        EXPECT_EQ(tip.contains(startLine), narrow) << width << ": " << tip.toStdString();
        const CWndPreview::Layout layout = CWndPreview::LayoutFor(m_cell.GetClientRect(), 62);
        for (int y = layout.text.top; y < image.height(); ++y) {
            for (int x = width - 2; x < width; ++x)
                EXPECT_NE(PixelAt(image, x, y), RGB(0, 0, 0)) << width << ": " << x << "," << y;
        }
    }
}

// The start time tells the groups apart: in a narrow cell (four to a row
// at 800 x 600) it gives up its date, then its label, never its time.
TEST_F(PreviewCell, TheStartTimeKeepsItsTimeInANarrowCell)
{
    const _tagRecGroupItem group = Groups(1)[0];
    m_cell.SetGroup(&group);
    const QString full = m_cell.LineTexts().at(1);
    const QString date = full.section(' ', -2, -2).section(':', -1);
    const QString time = full.section(' ', -1);
    for (const int width : {400, 150, 110, 70}) {
        m_cell.MoveWindow(mfcx::Rect(0, 0, width, 200));
        const QString shown = m_cell.ShownLines().at(1);
        EXPECT_TRUE(shown.endsWith(time)) << width << ": " << shown.toStdString();
        EXPECT_EQ(shown.contains(date), width == 400) << width << ": " << shown.toStdString();
    }
}

TEST_F(PreviewCell, ClicksReachTheParentWithTheCellIndex)
{
    CWndImg& picture = m_cell.GetPicture();
    struct Case
    {
        QWidget* widget;
        QEvent::Type type;
        Qt::MouseButton button;
        int action; // 0: nothing
    };
    const Case cases[] = {
        {&m_cell, QEvent::MouseButtonPress, Qt::LeftButton, 1000},
        {&m_cell, QEvent::MouseButtonDblClick, Qt::LeftButton, 1001},
        {&m_cell, QEvent::MouseButtonPress, Qt::RightButton, 0},
        {&picture, QEvent::MouseButtonPress, Qt::LeftButton, 1000},
        {&picture, QEvent::MouseButtonDblClick, Qt::LeftButton, 1001},
        {&picture, QEvent::MouseButtonPress, Qt::RightButton, 1034},
    };
    for (const Case& c : cases) {
        m_parent.messages.clear();
        SendMouse(*c.widget, c.type, c.button, {20, 170}, c.button);
        SendMouse(*c.widget, QEvent::MouseButtonRelease, c.button, {20, 170});
        // A click on the picture reaches the parent through the cell.
        if (c.action != 0) ProcessUntil([&] { return !m_parent.Of(WM_PREVIEW_CLICK).empty(); });
        ASSERT_TRUE(testsupport::ProcessPosted());
        const auto clicks = m_parent.Of(WM_PREVIEW_CLICK);
        if (c.action == 0) {
            EXPECT_TRUE(clicks.empty());
        } else {
            ASSERT_EQ(clicks.size(), 1u) << c.action;
            EXPECT_EQ(static_cast<int>(clicks[0].wParam), c.action);
            EXPECT_EQ(clicks[0].lParam, 3);
        }
    }
}

// A main window that keeps the commands it gets as well.
class CommandWnd : public RecordingWnd
{
public:
    std::vector<UINT> commands;

protected:
    bool OnCommand(UINT id, UINT) override
    {
        commands.push_back(id);
        return true;
    }
};

TEST_F(PreviewCell, FileListSwitchesListsAndTellsTheMainWindow)
{
    CommandWnd main;
    CDlgFileList panel;
    ASSERT_TRUE(panel.Create(main.Widget(), mfcx::Rect(0, 0, 600, 300), 159));
    QTableWidget* records = panel.GetRecordList();
    QTableWidget* alarms = panel.GetAlarmList();
    EXPECT_EQ(records->columnCount(), 5);
    EXPECT_TRUE(records->isColumnHidden(3));
    EXPECT_EQ(alarms->columnCount(), 2);
    EXPECT_FALSE(alarms->isVisibleTo(&panel));

    panel.SendCommand(CDlgFileList::kAlarmTabId);
    EXPECT_TRUE(alarms->isVisibleTo(&panel));
    EXPECT_FALSE(records->isVisibleTo(&panel));
    panel.MoveWindow(mfcx::Rect(0, 0, 700, 420));
    EXPECT_EQ(alarms->geometry(), records->geometry());
    EXPECT_GT(records->geometry().bottom(), 300);
    panel.SendCommand(CDlgFileList::kRecordTabId);
    EXPECT_TRUE(records->isVisibleTo(&panel));

    // The empty area of the list is row -1; a double click also shows the
    // video panel.
    SendMouse(*records->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, {30, 60}, Qt::LeftButton);
    SendMouse(*records->viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton, {30, 60}, Qt::LeftButton);
    qobject_cast<QPushButton*>(mfcx::GetDlgItem(&panel, CDlgFileList::kFindFolderId))->click();
    qobject_cast<QPushButton*>(mfcx::GetDlgItem(&panel, CDlgFileList::kFindFileId))->click();
    EXPECT_TRUE(ProcessUntil([&] { return main.commands.size() == 2 && !main.Of(WM_TOP_BAR_COMMAND).empty(); }));
    const auto notes = main.Of(WM_FILELIST_NOTIFY);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].wParam, 1020u);
    EXPECT_EQ(notes[1].wParam, 1021u);
    EXPECT_EQ(notes[0].lParam, -1);
    ASSERT_EQ(main.Of(WM_TOP_BAR_COMMAND).size(), 1u);
    EXPECT_EQ(main.commands, (std::vector<UINT>{57601, 32776}));
    panel.DestroyWindow();
}

// The dialog that opens a folder or a disk image: an image the user clicks
// in the dialog's list, once the list has loaded, leaves its Choose button
// enabled, and choosing it answers the image.
TEST_F(PreviewCell, TheFolderDialogChoosesADiskImageToo)
{
    testsupport::TempDir folder;
    const std::string path = folder.Folder();
    const std::string image = path + "recorder.img";
    testsupport::WriteFile(image, std::string(4096, '\0'));
    std::filesystem::create_directories(path + "2024-03-01");
    const std::wstring start(path.begin(), path.end());
    bool enabled = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QPushButton* choose = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        // The dialog's list loads on a thread.
        QModelIndex row;
        const bool listed = testsupport::ProcessUntil([&] {
            const QAbstractItemModel& model = *list->model();
            for (int i = 0; i < model.rowCount(list->rootIndex()); ++i) {
                row = model.index(i, 0, list->rootIndex());
                if (row.data().toString() == QStringLiteral("recorder.img")) return true;
            }
            return false;
        });
        EXPECT_TRUE(listed) << "the dialog lists the image";
        if (listed) {
            list->setCurrentIndex(row);
            testsupport::ProcessPosted();
            enabled = choose->isEnabled();
        }
        if (enabled) {
            choose->click();
        } else {
            dialog->reject();
        }
    });
    CBrowseFolder picker;
    EXPECT_EQ(picker.SelectFolderOrFile(start.c_str(), nullptr).toStdString(), image);
    EXPECT_TRUE(enabled) << "Choose stays enabled for a file";
}

TEST_F(PreviewCell, FolderPickerStartsWhereItCanAndAnswersFoldersOnly)
{
    struct Call
    {
        QString title;
        QString start;
    };
    std::vector<Call> calls;
    QString answer;
    const CBrowseFolder::Picker old = CBrowseFolder::SetPicker([&](QWidget*, const QString& title, const QString& start) {
        calls.push_back({title, start});
        return answer;
    });
    const std::string existing = ProgramFolder();
    const std::wstring existingWide(existing.begin(), existing.end());
    CBrowseFolder picker;

    answer = QString::fromStdString(existing);
    EXPECT_EQ(picker.SelectFolder(existingWide.c_str(), nullptr), QDir::cleanPath(answer));
    EXPECT_EQ(calls.back().start, QDir::cleanPath(QString::fromStdString(existing)));
    EXPECT_EQ(calls.back().title, "Open folder");
    // A folder that is gone: the folder last chosen. Cancelled: empty, and
    // the last result goes.
    answer.clear();
    EXPECT_TRUE(picker.SelectFolder(L"/no/such/folder", nullptr).isEmpty());
    EXPECT_EQ(calls.back().start, QDir::cleanPath(QString::fromStdString(existing)));
    EXPECT_TRUE(picker.GetLastResult().isEmpty());
    // Something that is no folder of the file system counts as nothing.
    answer = QString::fromStdString(existing + "Player.ini");
    EXPECT_TRUE(picker.SelectFolder(nullptr, nullptr).isEmpty());
    // With the folder last chosen gone too: home, never the working folder.
    {
        testsupport::TempDir gone;
        answer = QString::fromStdString(gone.Folder());
        picker.SelectFolder(L"/no/such/folder", nullptr);
    }
    picker.SelectFolder(nullptr, nullptr);
    EXPECT_EQ(calls.back().start, QDir::homePath());
    CBrowseFolder::SetPicker(old);
}

} // namespace
