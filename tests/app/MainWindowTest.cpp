// The main window over the real core and the demo recordings: the search of
// a folder and what it shows, playing a group into the channel panes, the
// video panel's picker strip,
// opening a file, failed searches and drops, the hand-overs of later
// starts, the legacy hand-off, closing and the keys.

#include "AppKeys.h"
#include "ButtonSTEX.h"
#include "ConfigDlg.h"
#include "ControlId.h"
#include "DlgConvert.h"
#include "DlgConvertBatch.h"
#include "DlgFileList.h"
#include "DlgFileType.h"
#include "DlgGetPicture.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgPreview.h"
#include "DlgPrintNotes.h"
#include "DlgSearchFile.h"
#include "DlgTop.h"
#include "DlgUserMgr.h"
#include "FolderAlias.h"
#include "FolderSearch.h"
#include "FrameInfoFeed.h"
#include "GdiHelpers.h"
#include "GPSExport.h"
#include "Language.h"
#include "MapLibrary.h"
#include "PartnerDemo.h"
#include "PartnerFile.h"
#include "QorDemo.h"
#include "PlayTestSupport.h"
#include "PrintWnd.h"
#include "QuendralDlg.h"
#include "ReadProblemText.h"
#include "RecordingLists.h"
#include "Setting.h"
#include "SystemHelpers.h"
#include "TarrowTest.h"
#include "TimeHelpers.h"
#include "UserMgr.h"
#include "WindowMessages.h"
#include "WndChannelRecord.h"
#include "WndCurveTemplate.h"
#include "WndFrame.h"
#include "WndSensor.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <tuple>
#include <utility>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

using apptest::Demo;
using apptest::ManyGroups;
using apptest::LitShare;
using testsupport::ProcessUntil;

// A copy of the demo folder in a folder of `top` deeper than the
// recordings' records hold (paths of 260 bytes); its path, ending with '/'.
std::string DeepCopy(const testsupport::TempDir& top, const apptest::DemoFolder& demo)
{
    std::filesystem::path deep = top.Path();
    for (int level = 0; level < 6; ++level)
        deep /= std::string(60, static_cast<char>('a' + level));
    std::filesystem::create_directories(deep);
    std::filesystem::copy(demo.Path(), deep, std::filesystem::copy_options::recursive);
    return deep.string() + "/";
}

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

class MainWindow : public apptest::ProgramTest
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

    CQuendralDlg& Open()
    {
        m_main = std::make_unique<CQuendralDlg>();
        m_main->SetLegacyStarter([this](const std::string& folder) {
            m_legacyFolders.push_back(folder);
            return m_legacyStarts;
        });
        m_main->resize(1000, 700);
        EXPECT_TRUE(m_main->CreateModeless(nullptr));
        return *m_main;
    }

    CDlgVideo& Video() { return m_main->GetPanelVideo()->GetVideoView(); }

    // Searches the folder and waits until its groups are shown.
    bool Search(const std::string& folder)
    {
        m_main->StartSearch(folder, true);
        return ProcessUntil([&] { return m_main->GetGroupList().Count() > 0 && !m_main->IsLoadingVisible(); }, 60000);
    }

    // Searches the folder, then plays the group as a double click on its
    // preview asks.
    bool SearchAndPlay(const std::string& folder, int group)
    {
        if (!Search(folder)) return false;
        mfcx::PostMsg(m_main->GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, group);
        return ProcessUntil([&] { return Video().IsOpen() && Video().GetCurFileIndex() == group; }, 60000);
    }

    // The main window at 800x600 and 1920x1080, in Chinese and English, into
    // screenshots/NAME-LANGUAGE-WIDTH.png; `retext` runs after each language
    // change, with the language file's name.
    void SaveScreenshots(const char* name, const std::function<void(const std::string&)>& retext = {})
    {
        std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
        for (const std::string language : {"chinese", "english"}) {
            CLanguage::GetInstance()->SetLanguageFile(ZV_SOURCE_DIR "/language/" + language);
            if (retext) retext(language);
            for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
                m_main->resize(size);
                ASSERT_TRUE(testsupport::ProcessPosted()); // the layouts the size asks for
                EXPECT_TRUE(m_main->grab().save(QString(ZV_BINARY_DIR "/screenshots/%1-%2-%3.png")
                                                    .arg(name)
                                                    .arg(QString::fromStdString(language))
                                                    .arg(size.width())));
            }
        }
    }

    void Drop(const std::vector<std::string>& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        data.setUrls(urls);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Qt hands a drop to the window that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_main.get(), &enter);
        QApplication::sendEvent(m_main.get(), &drop);
    }

    std::unique_ptr<CQuendralDlg> m_main;
    std::vector<std::string> m_legacyFolders;
    bool m_legacyStarts = true;
};

TEST_F(MainWindow, WithoutTheMapLibraryTheMapPaneSaysSoAndTheRestWorks)
{
    CMapLibrary::GetInstance().SetFile(ZV_BINARY_DIR "/no-such-folder/libtarrow.so");
    CQuendralDlg& main = Open();
    CWndFrame& frame = main.GetPanelVideo()->GetMapFrame();
    ASSERT_TRUE(testsupport::ProcessPosted());               // the file tab chosen at the start
    main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kVideoTab, 0); // where the map's pane shows
    ASSERT_TRUE(ProcessUntil([&] { return !frame.GetNotice().isEmpty(); }));
    EXPECT_EQ(frame.GetNotice(), Text(LangId::MapUnavailable));
    EXPECT_FALSE(main.GetMap().HasMap());
    EXPECT_FALSE(frame.GetInner().IsWindowVisible()) << "the notice shows in its place";
    SaveScreenshots("no-map", [&](const std::string&) { frame.SetNotice(Text(LangId::MapUnavailable)); });

    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    const CWndSpeedCurve& speed = main.GetPanelVideo()->GetCurvePanel().GetSpeedCurve();
    EXPECT_TRUE(ProcessUntil([&] { return !speed.GetSeries().IsEmpty(); }, 20000)) << "the GPS frames still arrive";
    EXPECT_TRUE(ProcessUntil([&] { return LitShare(testsupport::Grab(Video().GetVideoWnd(0)->GetView())) > 0.5; }))
        << "the pictures are shown";
}

TEST_F(MainWindow, ASearchShowsTheGroupsOfTheFirstDayWithRecordings)
{
    CQuendralDlg& main = Open();
    EXPECT_FALSE(main.IsLoadingVisible());
    main.StartSearch(Demo().Path(), true);
    EXPECT_TRUE(main.IsLoadingVisible()) << "from the start of the search";
    ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() > 0 && !main.IsLoadingVisible(); }, 60000));
    EXPECT_FALSE(Video().IsOpen()) << "the user chooses the group to play";
    EXPECT_EQ(main.GetTopBar()->GetSelectedTab(), 0);
    EXPECT_TRUE(main.GetPanelFile()->IsWindowVisible());
    EXPECT_TRUE(main.GetPanelFile()->GetFilterWnd().IsWindowEnabled()) << "the filter is enabled again";
    EXPECT_STREQ(main.GetPluginName(), "libmerrow_dax.so");
    EXPECT_EQ(main.GetSession().Days().size(), 2u);
    EXPECT_EQ(main.GetPanelFile()->GetDate(), (RecDate{2024, 3, 1}));
    ASSERT_EQ(main.GetGroupList().Count(), 2);
    for (const _tagRecGroupItem& group : main.GetGroupList().Items()) EXPECT_EQ(group.start.wDay, 1);
    EXPECT_EQ(CSetting::GetInstance()->GetLastFolder(), "") << "a search does not change the last folder";
    EXPECT_TRUE(m_boxes.empty());
    // The recording strip shows the day's groups.
    const CWndChannelRecord& strip = main.GetPanelFile()->GetChannelRecord();
    ASSERT_TRUE(ProcessUntil([&] { return strip.GetSummary().GetCells().size() == 2u; }, 10000));
    EXPECT_EQ(strip.GetDay().wDay, 1);

    // The file panel's frame stays open under the File tab.
    CDlgPanelFile& panel = *main.GetPanelFile();
    const mfcx::Rect fileTab = TitleTabIn(panel, 0);
    ASSERT_FALSE(fileTab.IsEmpty());
    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    EXPECT_TRUE(main.grab().save(ZV_BINARY_DIR "/screenshots/main-window-files.png"));
    const QImage frame = testsupport::Grab(panel);
    EXPECT_NE(testsupport::PixelAt(frame, fileTab.CenterPoint().x, 1), RGB(127, 127, 127));
    EXPECT_EQ(testsupport::PixelAt(frame, fileTab.left - 10, 1), RGB(127, 127, 127));

    // A double click on a preview plays its group in the video panel.
    mfcx::PostMsg(main.GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 1);
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen() && main.GetPanelVideo()->IsWindowVisible(); }, 60000));
    EXPECT_EQ(Video().GetCurFileIndex(), 1);
    EXPECT_EQ(main.GetTopBar()->GetSelectedTab(), 1);
    EXPECT_FALSE(main.GetPanelFile()->IsWindowVisible());

    // Settings changed: the video panel follows ShowMap.
    CDlgPanelVideo& videoPanel = *main.GetPanelVideo();
    EXPECT_TRUE(videoPanel.GetMapFrame().IsWindowVisible());
    CSetting::GetInstance()->SetShowMap(0);
    main.SendMsg(WM_SETTINGS_CHANGED, 0, 0);
    EXPECT_FALSE(videoPanel.GetMapFrame().IsWindowVisible());

    // The filter panel's query filters the groups again (and stops playing).
    mfcx::PostMsg(panel.GetSafeHwnd(), WM_FILTER_COMMAND, CDlgPanelFile::kQueryCommand, 0);
    ASSERT_TRUE(ProcessUntil([&] { return !Video().IsOpen(); }, 10000));
    EXPECT_EQ(main.GetGroupList().Count(), 2);

    // A day chosen in the day chooser shows that day's groups, from the
    // groups found.
    main.GetPanelFile()->SetDate({2024, 3, 2});
    mfcx::PostMsg(main.GetSafeHwnd(), WM_CALENDAR_SELECT, 1026, 0);
    ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() == 2 && main.GetGroupList().At(0)->start.wDay == 2; },
                             20000));
}

// A group taken off the list leaves the groups found too: filtering again
// does not bring it back, and the day's other groups (also the clip
// dialog's search result) stay the ones they were.
TEST_F(MainWindow, AGroupTakenOffTheListStaysOffWhenFilteredAgain)
{
    CQuendralDlg& main = Open();
    main.StartSearch(ManyGroups().Path(), true);
    ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() == 20 && !main.IsLoadingVisible(); }, 60000));
    std::vector<std::string> kept;
    for (const _tagRecGroupItem& group : main.GetGroupList().Items()) kept.emplace_back(group.path[0]);
    kept.erase(kept.begin() + 3);
    const auto checkDay = [&](const char* after) {
        std::vector<std::string> shown, found;
        for (const _tagRecGroupItem& group : main.GetGroupList().Items()) shown.emplace_back(group.path[0]);
        for (const _tagRecGroupItem* group : main.GetSession().DayGroups())
            found.emplace_back(group->path[0]);
        EXPECT_EQ(shown, kept) << after;
        EXPECT_EQ(found, kept) << after;
    };

    mfcx::PostMsg(main.GetSafeHwnd(), WM_FILE_PANEL_REQUEST, 1032, 4);
    ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() == 19; }, 10000));
    checkDay("taken off");

    int shows = 0;
    const int listener = main.GetGroupList().AddListener([&](CRecGroupList::Change change, int) {
        if (change == CRecGroupList::Change::Reset) ++shows;
    });
    mfcx::PostMsg(main.GetPanelFile()->GetSafeHwnd(), WM_FILTER_COMMAND, CDlgPanelFile::kQueryCommand, 0);
    const bool filtered = ProcessUntil([&] { return shows > 0; }, 20000);
    main.GetGroupList().RemoveListener(listener);
    ASSERT_TRUE(filtered);
    checkDay("filtered again");
}

// A large folder's groups found so far show at once, the loading notice
// still up; the whole adds to them without undoing what the user did with
// them meanwhile, or shows afresh when they are not its first. The search
// here hands over a chosen part of the real findings, then waits for the
// test before it hands over the whole.
TEST_F(MainWindow, TheWholeFindingsKeepWhatWasDoneWithTheGroupsSoFar)
{
    SearchFindings found;
    found.request = {ManyGroups().Path(), true, {}};
    CFolderSearch::Run(found, [] { return false; });
    ASSERT_EQ(found.groups.size(), 20u);
    const auto firstOf = [&](size_t group) { return std::string(found.groups[group].path[0]); };
    const auto groupsFrom = [&](size_t first) {
        return std::vector<_tagRecGroupItem>(found.groups.begin() + first, found.groups.begin() + first + 10);
    };

    std::mutex lock;
    std::condition_variable releasing;
    bool released = false;
    std::atomic<bool> handed = false;
    std::vector<_tagRecGroupItem> part;
    // A new main window whose search hands over `part` first.
    const auto openWithPart = [&](std::vector<_tagRecGroupItem> groups) -> CQuendralDlg& {
        if (m_main) m_main->DestroyWindow();
        released = false;
        handed = false;
        part = std::move(groups);
        CQuendralDlg& main = Open();
        main.GetFolderSearch().SetRunner(
            [&](SearchFindings& findings, const std::function<bool()>& stale, const CFolderSearch::SoFar& sofar) {
                CFolderSearch::Run(findings, stale);
                SearchFindings sofarFindings = findings;
                sofarFindings.complete = false;
                sofarFindings.groups = part;
                sofar(std::move(sofarFindings));
                handed = true;
                std::unique_lock held(lock);
                while (!releasing.wait_for(held, std::chrono::milliseconds(20), [&] { return released; }) && !stale()) {
                }
            });
        return main;
    };
    // Still playing from the group (a one-second group goes on to the next
    // ones), the index naming the group it plays.
    const auto playsOnFrom = [&](size_t group) {
        EXPECT_TRUE(Video().IsOpen()) << group;
        const int playing = Video().GetCurFileIndex();
        ASSERT_GE(playing, static_cast<int>(group));
        EXPECT_EQ(std::string(Video().GetCurrentGroup()->path[0]), firstOf(static_cast<size_t>(playing)));
    };
    const auto release = [&] {
        const std::lock_guard held(lock);
        released = true;
        releasing.notify_all();
    };

    {
        CQuendralDlg& main = openWithPart(groupsFrom(0));
        CDlgPreview& preview = main.GetPanelFile()->GetPreview();
        main.StartSearch(ManyGroups().Path(), true);
        ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() == 10 && preview.GetCell(7).GetGroupIndex() == 7; },
                                 60000));
        EXPECT_TRUE(main.IsLoadingVisible()) << "the whole is still awaited";
        EXPECT_EQ(preview.GetPageCount(), 2);
        SaveScreenshots("still-searching");

        // Meanwhile the user goes to page 2, selects its second cell and
        // plays its first group.
        preview.GoToPage(2);
        ASSERT_TRUE(ProcessUntil([&] { return !preview.IsLoading() && preview.GetCell(1).GetGroupIndex() == 9; }));
        preview.SelectPreview(1);
        mfcx::PostMsg(main.GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 8);
        ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen() && Video().GetCurFileIndex() == 8; }, 60000));
        EXPECT_TRUE(main.IsLoadingVisible());
        const RecDate day = main.GetPanelFile()->GetDate();

        release();
        ASSERT_TRUE(ProcessUntil([&] { return !main.IsLoadingVisible(); }, 60000));
        EXPECT_EQ(main.GetGroupList().Count(), 20);
        EXPECT_EQ(main.GetPanelFile()->GetDate(), day);
        EXPECT_EQ(preview.GetPage(), 2);
        EXPECT_EQ(preview.GetPageCount(), 3);
        EXPECT_EQ(preview.GetSelectedCell(), 1);
        EXPECT_EQ(preview.GetCell(7).GetGroupIndex(), 15) << "the page that had room is filled";
        playsOnFrom(8);
        EXPECT_TRUE(main.GetPanelFile()->GetFilterWnd().IsWindowEnabled());
    }
    {
        // Groups so far that the whole does not start with: it shows
        // afresh, in its own order.
        CQuendralDlg& main = openWithPart(groupsFrom(1));
        main.StartSearch(ManyGroups().Path(), true);
        ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() == 10; }, 60000));
        EXPECT_EQ(std::string(main.GetGroupList().At(0)->path[0]), firstOf(1));
        release();
        ASSERT_TRUE(ProcessUntil([&] { return !main.IsLoadingVisible(); }, 60000));
        ASSERT_EQ(main.GetGroupList().Count(), 20);
        EXPECT_EQ(std::string(main.GetGroupList().At(0)->path[0]), firstOf(0));
        EXPECT_EQ(main.GetPanelFile()->GetPreview().GetCell(0).GetGroupIndex(), 0);
    }
    {
        // A file opened by itself whose group is among the groups so far
        // plays from them, and plays on.
        CQuendralDlg& main = openWithPart(groupsFrom(0));
        main.OpenSingleFile(firstOf(4));
        ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 60000));
        EXPECT_EQ(std::string(Video().GetCurrentGroup()->path[0]), firstOf(4));
        EXPECT_TRUE(main.IsLoadingVisible());
        release();
        ASSERT_TRUE(ProcessUntil([&] { return !main.IsLoadingVisible(); }, 60000));
        EXPECT_EQ(main.GetGroupList().Count(), 20);
        playsOnFrom(4);
    }
    {
        // One whose group is not among them waits for the whole (its day and
        // page are not known before), then plays.
        CQuendralDlg& main = openWithPart(groupsFrom(0));
        main.OpenSingleFile(firstOf(15));
        ASSERT_TRUE(ProcessUntil([&] { return handed.load(); }, 60000));
        // Posted messages come in order: after two rounds through the queue
        // the part and what it would have posted are handled.
        for (int round = 0; round < 2; ++round) {
            apptest::RecordingWnd marker;
            mfcx::PostMsg(marker.GetSafeHwnd(), WM_USER);
            ASSERT_TRUE(ProcessUntil([&] { return !marker.messages.empty(); }));
        }
        EXPECT_EQ(main.GetGroupList().Count(), 0) << "the part is not shown";
        release();
        ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 60000));
        EXPECT_EQ(std::string(Video().GetCurrentGroup()->path[0]), firstOf(15));
        EXPECT_EQ(main.GetGroupList().Count(), 20);
    }
}

TEST_F(MainWindow, PlayingAGroupDrawsItsPicturesIntoThePanes)
{
    CQuendralDlg& main = Open();
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kFileTab, 0); // the user goes back to the file tab

    // The file list's double click, say.
    mfcx::PostMsg(main.GetSafeHwnd(), WM_FILELIST_NOTIFY, 1021, 1);
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen() && Video().GetCurFileIndex() == 1; }));
    ASSERT_TRUE(ProcessUntil([&] { return main.GetPanelVideo()->IsWindowVisible(); }))
        << "playing switches to the video panel";
    EXPECT_EQ(main.GetTopBar()->GetSelectedTab(), 1);
    EXPECT_EQ(Video().GetArrangement().GetCurrentLayout(), 20) << "four channels, four panes";

    EXPECT_TRUE(ProcessUntil([&] { return Video().GetPlayer().GetPlayTime() >= 700; }))
        << Video().GetPlayer().GetPlayTime();
    // The frame information reaches the speed curve and the vehicle on the
    // map in the video panel.
    CGMap& map = main.GetMap();
    ASSERT_TRUE(ProcessUntil([&] { return map.HasMap() && TarrowMapWidget(map.GetMapHandle()) != nullptr; }))
        << "made once the first pictures are shown";
    EXPECT_EQ(TarrowMapWidget(map.GetMapHandle())->parentWidget(), &main.GetPanelVideo()->GetMapFrame().GetInner());
    TarrowMapView shown;
    EXPECT_TRUE(ProcessUntil(
        [&] { return TarrowReadMap(map.GetMapHandle(), &shown) && shown.popup.find(" mph") != std::string::npos; },
        10000))
        << shown.popup;
    const CWndSpeedCurve& speed = main.GetPanelVideo()->GetCurvePanel().GetSpeedCurve();
    // The popup may still show the first group's speed for a moment after
    // the switch cleared the curve: wait for this group's own readings.
    EXPECT_TRUE(ProcessUntil([&] { return !speed.GetSeries().IsEmpty(); }, 10000));
    // The G-sensor readings, frames of their own at the GPS frames' times,
    // reach the sensor curve.
    const CWndSensor& sensor = main.GetPanelVideo()->GetCurvePanel().GetSensorCurve();
    EXPECT_TRUE(ProcessUntil([&] { return !sensor.GetBuckets().empty(); }, 10000));
    // Seeking back to the start drops the speeds after it. A reading at the
    // start itself may stay: on a slow machine the short group has ended and
    // played again from its start while the waits above ran.
    Video().SendMsg(WM_PROGRESS_POS_CHANGED, CDlgCtrlBar::kPositionBarId, 0);
    for (const CDrawCurve::Point& point : speed.GetSeries().GetPoints())
        EXPECT_LE(point.x, speed.GetClock().SecondOfPlay(0));
    for (int channel = 0; channel < 4; ++channel) {
        CWndVideo& pane = *Video().GetVideoWnd(channel);
        EXPECT_TRUE(pane.IsWindowVisible());
        const QImage picture = testsupport::Grab(pane.GetView());
        EXPECT_GT(LitShare(picture), 0.5) << "channel " << channel << " shows its pictures";
        EXPECT_EQ(pane.GetPictureWidth(), 320) << "the size the core reported";
    }
    // The control bar stands under the panes, at the view's bottom.
    const QRect bar = Video().GetCtrlBar().geometry();
    EXPECT_EQ(bar.top(), Video().height() - 74) << Video().height();
    EXPECT_GE(bar.top(), Video().GetVideoWnd(2)->geometry().bottom());
    // A pane beyond the group's channels shows the empty picture.
    CWndVideo& spare = *Video().GetVideoWnd(5);
    spare.GetView().resize(64, 36);
    EXPECT_EQ(testsupport::PixelAt(testsupport::Grab(spare.GetView()), 30, 18), apptest::kVideoBackground);

    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    EXPECT_TRUE(main.grab().save(ZV_BINARY_DIR "/screenshots/main-window-playing.png"));
    EXPECT_TRUE(Video().grab().save(ZV_BINARY_DIR "/screenshots/video-view-playing.png"));

    // At the end of the last group playback stops when LOOP is off.
    CSetting::GetInstance()->SetLoop(0);
    const int duration = Video().GetPlayer().GetFileDuration();
    Video().GetPlayer().SetPlayTime(duration - 200);
    ASSERT_TRUE(ProcessUntil([&] { return !Video().IsOpen(); }, 40000));
    EXPECT_TRUE(ProcessUntil([&] { return TarrowReadMap(map.GetMapHandle(), &shown) && shown.popup.empty(); }))
        << "the vehicle leaves the map when playback stops";
    EXPECT_TRUE(ProcessUntil([&] {
        const QImage stopped = testsupport::Grab(Video().GetVideoWnd(0)->GetView());
        return testsupport::PixelAt(stopped, stopped.width() / 2, stopped.height() / 2) == apptest::kVideoBackground;
    })) << "the panes show the empty picture again";
}

// A fresh setup tells speeds in its language's unit on the map, the curve
// and the picture report: km/h in Chinese, although the shipped language
// list numbers English first; mph in English.
TEST_F(MainWindow, AFreshSetupTellsSpeedsInItsLanguagesUnit)
{
    for (const auto& [language, unit] : {std::pair{2, "km/h"}, {1, "mph"}}) {
        SCOPED_TRACE(unit);
        CSetting::GetInstance()->SetLanguage(language);
        LoadSettings({"/opt/zorvane/ZorvanePlayer"}); // as the restart after the change does
        if (m_main) m_main->DestroyWindow();
        CQuendralDlg& main = Open();
        ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
        TarrowMapView shown;
        EXPECT_TRUE(ProcessUntil(
            [&] {
                return main.GetMap().HasMap() && TarrowReadMap(main.GetMap().GetMapHandle(), &shown) &&
                       shown.popup.find(std::string(" ") + unit) != std::string::npos;
            },
            20000))
            << shown.popup;
        EXPECT_EQ(main.GetPanelVideo()->GetCurvePanel().GetSpeedCurve().GetSeries().GetUnitText(), unit);
        EXPECT_TRUE(Video().GetSpeedText().endsWith(QString(" ") + unit)) << Video().GetSpeedText().toStdString();
        if (language == 2) SaveScreenshots("speed-unit-chinese-setup");
    }
}

// The map is made when its pane first shows, after the group's first
// pictures: nothing of it is made while the file panel shows at the start,
// nor in full screen, where the video view hides it.
TEST_F(MainWindow, TheMapIsMadeWhenItsPaneFirstShows)
{
    CQuendralDlg& main = Open();
    // The map's timer (100 ms) has looked a few times.
    ASSERT_TRUE(testsupport::ProcessTicks(100, 3));
    EXPECT_FALSE(main.GetMap().HasMap()) << "the file panel shows";
    main.ToggleFullScreen();
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    ASSERT_TRUE(ProcessUntil([&] { return Video().GetPlayer().GetPlayTime() >= 700; }));
    ASSERT_TRUE(testsupport::ProcessTicks(100, 3));
    EXPECT_FALSE(main.GetMap().HasMap()) << "full screen";

    main.ToggleFullScreen();
    QWidget* map = nullptr;
    ASSERT_TRUE(
        ProcessUntil([&] { return (map = TarrowMapWidget(main.GetMap().GetMapHandle())) != nullptr; }, 20000))
        << "made once its pane shows";
    EXPECT_TRUE(map->isVisible());
}

// A hostile "MapType.ini" of 200,000 map types holds neither the start nor
// the map: the map's toolbar offers the first types, as many as it holds.
TEST_F(MainWindow, AFloodOfMapTypesGivesTheMapAToolbarOfWhatItHolds)
{
    std::string types = "[CONFIG]\nCOUNT=2147483647\n";
    for (int n = 0; n < 200000; ++n)
        types += "[MAP_" + std::to_string(n) + "]\nVALUE=" + std::to_string(n) + "\nCaption_0=Map " +
                 std::to_string(n) + "\n";
    testsupport::WriteFile(std::filesystem::path(ProgramFolder()) / "MapType.ini", types);
    CQuendralDlg& main = Open();
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    CGMap& map = main.GetMap();
    TarrowMapView shown;
    ASSERT_TRUE(ProcessUntil(
        [&] { return map.HasMap() && TarrowReadMap(map.GetMapHandle(), &shown) && shown.toolbarShown; },
        testsupport::kMapLoadMs));
    EXPECT_EQ(shown.offeredTypes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // As many buttons as the map's width holds.
    EXPECT_FALSE(shown.toolbarCaptions.empty());
    EXPECT_LT(shown.toolbarCaptions.size(), 8u);
    Video().GetPlayer().Pause(1);
    // The map speaks the program's language.
    SaveScreenshots("map-types",
                    [](const std::string& language) { CMapLibrary::GetInstance().SetLanguage(language); });
}

// A seek forward leaves the time it passed over empty in the curves: the
// first readings after it start lines of their own, not joined to the last
// readings before it. The reading at the seek's target counts as reported,
// as the one at a group's start does, so the first after it is the next.
TEST_F(MainWindow, ASeekLeavesAGapInTheCurves)
{
    CQuendralDlg& main = Open();
    // The map first: made on this thread while the group played (its
    // library loaded under the sanitizers), it held the curves' readings
    // back past the pause below.
    ASSERT_TRUE(testsupport::ProcessPosted()); // the file tab chosen at the start
    main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kVideoTab, 0);
    ASSERT_TRUE(ProcessUntil([&] { return main.GetMap().HasMap(); }, 20000));
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    const CWndSpeedCurve& speed = main.GetPanelVideo()->GetCurvePanel().GetSpeedCurve();
    const CWndSensor& sensor = main.GetPanelVideo()->GetCurvePanel().GetSensorCurve();
    const int one = speed.GetClock().SecondOfPlay(1);
    const int three = speed.GetClock().SecondOfPlay(3);
    const auto reaches = [](const auto& points, int second) {
        return std::any_of(points.begin(), points.end(), [&](const auto& p) { return p.x >= second; });
    };
    ASSERT_TRUE(ProcessUntil([&] { return reaches(speed.GetSeries().GetPoints(), one); }, 20000));
    // Paused for the seek, so that the group (four seconds long) plays on
    // from two seconds, and its reading of three seconds comes before its end.
    Video().GetPlayer().Pause(1);
    ASSERT_LT(Video().GetPlayer().GetPlayTime(), 2000);
    Video().SendMsg(WM_PROGRESS_POS_CHANGED, CDlgCtrlBar::kPositionBarId, 2000);
    Video().GetPlayer().Pause(0);
    ASSERT_TRUE(ProcessUntil([&] { return reaches(speed.GetSeries().GetPoints(), three); }, 20000));
    ASSERT_EQ(Video().GetCurFileIndex(), 0) << "the same group";
    const std::vector<CDrawCurve::Point> points = speed.GetSeries().GetPoints();
    const auto after =
        std::find_if(points.begin(), points.end(), [&](const CDrawCurve::Point& p) { return p.x > one; });
    ASSERT_NE(after, points.end());
    EXPECT_GE(after->x, three) << "nothing read between";
    EXPECT_TRUE(after->startsLine) << "the speed curve's line breaks at the seek";
    ASSERT_TRUE(ProcessUntil(
        [&] {
            const auto& buckets = sensor.GetBuckets();
            return !buckets.empty() && !buckets.front().axes[0].empty() &&
                   buckets.front().axes[0].back().second >= three;
        },
        20000));
    const std::vector<CWndSensor::SeriesPoint>& axis = sensor.GetBuckets().front().axes[0];
    const auto resumed = std::find_if(axis.begin(), axis.end(),
                                      [&](const CWndSensor::SeriesPoint& p) { return p.second > one; });
    ASSERT_NE(resumed, axis.end());
    EXPECT_TRUE(resumed->startsLine) << "the sensor curve's lines break at the seek";
}

// At a pause and after every kind of step the vehicle on the map, its popup
// and the curves' cursor tell the reading of the picture on screen, with
// that reading's own time (readings come every second, so it is the
// picture's second), however seldom the playing vehicle moves; in every
// family. Key frames come every 0.8 s in the .264 recordings: a step to one
// passes readings over, and one lands on the second at 4 s, whose reading
// lies behind its picture in the file.
TEST_F(MainWindow, TheVehicleTellsTheReadingOfThePictureOnScreen)
{
    struct Family
    {
        const char* name;
        std::string folder;
        SYSTEMTIME start;
        std::vector<std::pair<double, double>> readings; // longitude, latitude, one a second
        const apptest::DemoFolder* demo = nullptr;      // kept for the process
    };
    // Written once for the process, and kept.
    static const std::vector<Family>* families = [] {
        auto* made = new std::vector<Family>;
        for (const int channels : {4, 16}) {
            const apptest::DemoFolder* demo = apptest::WriteDemo(
                {.days = 1, .recordingsPerDay = 1, .seconds = 12, .channels = channels, .width = 96, .height = 64});
            const daxfixture::DemoRecording& recording = demo->recordings.front();
            Family family{channels == 4 ? ".264" : ".264 of 16 channels", demo->Path(),
                          SYSTEMTIME{static_cast<WORD>(recording.year), static_cast<WORD>(recording.month), 0,
                                     static_cast<WORD>(recording.day), static_cast<WORD>(recording.hour),
                                     static_cast<WORD>(recording.minute), static_cast<WORD>(recording.second), 0},
                          {}, demo};
            for (const daxfixture::DaxGps& gps : recording.gps)
                family.readings.emplace_back(gps.longitude, gps.latitude);
            made->push_back(std::move(family));
        }
        static testsupport::TempDir grec;
        Family qor{".grec", grec.Folder(), SYSTEMTIME{2024, 3, 2, 5, 10, 0, 0, 0}, {}};
        const auto files = qorfixture::WriteQorDemo(grec.Path(), {.seconds = 12, .width = 96, .height = 64});
        for (const qorfixture::QorGps& gps : files.front().gps) qor.readings.emplace_back(gps.longitude, gps.latitude);
        made->push_back(std::move(qor));
        static testsupport::TempDir partner;
        Family asf{"partner", partner.Folder() + "2024-03-01/", SYSTEMTIME{2024, 3, 5, 1, 9, 30, 0, 0}, {}};
        const auto recordings =
            bremasffixture::WritePartnerDemo(partner.Path(), {.seconds = 12, .width = 96, .height = 64});
        for (const testkit::GpsSample& gps : recordings.front().gps)
            asf.readings.emplace_back(gps.longitude, gps.latitude);
        made->push_back(std::move(asf));
        return made;
    }();
    // Longer than the test: the vehicle follows the picture, not the readings'
    // arrival.
    CSetting::GetInstance()->m_carTimeOut = 600000;
    CQuendralDlg& main = Open();
    ASSERT_TRUE(testsupport::ProcessPosted());               // the file tab chosen at the start
    main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kVideoTab, 0); // where the map's pane shows
    ASSERT_TRUE(ProcessUntil([&] { return main.GetMap().HasMap(); }, 20000));
    const CWndSpeedCurve& speed = main.GetPanelVideo()->GetCurvePanel().GetSpeedCurve();
    const auto near = [](const std::string& text, double value) { return std::abs(std::stod(text) - value) < 1e-6; };
    // The popup tells the time and the place (stored to 1e-7 degrees).
    const auto popupTells = [&](const QString& time, std::pair<double, double> place, QString& text) {
        TarrowMapView shown;
        if (!TarrowReadMap(main.GetMap().GetMapHandle(), &shown)) return false;
        QTextDocument document;
        document.setHtml(QString::fromStdString(shown.popup));
        text = document.toPlainText();
        const QRegularExpressionMatch told = QRegularExpression("([-0-9.]+), ([-0-9.]+)").match(text);
        return text.contains(time) && told.hasMatch() && near(told.captured(1).toStdString(), place.first) &&
               near(told.captured(2).toStdString(), place.second);
    };
    for (const Family& family : *families) {
        SCOPED_TRACE(family.name);
        ASSERT_TRUE(SearchAndPlay(family.folder, 0));
        // While playing, each second the clock shows, the popup tells that
        // second's reading before the clock moves on: in step, never one read
        // ahead of the picture. A loaded machine hands some readings after
        // their picture: without a timeout they show as they come.
        CSetting::GetInstance()->m_carTimeOut = 0;
        CDlgCtrlBar& bar = Video().GetCtrlBar();
        for (int sample = 0; sample < 3; ++sample) {
            const QString before = bar.GetClockText();
            ASSERT_TRUE(ProcessUntil([&] { return bar.GetClockText() != before; }, 10000));
            const QString clock = bar.GetClockText();
            int second = 0;
            while (second < 12 && FormatSystemTime(AddSecondsToSystemTime(family.start, second)) != clock) ++second;
            ASSERT_LT(second, 12) << clock.toStdString();
            const std::pair<double, double> place = family.readings.at(static_cast<size_t>(second));
            QString text;
            ASSERT_TRUE(ProcessUntil(
                [&] { return popupTells(clock, place, text) || bar.GetClockText() != clock; }, 10000));
            EXPECT_TRUE(popupTells(clock, place, text))
                << "playing at " << clock.toStdString() << ", the popup tells\n" << text.toStdString();
        }
        CSetting::GetInstance()->m_carTimeOut = 600000;
        ASSERT_TRUE(ProcessUntil([&] { return Video().GetPlayer().GetPlayTime() >= 2300; }, 20000));
        CWndVideo& pane = *Video().GetVideoWnd(0);
        const auto tells = [&](const char* moment) {
            SCOPED_TRACE(moment);
            const int second = Video().GetPlayer().GetPlayTime() / 1000;
            const QString time = FormatSystemTime(AddSecondsToSystemTime(family.start, second));
            const std::pair<double, double> place = family.readings.at(static_cast<size_t>(second));
            QString text;
            EXPECT_TRUE(ProcessUntil([&] { return popupTells(time, place, text); }, 10000))
                << text.toStdString() << "\nexpected " << time.toStdString() << " at " << place.first << ", "
                << place.second;
            EXPECT_EQ(speed.GetCursorText().toStdString(), time.toStdString());
            ASSERT_TRUE(Video().GetVehicle());
            EXPECT_EQ(FormatSystemTime(Video().GetVehicle()->time).toStdString(), time.toStdString())
                << "the picture report's reading";
            EXPECT_TRUE(near(Video().GetLongitude(), place.first)) << Video().GetLongitude();
        };
        Video().SendMsg(WM_PLAY_CONTROL, 1115, 0);
        ASSERT_TRUE(Video().GetPlayer().IsPause());
        tells("paused");
        for (const auto& [moment, command, times] :
             {std::tuple{"next pictures", CWndVideo::kStepFrame, 3},
              {"next key frames", CWndVideo::kStepNextKeyFrame, 3},
              {"key frames back", CWndVideo::kStepBackKeyFrame, 2},
              {"key frame back", CWndVideo::kStepBackKeyFrame, 1}}) {
            for (int i = 0; i < times; ++i) pane.SendCommand(command);
            tells(moment);
        }
    }
    SaveScreenshots("session-paused-vehicle");
}

// While a group plays, the bar's clock and the map's popup keep up with the
// picture on screen (the core's play time, whose picture is shown when it
// is due): neither names a second the picture left more than half a second
// ago, nor one still to come. They trailed it by up to 1.7 s when the view
// told them the picture once a second. Judged where the window has had its
// turns and play ran smoothly for a while: a machine that holds the window's
// thread back (the sanitizers on a loaded machine hold it for seconds) holds
// back everything it shows, and one that holds the group's clock back makes
// it leap ahead of the pictures.
TEST_F(MainWindow, WhilePlayingTheClockAndPopupKeepUpWithThePicture)
{
    static const apptest::DemoFolder* demo = apptest::WriteDemo(
        {.days = 1, .recordingsPerDay = 1, .seconds = 12, .channels = 4, .width = 96, .height = 64});
    const daxfixture::DemoRecording& recording = demo->recordings.front();
    const int startSecond = recording.hour * 3600 + recording.minute * 60 + recording.second;
    CSetting::GetInstance()->m_carTimeOut = 600000; // the vehicle follows the picture, not the readings
    CQuendralDlg& main = Open();
    ASSERT_TRUE(testsupport::ProcessPosted());
    main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kVideoTab, 0);
    ASSERT_TRUE(ProcessUntil([&] { return main.GetMap().HasMap(); }, 20000));
    ASSERT_TRUE(SearchAndPlay(demo->Path(), 0));
    CDlgCtrlBar& bar = Video().GetCtrlBar();
    // The second of play a "hh:mm:ss" in the text names; -1 for none.
    const QRegularExpression timeOfDay("(\\d\\d):(\\d\\d):(\\d\\d)");
    const auto secondOf = [&](const QString& text) {
        const QRegularExpressionMatch told = timeOfDay.match(text);
        if (!told.hasMatch()) return -1;
        return told.captured(1).toInt() * 3600 + told.captured(2).toInt() * 60 + told.captured(3).toInt() - startSecond;
    };
    const auto popupSecond = [&] {
        TarrowMapView shown;
        if (!TarrowReadMap(main.GetMap().GetMapHandle(), &shown)) return -1;
        QTextDocument document;
        document.setHtml(QString::fromStdString(shown.popup));
        return secondOf(document.toPlainText());
    };
    int clockSamples = 0;
    int popupSamples = 0;
    std::string late;
    QElapsedTimer turns;
    turns.start();
    qint64 lastTurn = 0;
    int lastMs = 0;
    qint64 heldUntil = 0; // the end of the last time the window or the clock was held back
    // Sampled between the window's turns from the second second on (the
    // first reading is told when play starts) to the tenth, where for the
    // last 300 ms its turns came every 100 ms or sooner and the play time
    // moved as the time did.
    ProcessUntil(
        [&] {
            const qint64 now = turns.elapsed();
            const int ms = Video().GetPlayer().GetPlayTime();
            const qint64 turn = now - std::exchange(lastTurn, now);
            const int played = ms - std::exchange(lastMs, ms);
            if (turn > 100 || played > turn + 60) heldUntil = now;
            if (ms < 1000 || now - heldUntil < 300) return false;
            if (ms > 10000 || !Video().IsOpen()) return true;
            const auto check = [&](const char* what, int second) {
                if (second * 1000 <= ms && ms < (second + 1) * 1000 + 500) return;
                late += std::string(what) + " names second " + std::to_string(second) + " at " + std::to_string(ms) +
                        " ms\n";
            };
            check("the clock", secondOf(bar.GetClockText()));
            ++clockSamples;
            const int popup = popupSecond();
            if (popup >= 0) {
                check("the popup", popup);
                ++popupSamples;
            }
            return false;
        },
        60000);
    EXPECT_GT(clockSamples, 20);
    EXPECT_GT(popupSamples, 20);
    EXPECT_TRUE(late.empty()) << late;
}

// Play that loops back to the first group takes the curves' cursors back
// with it (they stood at the last group's end) and keeps the split the user
// chose.
TEST_F(MainWindow, AfterALoopTheCursorsFollowThePictureAndTheSplitStays)
{
    static const apptest::DemoFolder* demo =
        apptest::WriteDemo({.days = 1, .recordingsPerDay = 1, .seconds = 4, .width = 96, .height = 64});
    CSetting::GetInstance()->SetLoop(1);
    CQuendralDlg& main = Open();
    ASSERT_TRUE(SearchAndPlay(demo->Path(), 0));
    ASSERT_EQ(main.GetGroupList().Count(), 1);
    Video().SendMsg(WM_PLAY_CONTROL, 1124, 0); // nine panes
    const CWndSpeedCurve& speed = main.GetPanelVideo()->GetCurvePanel().GetSpeedCurve();
    Video().SendMsg(WM_PROGRESS_POS_CHANGED, CDlgCtrlBar::kPositionBarId, 3500);
    ASSERT_TRUE(ProcessUntil([&] { return speed.GetTimeScale().GetCursor() >= speed.GetClock().SecondOfPlay(3); }, 20000));
    // Round again: as the group opens again, the cursor is at its start.
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen() && Video().GetPlayer().GetPlayTime() < 3000; }, 30000));
    EXPECT_LE(speed.GetTimeScale().GetCursor(), speed.GetClock().SecondOfPlay(Video().GetPlayer().GetPlayTime() / 1000))
        << "at play " << Video().GetPlayer().GetPlayTime();
    // And it follows the picture on.
    ASSERT_TRUE(ProcessUntil([&] { return Video().GetPlayer().GetPlayTime() >= 1000; }, 20000));
    const auto cursorAtPicture = [&] {
        const int second = speed.GetClock().SecondOfPlay(Video().GetPlayer().GetPlayTime() / 1000);
        return std::abs(speed.GetTimeScale().GetCursor() - second) <= 1;
    };
    EXPECT_TRUE(ProcessUntil(cursorAtPicture, 5000))
        << speed.GetTimeScale().GetCursor() << " at play " << Video().GetPlayer().GetPlayTime();
    EXPECT_EQ(Video().GetArrangement().GetCurrentLayout(), 30);
}

// The recording strip's needle stands at the time its label names, as the
// search left it and after the window changes size (on a fresh start the
// window takes its size after the strip had its cells).
TEST_F(MainWindow, TheStripsNeedleStandsAtItsLabelsTime)
{
    CQuendralDlg& main = Open();
    ASSERT_TRUE(Search(Demo().Path()));
    CWndChannelRecord& strip = main.GetPanelFile()->GetChannelRecord();
    ASSERT_TRUE(ProcessUntil([&] { return !strip.GetSummary().IsEmpty(); }, 20000));
    const QString label = strip.GetCursorText();
    ASSERT_TRUE(label.endsWith("09:00:00")) << label.toStdString();
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080), QSize(1366, 768)}) {
        main.resize(size);
        ASSERT_TRUE(testsupport::ProcessPosted());
        SCOPED_TRACE(size.width());
        EXPECT_EQ(strip.GetCursorText(), label);
        const CDrawTimeScale& scale = strip.GetTimeScale();
        const double perPixel = (scale.GetEnd() - scale.GetBegin()) / scale.GetAxisRect().Width();
        EXPECT_NEAR(scale.XToTime(strip.GetCursorX()), 9 * 3600, 2 * perPixel)
            << "the needle at " << strip.GetCursorX() << " of " << strip.width();
    }
}

// A double click on a pane shows it alone and a second one the grid again,
// in full screen as outside it, also after the next group opened (its
// channels in the grid) while a pane stood alone: that happens most in full
// screen, where groups play on one after another.
TEST_F(MainWindow, ADoubleClickShowsThePaneAloneInFullScreenToo)
{
    CQuendralDlg& main = Open();
    main.show();
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    const auto visible = [&] {
        std::vector<int> panes;
        for (int i = 0; i < CDlgVideo::kPaneCount; ++i)
            if (Video().GetVideoWnd(i)->IsWindowVisible()) panes.push_back(i);
        return panes;
    };
    const auto doubleClick = [&](int pane) {
        testsupport::SendMouse(Video().GetVideoWnd(pane)->GetView(), QEvent::MouseButtonDblClick,
                               Qt::LeftButton, {20, 20}, Qt::LeftButton);
        ASSERT_TRUE(testsupport::ProcessPosted());
    };
    const std::vector<int> grid{0, 1, 2, 3};
    for (const bool fullScreen : {false, true}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "in the window");
        if (fullScreen) main.ToggleFullScreen();
        ASSERT_TRUE(Video().PlayFileAt(0));
        ProcessUntil([&] { return Video().IsFullScreen() == fullScreen && visible() == grid; });
        ASSERT_EQ(Video().IsFullScreen(), fullScreen);
        ASSERT_EQ(visible(), grid);
        doubleClick(2);
        EXPECT_EQ(visible(), std::vector<int>{2});
        EXPECT_EQ(Video().GetVideoWnd(2)->geometry().width(), Video().VideoArea().Width() - 2)
            << "the whole area";
        doubleClick(2);
        EXPECT_EQ(visible(), grid);

        doubleClick(2);
        ASSERT_TRUE(Video().PlayFileAt(1));
        EXPECT_EQ(visible(), grid) << "the next group's channels";
        doubleClick(1);
        EXPECT_EQ(visible(), std::vector<int>{1}) << "the first double click after it";
        doubleClick(1);
        EXPECT_EQ(visible(), grid);
    }
    main.ToggleFullScreen();
}

// In full screen the control bar is as wide as a maximised window's: with
// the go-to-time input shown, it keeps the whole time range and the clock
// with its date where they fit.
TEST_F(MainWindow, InFullScreenTheBarShowsTheWholeRange)
{
    CSetting::GetInstance()->SetShowCtrlInputTime(1);
    CQuendralDlg& main = Open();
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    main.ToggleFullScreen();
    main.resize(1920, 1080);
    ASSERT_TRUE(testsupport::ProcessPosted());
    ASSERT_TRUE(main.isFullScreen());
    CDlgCtrlBar& bar = Video().GetCtrlBar();
    Video().SendMsg(WM_PLAY_CONTROL, 1115, 0); // the clock stands
    bar.grab();
    EXPECT_EQ(bar.GetShownTexts().range, bar.GetRangeText());
    EXPECT_EQ(bar.GetShownTexts().clock, bar.GetClockText());
    SaveScreenshots("full-screen-bar");
    main.ToggleFullScreen();
}

// However narrow the window, the bar keeps its clock (the time of the
// picture on screen: the range goes first) and the recording strip the end
// of what it shows ("24:00" in place of "22:00", which it left no room for),
// its labels apart, in both languages with the go-to-time input shown.
TEST_F(MainWindow, AtEverySizeTheBarKeepsItsClockAndTheStripItsEnd)
{
    CSetting::GetInstance()->SetShowCtrlInputTime(1);
    CQuendralDlg& main = Open();
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    CDlgCtrlBar& bar = Video().GetCtrlBar();
    Video().SendMsg(WM_PLAY_CONTROL, 1115, 0); // the clock stands
    CWndChannelRecord& strip = main.GetPanelFile()->GetChannelRecord();
    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    for (const std::string language : {"chinese", "english"}) {
        CLanguage::GetInstance()->SetLanguageFile(ZV_SOURCE_DIR "/language/" + language);
        for (const QSize size : {QSize(800, 600), QSize(1366, 768), QSize(1920, 1080)}) {
            SCOPED_TRACE(language + " " + std::to_string(size.width()));
            main.resize(size);
            main.ShowPanel(1);
            ASSERT_TRUE(testsupport::ProcessPosted());
            const QImage video = main.grab().toImage();
            const QString clock = bar.GetShownTexts().clock;
            EXPECT_FALSE(clock.isEmpty());
            EXPECT_TRUE(bar.GetClockText().contains(clock)) << clock.toStdString();
            main.ShowPanel(0);
            ASSERT_TRUE(testsupport::ProcessPosted());
            const QImage files = main.grab().toImage();
            for (const auto& [panel, image] : {std::pair{"video", &video}, std::pair{"files", &files}})
                image->save(QString(ZV_BINARY_DIR "/screenshots/every-size-%1-%2-%3.png")
                                .arg(panel)
                                .arg(QString::fromStdString(language))
                                .arg(size.width()));
            ASSERT_EQ(strip.GetTimeScale().GetEnd(), 86400);
            const std::vector<CDrawTimeScale::Label>& labels = strip.GetTimeScale().GetLabels();
            ASSERT_FALSE(labels.empty());
            EXPECT_EQ(labels.back().text, "24:00");
            EXPECT_LE(labels.back().place.right, strip.GetTimeScale().GetAxisRect().right);
            for (size_t i = 1; i < labels.size(); ++i)
                EXPECT_GE(labels[i].place.left - labels[i - 1].place.right, 6) << labels[i].text.toStdString();
        }
    }
}

// At 800 pixels the control bar has no room for its whole row: the buttons
// it keeps stand inside it, and the rest are offered by its "more" button,
// whose menu runs their commands.
TEST_F(MainWindow, AtEightHundredPixelsEveryBarButtonStaysReachable)
{
    CQuendralDlg& main = Open();
    main.resize(800, 600);
    main.ShowPanel(1);
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    ASSERT_TRUE(testsupport::ProcessPosted());
    CDlgCtrlBar& bar = Video().GetCtrlBar();
    const QRect inside = bar.rect();
    std::vector<UINT> reachable;
    for (const UINT id : CDlgCtrlBar::kRowIds) {
        const CCxTovinButton* button = bar.GetButton(id);
        if (button->isVisible()) {
            EXPECT_TRUE(inside.contains(button->geometry())) << id;
            reachable.push_back(id);
        }
    }
    // The last buttons of the row, the four it lost among them.
    const std::vector<UINT> leftOut = bar.GetLeftOutCommands();
    ASSERT_GE(leftOut.size(), 4u);
    EXPECT_TRUE(std::equal(leftOut.rbegin(), leftOut.rend(), CDlgCtrlBar::kRowIds.rbegin()));
    reachable.insert(reachable.end(), leftOut.begin(), leftOut.end());
    EXPECT_EQ(reachable.size(),
              CDlgCtrlBar::kRowIds.size() - (CSetting::GetInstance()->GetShowAlarmType() == 0));
    ASSERT_TRUE(bar.GetMoreButton().isVisible());
    EXPECT_TRUE(inside.contains(bar.GetMoreButton().geometry()));

    // Full screen from the menu, named as the button's tool tip names it.
    QStringList offered;
    QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* action : menu->actions()) {
            offered << action->text();
            if (action->data().toUInt() == 1117) menu->setActiveAction(action);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    testsupport::SendMouse(bar.GetMoreButton(), QEvent::MouseButtonPress, Qt::LeftButton, {5, 5},
                           Qt::LeftButton);
    testsupport::SendMouse(bar.GetMoreButton(), QEvent::MouseButtonRelease, Qt::LeftButton, {5, 5});
    ProcessUntil([&] { return main.IsFullScreen(); });
    EXPECT_EQ(offered.size(), static_cast<int>(leftOut.size()));
    EXPECT_TRUE(offered.contains(Text(LangId::FullScreen)));
    EXPECT_TRUE(main.IsFullScreen());
    main.ToggleFullScreen();
}

// The picture report tells the reading of the picture shown: its map popup
// names the picture's time, the vehicle's place and its status under their
// captions (the speed is the vehicle's label), and so does the line under
// the recorder's text, on screen and on the printed page. A group of more
// channels than the grid holds says which channels the grid shows.
TEST_F(MainWindow, ThePictureReportTellsThePicturesReadingAndChannels)
{
    static const apptest::DemoFolder* twelve = apptest::WriteDemo(
        {.days = 1, .recordingsPerDay = 1, .seconds = 20, .channels = 12, .width = 176, .height = 144});
    CQuendralDlg& main = Open();
    ASSERT_TRUE(SearchAndPlay(twelve->Path(), 0));
    ASSERT_EQ(Video().GetChannelCount(), 12);
    // Paused on a picture that has a GPS reading, once the window tells the
    // reading of the picture it stands on.
    const CFrameInfoFeed& feed = main.GetFrameInfoFeed();
    const auto pictureReading = [&] { return feed.ReadingAt(Video().GetPicturePts()); };
    ASSERT_TRUE(ProcessUntil([&] { return pictureReading().has_value(); }, 20000)) << "a GPS reading";
    Video().GetPlayer().Pause(1);
    ASSERT_TRUE(ProcessUntil([&] {
        const auto reading = pictureReading();
        return reading && Video().GetVehicle() && Video().GetVehicle()->pts == reading->pts;
    }));
    // A status frame as the core posts it, after any of the recording's own:
    // ACC on.
    _tagStatusInfo status{};
    status.acc = 1;
    mfcx::PostMsgWith(main.GetSafeHwnd(), WM_FRAME_STATUS, 0, 0,
                      FrameBlock<_tagStatusInfo>{status, 0, std::chrono::steady_clock::now()});
    ASSERT_TRUE(testsupport::ProcessPosted());
    ASSERT_TRUE(Video().IsOpen());
    ASSERT_FALSE(Video().GetSpeedText().isEmpty());
    const QString time = FormatSystemTime(Video().GetPictureTime());
    const QString place = QString::fromStdString(Video().GetLongitude() + ", " + Video().GetLatitude());
    const QString expected[] = {Text(LangId::Time) + ": " + time, Text(LangId::MapLocation) + ": " + place,
                                Text(LangId::MapStatus) + ": " + Text(LangId::MapAccOn)};

    const std::string pdf = ZV_BINARY_DIR "/tests/report-reading.pdf";
    std::filesystem::remove(pdf);
    const PrinterChooser previous = SetPrinterChooser([&](QWidget* parent, const QString&) {
        EXPECT_TRUE(dynamic_cast<CDlgPrintNotes*>(parent) != nullptr)
            << "the dialog stands in front of the notes";
        return std::optional<PrintDestination>(PrintDestination{nullptr, QString::fromStdString(pdf)});
    });
    QString popup;
    QStringList lines;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* report = dynamic_cast<CDlgGetPicture*>(QApplication::activeModalWidget());
        if (report == nullptr || seen) return;
        seen = true;
        lines = report->ReadingLines();
        TarrowMapView view;
        // The report's timer shows the vehicle on the loaded map: its popup
        // opens.
        if (ProcessUntil(
                [&] {
                    return report->GetMap().IsLoadComplete() &&
                           TarrowReadMap(report->GetMap().GetMapHandle(), &view) && !view.popup.empty();
                },
                testsupport::kMapLoadMs)) {
            QTextDocument document;
            document.setHtml(QString::fromStdString(view.popup));
            popup = document.toPlainText();
        }
        report->GetNotes()->SendCommand(CDlgPrintNotes::kPrintId);
        report->GetNotes()->SendCommand(mfcx::kIdCancel);
    });
    poll.start(50);
    Video().SendMsg(WM_PLAY_CONTROL, 1120, 0);
    SetPrinterChooser(previous);
    ASSERT_TRUE(seen);

    for (const QString& field : expected) {
        SCOPED_TRACE(field.toStdString());
        EXPECT_TRUE(popup.contains(QString(field).replace(": ", ":"))) << popup.toStdString();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.front().contains(field)) << lines.front().toStdString();
    }
    EXPECT_FALSE(popup.contains(Text(LangId::MapStatus) + ":" + Video().GetSpeedText()))
        << "the speed is no status";
    const QString channels = Text(LangId::ReportChannelsShown).arg("1, 2, 3, 4, 5, 6, 7, 8, 9").arg(12);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], channels);

    // The printed page says the same, as text.
    QProcess text;
    text.start("pdftotext", {"-f", "1", "-l", "1", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const QString& field : expected)
        EXPECT_TRUE(page.contains(field)) << page.toStdString();
    EXPECT_TRUE(page.contains(channels)) << page.toStdString();
    std::filesystem::remove(pdf);
    SaveScreenshots("twelve-channels");
}

TEST_F(MainWindow, ASearchFillsThePickerAndADoubleClickOnAnItemPlaysItsGroup)
{
    CQuendralDlg& main = Open();
    CDlgPanelVideo& panel = *main.GetPanelVideo();
    CWndPicker& picker = panel.GetPickerWnd().GetPicker();
    EXPECT_EQ(picker.GetItemCount(), CDlgPanelVideo::kPlaceholderItems);

    ASSERT_TRUE(Search(Demo().Path()));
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
        [&] { return picker.IsLoaded() && !picker.GetItem(groups.Count() - 1).picture.empty(); }, 60000));
    EXPECT_EQ(picker.GetItem(1).picture, groups.At(1)->previewPicture);
    EXPECT_FALSE(panel.GetPickerWnd().IsSliderShown()) << "two groups fit";

    main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kVideoTab);
    ASSERT_TRUE(testsupport::ProcessPosted());
    const CWndPicker::Geometry& g = picker.GetGeometry();
    const QPoint item1(g.items.left + g.itemWidth / 2, g.items.top + g.Pitch() + g.picture.Height() / 2);
    const QImage before = testsupport::Grab(picker);
    EXPECT_NE(testsupport::PixelAt(before, item1.x(), item1.y()), RGB(242, 242, 242))
        << "item 1 shows its preview";
    EXPECT_EQ(testsupport::PixelAt(before, item1.x(), g.items.top + 2 * g.Pitch() + 10), RGB(242, 242, 242))
        << "below the items";

    testsupport::SendMouse(picker, QEvent::MouseButtonPress, Qt::LeftButton, item1, Qt::LeftButton);
    testsupport::SendMouse(picker, QEvent::MouseButtonRelease, Qt::LeftButton, item1);
    testsupport::SendMouse(picker, QEvent::MouseButtonDblClick, Qt::LeftButton, item1, Qt::LeftButton);
    testsupport::SendMouse(picker, QEvent::MouseButtonRelease, Qt::LeftButton, item1);
    CDlgVideo& video = Video();
    ASSERT_TRUE(ProcessUntil([&] { return video.IsOpen() && video.GetCurFileIndex() == 1; }, 60000));
    EXPECT_EQ(picker.GetCurSel(), 1);
    ASSERT_TRUE(testsupport::ProcessPosted());
    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    EXPECT_TRUE(testsupport::Grab(panel).save(ZV_BINARY_DIR "/screenshots/video-panel-picker.png"));

    // The view playing another group (the end of one, a preview's double
    // click) moves the picker's selection along.
    video.PlayFileAt(0);
    EXPECT_EQ(picker.GetCurSel(), 0);
}

// A filter that lets no group through leaves nothing of the groups shown
// before: no cell keeps a group (nor the alarm red of one), the picker is
// empty and a double click on a cell plays nothing.
TEST_F(MainWindow, AFilterThatFindsNothingEmptiesThePagesAndThePicker)
{
    CQuendralDlg& main = Open();
    ASSERT_TRUE(Search(Demo().Path()));
    CDlgPreview& preview = main.GetPanelFile()->GetPreview();
    CWndPicker& picker = main.GetPanelVideo()->GetPickerWnd().GetPicker();
    ASSERT_TRUE(ProcessUntil([&] { return preview.GetCell(1).GetGroupIndex() == 1 && picker.IsLoaded(); }, 60000));
    ASSERT_TRUE(preview.GetCell(1).IsAlarm()) << "the demo day's second group is an alarm recording";

    auto* all = qobject_cast<QAbstractButton*>(
        mfcx::GetDlgItem(&main.GetPanelFile()->GetFilter(), CDlgFileType::kTypeFirstId));
    ASSERT_NE(all, nullptr);
    all->click();
    mfcx::PostMsg(main.GetPanelFile()->GetSafeHwnd(), WM_FILTER_COMMAND, CDlgPanelFile::kQueryCommand, 0);
    ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() == 0; }, 10000));
    ASSERT_TRUE(testsupport::ProcessPosted());
    for (int i = 0; i < CDlgPreview::kCellsPerPage; ++i) {
        EXPECT_EQ(preview.GetCell(i).GetGroupIndex(), -1) << i;
        EXPECT_FALSE(preview.GetCell(i).IsAlarm()) << i;
    }
    EXPECT_EQ(preview.GetPageCount(), 0);
    EXPECT_EQ(picker.GetItemCount(), 0);
    EXPECT_FALSE(main.GetPanelVideo()->GetPickerWnd().IsSliderShown());

    testsupport::SendMouse(preview.GetCell(1), QEvent::MouseButtonDblClick, Qt::LeftButton, {20, 20}, Qt::LeftButton);
    ASSERT_TRUE(testsupport::ProcessPosted()); // past the play request the double click would post
    EXPECT_FALSE(Video().IsOpen());
    EXPECT_EQ(main.GetTopBar()->GetSelectedTab(), 0) << "no video tab opened for nothing";
}

// When the shown groups go (a day that cannot be read, a hand-over to a
// folder with nothing readable, hours that hold nothing), everything about
// them goes: the control bar's times, the speed line, the map's vehicle,
// and the recording strip's day, needle time and lanes.
TEST_F(MainWindow, WhenTheShownGroupsGoEverythingAboutThemGoes)
{
    apptest::DemoFolder demo;
    demo.recordings = daxfixture::WriteDemoFolder(
        demo.folder.Path(),
        {.days = 2, .recordingsPerDay = 1, .seconds = 4, .channels = 16, .width = 96, .height = 64});
    testsupport::TempDir empty;
    CQuendralDlg& main = Open();
    CDlgCtrlBar& bar = Video().GetCtrlBar();
    const CWndSpeedCurve& speed = main.GetPanelVideo()->GetCurvePanel().GetSpeedCurve();
    const CWndChannelRecord& strip = main.GetPanelFile()->GetChannelRecord();
    const std::filesystem::path secondDay = demo.folder.Path() / "2024-03-02";
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a day that cannot be read",
         [&] {
             std::filesystem::rename(secondDay, demo.folder.Path() / "gone");
             main.GetPanelFile()->SetDate({2024, 3, 2});
             mfcx::PostMsg(main.GetSafeHwnd(), WM_CALENDAR_SELECT, 1026, 0);
         }},
        {"a hand-over of a folder with nothing readable",
         [&] {
             CSetting::WriteHandOverIni(2, empty.Folder());
             mfcx::PostMsg(main.GetSafeHwnd(), WM_HANDOVER, 1, 0);
         }},
        {"hours that hold nothing",
         [&] {
             qobject_cast<QAbstractButton*>(
                 mfcx::GetDlgItem(&main.GetPanelFile()->GetFilter(), CDlgFileType::kSlotBaseId + 6))
                 ->click(); // 10-12, the demo's groups start at 9
             mfcx::PostMsg(main.GetPanelFile()->GetSafeHwnd(), WM_FILTER_COMMAND, CDlgPanelFile::kQueryCommand, 0);
         }},
    };
    for (const auto& [name, action] : cases) {
        SCOPED_TRACE(name);
        if (std::filesystem::exists(demo.folder.Path() / "gone"))
            std::filesystem::rename(demo.folder.Path() / "gone", secondDay);
        ASSERT_TRUE(SearchAndPlay(demo.Path(), 0));
        ASSERT_TRUE(ProcessUntil([&] { return !speed.GetSeries().IsEmpty() && strip.GetRowCount() == 16; }, 20000));
        ASSERT_TRUE(bar.GetRangeText().startsWith("2024-03-01"));
        m_boxes.clear();
        action();
        ASSERT_TRUE(ProcessUntil(
            [&] {
                return !main.GetSession().IsSearching() && main.GetGroupList().Count() == 0 &&
                       !main.IsLoadingVisible();
            },
            20000));
        ASSERT_TRUE(testsupport::ProcessPosted());
        EXPECT_FALSE(Video().IsOpen());
        EXPECT_EQ(bar.GetPlayTimeText().toStdString(), "00:00/00:00");
        EXPECT_TRUE(bar.GetRangeText().isEmpty()) << bar.GetRangeText().toStdString();
        EXPECT_TRUE(bar.GetClockText().isEmpty()) << bar.GetClockText().toStdString();
        EXPECT_TRUE(speed.GetSeries().IsEmpty());
        EXPECT_FALSE(speed.GetCursorText().startsWith("2024-03-01")) << speed.GetCursorText().toStdString();
        EXPECT_EQ(speed.GetTimeScale().GetCursor(), 0) << "the cursor leaves the group's time";
        EXPECT_TRUE(strip.GetSummary().IsEmpty());
        EXPECT_EQ(strip.GetDay().wYear, 0);
        EXPECT_TRUE(strip.GetCursorText().isEmpty()) << strip.GetCursorText().toStdString();
        EXPECT_EQ(strip.GetTimeScale().GetCursor(), 0) << "the needle leaves the groups' time";
        EXPECT_EQ(strip.GetRowCount(), CWndChannelRecord::kVisibleRows) << "the lanes of the groups gone";
        EXPECT_FALSE(strip.IsRowSliderShown());
    }
    main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kFileTab, 0);
    SaveScreenshots("session-nothing-shown-files");
    main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kVideoTab, 0);
    SaveScreenshots("session-nothing-shown-video");
}

TEST_F(MainWindow, AFolderOrFileOfTheCommandLineIsSearchedAndPlayed)
{
    struct Case
    {
        std::string argument;
        std::string played; // the first channel's file of the group that plays; none for a folder
        RecDate day;
        std::string lastFolder;
    };
    const std::string file = Demo().recordings[3].path.string();
    for (const Case& c : {Case{Demo().Path(), "", {2024, 3, 1}, ""},
                          Case{file, file, {2024, 3, 2}, FolderOfPath(file)}}) {
        LoadSettings({"/opt/zorvane/ZorvanePlayer", c.argument});
        CQuendralDlg& main = Open();
        ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() > 0 && !main.IsLoadingVisible(); }, 60000))
            << c.argument;
        EXPECT_EQ(main.GetPanelFile()->GetDate(), c.day);
        EXPECT_EQ(CSetting::GetInstance()->GetLastFolder(), c.lastFolder);
        if (c.played.empty()) {
            EXPECT_FALSE(Video().IsOpen()) << "a folder's groups wait for the user's choice";
            EXPECT_TRUE(main.GetPanelFile()->IsWindowVisible());
        } else {
            ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen() && main.GetPanelVideo()->IsWindowVisible(); }));
            const _tagRecGroupItem* playing = Video().GetCurrentGroup();
            ASSERT_NE(playing, nullptr);
            EXPECT_EQ(std::string(playing->path[0]), c.played);
        }
        m_main->DestroyWindow();
        m_main.reset();
    }
}

// A restart (after a setting that needs one) opens the folder again and
// plays the group that played.
TEST_F(MainWindow, ARestartReopensTheFolderAndTheGroupPlaying)
{
    CQuendralDlg& main = Open();
    EXPECT_TRUE(main.GetReopenArguments().empty());
    ASSERT_TRUE(Search(Demo().Path()));
    EXPECT_EQ(main.GetReopenArguments(), std::vector<std::string>{Demo().Path()});
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 1));
    const std::string played = main.GetGroupList().At(1)->path[0];
    const std::vector<std::string> arguments = main.GetReopenArguments();
    ASSERT_EQ(arguments, (std::vector<std::string>{Demo().Path(), played}));
    m_main->DestroyWindow();
    m_main.reset();

    LoadSettings({"/opt/zorvane/ZorvanePlayer", arguments[0], arguments[1]});
    CQuendralDlg& again = Open();
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 60000));
    ASSERT_NE(Video().GetCurrentGroup(), nullptr);
    EXPECT_EQ(std::string(Video().GetCurrentGroup()->path[0]), played);
    EXPECT_EQ(again.GetReopenArguments(), arguments);
}

// Evidence kept in a folder deeper than the recordings' records hold (paths
// of 260 bytes) opens as any other: dropped or chosen, one file of it, and
// on the command line of a restart; the windows name it by its own path.
TEST_F(MainWindow, ADeepFolderOpensAndPlaysAndIsNamedByItsOwnPath)
{
    testsupport::TempDir top;
    const std::string deep = DeepCopy(top, Demo());
    ASSERT_GT(deep.size(), 300u);

    CQuendralDlg& main = Open();
    Drop({deep});
    ASSERT_TRUE(
        ProcessUntil([&] { return main.GetGroupList().Count() > 0 && !main.IsLoadingVisible(); }, 60000));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().toStdString();
    EXPECT_EQ(CSetting::GetInstance()->GetLastFolder(), deep);
    mfcx::PostMsg(main.GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 0);
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 60000));
    const std::string played = Video().GetCurrentGroup()->path[0];
    const std::vector<std::string> arguments = main.GetReopenArguments();
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], deep);
    EXPECT_EQ(arguments[1].rfind(deep + "2024-03-01/", 0), 0u) << arguments[1];
    // What is told of a file names it by its own path.
    const ReadProblem problem{ReadProblemKind::Unreadable, played, 0, 0, EACCES, {}};
    EXPECT_TRUE(ReadProblemLine(problem).startsWith(QString::fromStdString(arguments[1]))) << played;

    // One file of the folder, by itself.
    main.OpenSingleFile(arguments[1]);
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen() && !main.IsLoadingVisible(); }, 60000));
    EXPECT_EQ(CFolderAlias::Real(Video().GetCurrentGroup()->path[0]), arguments[1]);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().toStdString();

    // A restart opens it again from its command line.
    m_main->DestroyWindow();
    m_main.reset();
    LoadSettings({"/opt/zorvane/ZorvanePlayer", arguments[0], arguments[1]});
    CQuendralDlg& again = Open();
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 60000));
    EXPECT_EQ(again.GetReopenArguments(), arguments);
    EXPECT_EQ(CSetting::GetInstance()->GetLastFolder(), deep + "2024-03-01/") << "the single file's, kept";
}

// A deep folder is read as the folder that is at its path when it is
// opened: one put in place of the folder shown lists its own recordings,
// not those of the folder before, which is let go (no descriptor of the
// program holds it, so that its disk can be unmounted).
TEST_F(MainWindow, ADeepFolderReplacedAtItsPathListsTheNewFolder)
{
    testsupport::TempDir top;
    const std::string deep = DeepCopy(top, Demo());

    CQuendralDlg& main = Open();
    Drop({deep});
    ASSERT_TRUE(
        ProcessUntil([&] { return main.GetGroupList().Count() > 0 && !main.IsLoadingVisible(); }, 60000));
    ASSERT_EQ(main.GetGroupList().At(0)->count, 4) << "the demo's four channels";
    struct stat before
    {
    };
    ASSERT_EQ(stat(deep.c_str(), &before), 0);

    std::filesystem::rename(deep, deep.substr(0, deep.size() - 1) + ".old");
    EXPECT_EQ(DeepCopy(top, ManyGroups()), deep);
    Drop({deep});
    ASSERT_TRUE(ProcessUntil(
        [&] {
            return main.GetGroupList().Count() > 0 && !main.IsLoadingVisible() &&
                   main.GetGroupList().At(0)->count == 1;
        },
        60000));
    for (int i = 0; i < main.GetGroupList().Count(); ++i) {
        const _tagRecGroupItem* group = main.GetGroupList().At(i);
        EXPECT_EQ(group->count, 1) << i;
        const std::string file = CFolderAlias::Real(group->path[0]);
        EXPECT_EQ(file.rfind(deep, 0), 0u) << file;
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    }
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().toStdString();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat open
        {
        };
        if (stat(entry.path().c_str(), &open) == 0) {
            EXPECT_FALSE(open.st_dev == before.st_dev && open.st_ino == before.st_ino) << entry.path();
        }
    }
}

// A search that shows nothing replaces the session all the same: nothing of
// the folder before stays on the pages, in the picker, the day chooser, the
// control bar or the curves, and the filter is usable again.
TEST_F(MainWindow, ASearchThatShowsNothingLeavesNothingOfTheFolderBefore)
{
    CQuendralDlg& main = Open();
    CDlgPreview& preview = main.GetPanelFile()->GetPreview();
    CWndPicker& picker = main.GetPanelVideo()->GetPickerWnd().GetPicker();
    CDlgCtrlBar& bar = Video().GetCtrlBar();
    CDlgCurve& curves = main.GetPanelVideo()->GetCurvePanel();
    testsupport::TempDir empty;
    struct Case
    {
        std::string path;
        LangId text;
    };
    // A folder that holds only an image of a recorder disk points at it.
    testsupport::TempDir imageOnly;
    const std::string image = imageOnly.Folder() + "recorder.img";
    testsupport::WriteFile(image, std::string(4096, '\0'));
    for (const Case& c : {Case{empty.Folder() + "gone/", LangId::FolderUnreadable},
                          Case{empty.Folder(), LangId::NoRecordingsInFolder},
                          Case{imageOnly.Folder(), LangId::NoRecordingsInFolder}}) {
        // A group of the demo folder plays, its speeds on the curve; the
        // clip and GPS export dialogs are open with it.
        ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0)) << c.path;
        ASSERT_TRUE(ProcessUntil([&] { return !curves.GetSpeedCurve().GetSeries().IsEmpty(); }, 20000));
        ASSERT_TRUE(bar.GetRangeText().startsWith("2024-03-01"));
        Video().SendMsg(WM_PLAY_CONTROL, 1118, 0);
        Video().SendMsg(WM_PLAY_CONTROL, 1126, 0);
        ASSERT_TRUE(Video().GetConvertDialog()->isVisible());
        ASSERT_TRUE(Video().GetGpsExportDialog()->isVisible());

        m_boxes.clear();
        main.StartSearch(c.path, true);
        ASSERT_TRUE(ProcessUntil([&] { return !m_boxes.empty() && !main.IsLoadingVisible(); }, 10000))
            << c.path;
        ASSERT_TRUE(testsupport::ProcessPosted());
        // A folder that cannot be read comes with the reason.
        EXPECT_TRUE(m_boxes[0].startsWith(Text(c.text) + "\n" + QString::fromStdString(c.path)))
            << m_boxes[0].toStdString();
        EXPECT_EQ(m_boxes[0].contains(Text(LangId::FolderHoldsDiskImage) + "\n" + QString::fromStdString(image)),
                  c.path == imageOnly.Folder())
            << m_boxes[0].toStdString();
        EXPECT_EQ(main.GetGroupList().Count(), 0) << c.path;
        EXPECT_STREQ(main.GetPluginName(), "");
        EXPECT_TRUE(main.GetReopenArguments().empty());
        EXPECT_EQ(main.GetTopBar()->GetSelectedTab(), 0) << "the file panel shows what the search found";
        for (int i = 0; i < CDlgPreview::kCellsPerPage; ++i)
            EXPECT_EQ(preview.GetCell(i).GetGroupIndex(), -1) << i;
        EXPECT_EQ(preview.GetPageCount(), 0);
        const QImage chosen = testsupport::Grab(preview.GetCell(preview.GetSelectedCell()));
        EXPECT_NE(testsupport::PixelAt(chosen, chosen.width() / 2, 0), RGB(0, 0, 255)) << "no cell marked";
        EXPECT_EQ(picker.GetItemCount(), 0);
        EXPECT_TRUE(main.GetPanelFile()->GetCalendar().Layout().years.empty()) << "no day marked";
        EXPECT_FALSE(Video().IsOpen());
        // The tools let go of the recording no longer listed, and without
        // one on screen they say so.
        for (CDlgToolBase* tool : std::initializer_list<CDlgToolBase*>{Video().GetConvertDialog(), Video().GetGpsExportDialog()})
            EXPECT_FALSE(tool->isVisible());
        EXPECT_EQ(Video().GetConvertDialog()->GetSource().count, 0);
        EXPECT_EQ(Video().GetGpsExportDialog()->GetSource().count, 0);
        m_boxes.clear();
        Video().SendMsg(WM_PLAY_CONTROL, 1118, 0);
        Video().SendMsg(WM_PLAY_CONTROL, 1126, 0);
        EXPECT_EQ(m_boxes, (std::vector<QString>{Text(LangId::NothingOnScreen), Text(LangId::NothingOnScreen)}));
        EXPECT_FALSE(Video().GetConvertDialog()->isVisible());
        EXPECT_EQ(bar.GetPlayTimeText(), "00:00/00:00");
        EXPECT_TRUE(bar.GetRangeText().isEmpty()) << bar.GetRangeText().toStdString();
        EXPECT_TRUE(bar.GetClockText().isEmpty()) << bar.GetClockText().toStdString();
        EXPECT_EQ(bar.GetTimeInput()->time(), QTime(0, 0)) << "the go-to field keeps no time of the group gone";
        EXPECT_TRUE(curves.GetSpeedCurve().GetSeries().IsEmpty());
        EXPECT_TRUE(curves.GetSensorCurve().GetBuckets().empty());
        for (const CWndCurveBase* curve : std::initializer_list<const CWndCurveBase*>{
                 &curves.GetSpeedCurve(), &curves.GetIOCurve(), &curves.GetSensorCurve()}) {
            EXPECT_FALSE(curve->GetCursorText().startsWith("2024-03-01"))
                << curve->GetCursorText().toStdString();
            EXPECT_EQ(curve->GetTimeScale().GetEnd() - curve->GetTimeScale().GetBegin(), 86400);
        }
        // The filter is usable again, its boxes and buttons too.
        CDlgFileType& filter = main.GetPanelFile()->GetFilter();
        for (UINT id : {CDlgFileType::kTypeFirstId, CDlgFileType::kTypeFirstId + 2, CDlgFileType::kQueryId,
                        CDlgFileType::kAllDayId, CDlgFileType::kFolderId})
            EXPECT_TRUE(mfcx::GetDlgItem(&filter, id)->isEnabled()) << c.path << " " << id;
    }
}

// The hours chosen for the groups before do not stand lit over groups shown
// afresh: a new search (here of a folder whose group starts at 9, after
// "0-2" found nothing) shows every hour, and its buttons say so.
TEST_F(MainWindow, ANewSearchShowsEveryHourAndItsButtonsSaySo)
{
    CQuendralDlg& main = Open();
    CDlgFileType& filter = main.GetPanelFile()->GetFilter();
    const auto button = [&](UINT id) { return dynamic_cast<CButtonSTEX*>(mfcx::GetDlgItem(&filter, id)); };
    ASSERT_TRUE(Search(Demo().Path()));
    qobject_cast<QAbstractButton*>(mfcx::GetDlgItem(&filter, CDlgFileType::kSlotBaseId + 1))->click(); // 0-2
    mfcx::PostMsg(main.GetPanelFile()->GetSafeHwnd(), WM_FILTER_COMMAND, CDlgPanelFile::kQueryCommand, 0);
    ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() == 0 && !main.IsLoadingVisible(); }, 20000));
    ASSERT_TRUE(button(CDlgFileType::kSlotBaseId + 1)->IsSelected());
    ASSERT_TRUE(Search(Demo().Path()));
    EXPECT_GT(main.GetGroupList().Count(), 0);
    EXPECT_EQ(filter.GetHourMask(), -1);
    // As at the start: no hour chosen.
    for (UINT id = CDlgFileType::kSlotBaseId + 1; id <= CDlgFileType::kSlotBaseId + 12; ++id)
        EXPECT_FALSE(button(id)->IsSelected()) << id;
    EXPECT_FALSE(button(CDlgFileType::kAllDayId)->IsSelected());
}

// A folder handed over by a later start while a group plays: the file panel
// shows the new folder's groups, and neither the time of the group that
// played nor its panes stay.
TEST_F(MainWindow, AFolderHandedOverWhilePlayingShowsTheNewFolder)
{
    CQuendralDlg& main = Open();
    ASSERT_TRUE(SearchAndPlay(Demo().Path(), 0));
    ASSERT_TRUE(ProcessUntil([&] { return Video().GetPlayer().GetPlayTime() >= 1000; }, 20000));

    CSetting::WriteHandOverIni(2, ManyGroups().Path());
    mfcx::PostMsg(main.GetSafeHwnd(), WM_HANDOVER, 1, 0);
    ASSERT_TRUE(
        ProcessUntil([&] { return main.GetGroupList().Count() == 20 && !main.IsLoadingVisible(); }, 60000));
    EXPECT_EQ(std::string(main.GetGroupList().At(0)->path[0]), ManyGroups().recordings[0].path.string());
    EXPECT_EQ(main.GetTopBar()->GetSelectedTab(), 0);
    EXPECT_TRUE(main.GetPanelFile()->IsWindowVisible());
    EXPECT_FALSE(main.GetPanelVideo()->IsWindowVisible());
    EXPECT_EQ(main.GetPanelFile()->GetPreview().GetCell(0).GetGroupIndex(), 0);
    EXPECT_FALSE(Video().IsOpen());
    EXPECT_EQ(Video().GetCtrlBar().GetPlayTimeText(), "00:00/00:00");
    EXPECT_TRUE(Video().GetCtrlBar().GetRangeText().isEmpty());
    EXPECT_TRUE(main.GetPanelVideo()->GetCurvePanel().GetSpeedCurve().GetSeries().IsEmpty());
    EXPECT_EQ(main.GetPanelFile()->GetDate(), (RecDate{2024, 3, 1}));

    // Its groups play as any folder's.
    mfcx::PostMsg(main.GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 3);
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen() && Video().GetCurFileIndex() == 3; }, 60000));
    EXPECT_TRUE(Video().GetCtrlBar().GetRangeText().startsWith("2024-03-01"));
}

// Clip and convert starts from the recording on screen, and what was
// queued of a folder goes with it: after a hand-over of another folder the
// clip dialog shown for the old recording and the batch's own clip dialog
// hold nothing of it, the batch list has no job of it and the control bar no
// mark; the clip dialog then clips the new folder's recording, read by the
// new folder's plug-in.
TEST_F(MainWindow, TheClipDialogAfterASecondSearchClipsWhatIsOnScreen)
{
    static const apptest::DemoFolder* first = apptest::WriteDemo(
        {.days = 1, .recordingsPerDay = 1, .seconds = 4, .channels = 2, .width = 96, .height = 64});
    static testsupport::TempDir second;
    static const std::vector<qorfixture::QorDemoFile> grec =
        qorfixture::WriteQorDemo(second.Path(), {.channels = 2, .seconds = 4, .width = 96, .height = 64});
    CQuendralDlg& main = Open();
    ASSERT_TRUE(SearchAndPlay(first->Path(), 0));
    Video().SendMsg(WM_PLAY_CONTROL, 1115, 0); // paused, for the marks
    const auto markAt = [&](int ms) {
        ASSERT_TRUE(Video().GetPlayer().SetPlayTime(ms));
        Video().SendMsg(WM_PLAY_CONTROL, 1194, 0);
    };
    markAt(1000);
    markAt(3000);
    CDlgConvertBatch* batch = Video().GetBatchDialog();
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->GetJobCount(), 1);
    EXPECT_EQ(Video().GetCtrlBar().GetClipMarkCount(), 1);
    batch->OpenJob(0); // its own clip dialog shows the job
    CDlgConvert* convert = Video().GetConvertDialog();
    ASSERT_NE(convert, nullptr);
    convert->show(); // the clip dialog, as the user left it open
    convert->SetSource(*Video().GroupOnScreen(), {}, "libmerrow_dax.so");
    ASSERT_EQ(std::string(convert->GetSource().path[0]), first->recordings[0].path.string());

    CSetting::WriteHandOverIni(2, second.Folder() + "2024-03-05/");
    mfcx::PostMsg(main.GetSafeHwnd(), WM_HANDOVER, 1, 0);
    ASSERT_TRUE(ProcessUntil(
        [&] {
            return main.GetGroupList().Count() == 1 &&
                   main.GetGroupList().At(0)->path[0] == grec.front().path.string() &&
                   !main.IsLoadingVisible();
        },
        60000));
    EXPECT_FALSE(convert->isVisible());
    EXPECT_EQ(convert->GetSource().count, 0) << convert->GetSource().path[0];
    EXPECT_EQ(qobject_cast<QTreeWidget*>(mfcx::GetDlgItem(convert, CDlgConvert::kFileListId))->topLevelItemCount(), 0);
    EXPECT_EQ(batch->GetJobCount(), 0) << "the old folder's job";
    EXPECT_EQ(batch->GetConvertDialog()->GetSource().count, 0) << batch->GetConvertDialog()->GetSource().path[0];
    EXPECT_EQ(Video().GetCtrlBar().GetClipMarkCount(), 0);

    Video().SendMsg(WM_PLAY_CONTROL, 1118, 0);
    EXPECT_FALSE(convert->isVisible()) << "nothing on screen to clip";
    mfcx::PostMsg(main.GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 0);
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 60000));
    Video().SendMsg(WM_PLAY_CONTROL, 1118, 0);
    ASSERT_TRUE(convert->isVisible());
    EXPECT_EQ(std::string(convert->GetSource().path[0]), grec.front().path.string());
    // It converts the recording with the plug-in that reads it.
    m_boxes.clear();
    convert->OnStartStop();
    ASSERT_TRUE(ProcessUntil([&] { return !convert->IsConverting() && !m_boxes.empty(); }, 120000));
    EXPECT_EQ(convert->GetRunResult(), CDlgConvert::RunResult::Done) << m_boxes.front().toStdString();
}

TEST_F(MainWindow, ADropOpensTheFirstPathAndSaysWhatItCannotOpen)
{
    CQuendralDlg& main = Open();
    testsupport::TempDir other;
    const std::string text = other.Folder() + "notes.txt";
    testsupport::WriteFile(text, "nothing to play");
    Drop({text, Demo().recordings[0].path.string()});
    ASSERT_EQ(m_boxes.size(), 1u) << "only the first path counts";
    EXPECT_EQ(m_boxes[0], Text(LangId::CannotOpenRecording) + "\n" + QString::fromStdString(text));
    EXPECT_EQ(main.GetSearchId(), 0u);

    Drop({Demo().Path() + "2024-03-02"});
    EXPECT_EQ(CSetting::GetInstance()->GetLastFolder(), Demo().Path() + "2024-03-02/");
    ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() == 2; }, 60000));
    EXPECT_EQ(main.GetGroupList().At(0)->start.wDay, 2);
}

TEST_F(MainWindow, LaterStartsHandOverOneAfterAnother)
{
    CQuendralDlg& main = Open();
    testsupport::TempDir other;
    const std::string first = other.Folder() + "first.txt";
    const std::string second = other.Folder() + "second.txt";
    testsupport::WriteFile(first, "x");
    testsupport::WriteFile(second, "x");
    // While the first hand-over's message is open two more later starts
    // hand over: one waits for the first to end, the next is dropped.
    SetMessageBoxHandler([&](const QString& text, UINT) {
        m_boxes.push_back(text);
        if (m_boxes.size() == 1) {
            CSetting::WriteHandOverIni(1, second);
            main.SendMsg(WM_HANDOVER, 1, 0);
            main.SendMsg(WM_HANDOVER, 1, 0);
        }
        return mfcx::kIdOk;
    });
    CSetting::WriteHandOverIni(1, first);
    main.SendMsg(WM_HANDOVER, 1, 0);
    ProcessUntil([&] { return m_boxes.size() >= 2; });
    ASSERT_TRUE(testsupport::ProcessPosted()); // past any third hand-over
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_TRUE(m_boxes[0].endsWith(QString::fromStdString(first)));
    EXPECT_TRUE(m_boxes[1].endsWith(QString::fromStdString(second)));

    // A folder handed over is searched.
    CSetting::WriteHandOverIni(2, Demo().Path());
    mfcx::PostMsg(main.GetSafeHwnd(), WM_HANDOVER, 1, 0);
    ASSERT_TRUE(ProcessUntil([&] { return main.GetGroupList().Count() > 0; }, 60000));
}

TEST_F(MainWindow, ALegacyFolderGoesToTheLegacyPlayer)
{
    CQuendralDlg& main = Open();
    // A search whose findings name the legacy family.
    main.GetFolderSearch().SetRunner([](SearchFindings& findings, const std::function<bool()>&,
                                        const CFolderSearch::SoFar&) {
        findings.outcome = SearchFindings::Outcome::Legacy;
    });
    m_legacyStarts = false;
    main.StartSearch("/media/old-card/", true);
    ASSERT_TRUE(ProcessUntil([&] { return !m_boxes.empty(); }, 10000));
    ASSERT_EQ(m_boxes.size(), 1u) << "the user hears that the legacy player cannot start";
    EXPECT_EQ(m_boxes[0], Text(LangId::LegacyPlayerMissing) + "\n/media/old-card/");
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.IsLoadingVisible());

    m_boxes.clear();
    m_legacyStarts = true;
    main.StartSearch("/media/old-card/", true);
    ASSERT_TRUE(ProcessUntil([&] { return !main.isVisible(); }, 10000));
    EXPECT_EQ(m_legacyFolders, (std::vector<std::string>{"/media/old-card/", "/media/old-card/"}));
    EXPECT_TRUE(m_boxes.empty()) << "the program ends without asking";
    EXPECT_EQ(CSetting::GetInstance()->m_handOffRequested, 1);
}

TEST_F(MainWindow, ClosingAsksFirst)
{
    CQuendralDlg& main = Open();
    m_answer = mfcx::kIdCancel;
    main.SendCommand(mfcx::kIdCancel);
    ASSERT_EQ(m_boxes, std::vector<QString>{Text(LangId::CloseQuestion)});
    EXPECT_TRUE(main.isVisible());
    m_answer = mfcx::kIdOk;
    main.SendCommand(mfcx::kIdCancel);
    EXPECT_FALSE(main.isVisible());

    main.show();
    m_boxes.clear();
    CSetting::GetInstance()->m_restartRequested = 1;
    main.SendCommand(mfcx::kIdCancel);
    EXPECT_TRUE(m_boxes.empty()) << "a restart closes at once";
    EXPECT_FALSE(main.isVisible());
}

TEST_F(MainWindow, KeysOfThePlayerWindow)
{
    m_main = std::make_unique<CQuendralDlg>();
    CQuendralDlg& main = *m_main;
    CAppKeys keys(main);
    QTimer::singleShot(0, [&] {
        auto press = [&](QWidget& target, int key) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&target, &down);
            ASSERT_TRUE(testsupport::ProcessPosted());
        };
        press(main, Qt::Key_Return);
        EXPECT_TRUE(main.isVisible()) << "Enter never closes the main window";
        press(main, Qt::Key_F11);
        EXPECT_TRUE(main.IsFullScreen());
        EXPECT_FALSE(main.GetTopBar()->IsWindowVisible()) << "no title bar in full screen";
        press(main, Qt::Key_Escape);
        EXPECT_FALSE(main.IsFullScreen()) << "Esc leaves full screen";
        EXPECT_TRUE(main.isVisible());
        EXPECT_TRUE(m_boxes.empty());
        press(main, Qt::Key_Escape);
        EXPECT_EQ(m_boxes.size(), 1u) << "Esc then asks to close";
    });
    main.DoModal();
    m_main.reset();
}

TEST_F(MainWindow, CommandsRunTheirDialogs)
{
    CQuendralDlg& main = Open();
    main.ShowPanel(1);
    ASSERT_TRUE(testsupport::ProcessPosted());
    CDlgVideo& video = Video();
    CDlgCurve& curves = main.GetPanelVideo()->GetCurvePanel();
    const bool curvesShown = !curves.isHidden();
    CUserMgr::GetInstance()->SetCurrentUser(CUserMgr::kAdminName);

    // Whatever modal dialog runs is looked at and answered; one that stays
    // open is closed after a bound, so a fault fails instead of hanging.
    struct Case
    {
        const char* how;
        std::function<void()> send;
        std::function<void(QWidget& dialog)> answer;
    };
    const QDate today = QDate::currentDate();
    auto searchDialog = [&](QWidget& dialog) {
        auto* search = dynamic_cast<CDlgSearchFile*>(&dialog);
        ASSERT_NE(search, nullptr);
        auto* start = dynamic_cast<QDateTimeEdit*>(mfcx::GetDlgItem(search, CDlgSearchFile::kStartId));
        auto* end = dynamic_cast<QDateTimeEdit*>(mfcx::GetDlgItem(search, CDlgSearchFile::kEndId));
        auto* rows = dynamic_cast<QTreeWidget*>(mfcx::GetDlgItem(search, CDlgSearchFile::kRowsId));
        ASSERT_TRUE(start != nullptr && end != nullptr && rows != nullptr);
        EXPECT_EQ(start->dateTime(), QDateTime(today, QTime(0, 0, 0))) << "today's range";
        EXPECT_EQ(end->dateTime(), QDateTime(today, QTime(23, 59, 59)));
        ASSERT_EQ(rows->topLevelItemCount(), CQuendralDlg::kCheckItems + 1) << "the 12 items and the all row";
        for (int i = 0; i < CQuendralDlg::kCheckItems; ++i)
            EXPECT_EQ(rows->topLevelItem(i)->checkState(0) == Qt::Checked, main.GetCheckStates()[i] == 1) << i;
        search->SendCommand(mfcx::kIdCancel);
    };
    const std::vector<Case> cases = {
        {"the main window's find-file command", [&] { main.SendCommand(CQuendralDlg::kSearchCommand); },
         searchDialog},
        {"the file list's find-file button",
         [&] { main.GetPanelFile()->GetFileList().SendCommand(CDlgFileList::kFindFileId); }, searchDialog},
        {"the pane menu's settings item",
         [&] { video.GetVideoWnd(3)->SendCommand(CWndVideo::kParamSetting); },
         [&](QWidget& dialog) {
             auto* settings = dynamic_cast<CConfigDlg*>(&dialog);
             ASSERT_NE(settings, nullptr);
             auto* hideCurves = dynamic_cast<QCheckBox*>(mfcx::GetDlgItem(settings, CConfigDlg::kHideCurveId));
             ASSERT_NE(hideCurves, nullptr);
             hideCurves->setChecked(curvesShown);
             settings->SendCommand(mfcx::kIdOk);
         }},
        {"the title bar's user management",
         [&] { main.GetTopBar()->SendCommand(CDlgTop::kUsersCommand); },
         [&](QWidget& dialog) {
             auto* users = dynamic_cast<CDlgUserMgr*>(&dialog);
             ASSERT_NE(users, nullptr);
             users->SendCommand(mfcx::kIdCancel);
         }},
    };
    for (const Case& c : cases) {
        int answered = 0;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || dialog == &main || answered > 0) return;
            ++answered;
            c.answer(*dialog);
        });
        poll.start();
        QTimer::singleShot(10000, [] {
            if (QWidget* stuck = QApplication::activeModalWidget()) stuck->close();
        });
        c.send();
        EXPECT_TRUE(ProcessUntil([&] { return answered > 0 && QApplication::activeModalWidget() == nullptr; }, 15000))
            << c.how;
        EXPECT_EQ(answered, 1) << c.how;
    }
    EXPECT_EQ(curves.isHidden(), curvesShown) << "the settings' OK reached the main window";

    // Without a logged-in administrator the command opens nothing.
    CUserMgr::GetInstance()->SetCurrentUser("");
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "a dialog opened";
            dialog->close();
        }
    });
    main.GetTopBar()->SendCommand(CDlgTop::kUsersCommand);
    ASSERT_TRUE(testsupport::ProcessPosted());
    CUserMgr::ReleaseInstance();
}

TEST_F(MainWindow, TheFirstDatedEventChoosesTheDay)
{
    CQuendralDlg& main = Open();
    CWndCurveTemplate& curves = main.GetPanelVideo()->GetCurvePanel().GetCurveTemplate();
    auto at = [](WORD day, WORD hour, int type) {
        _tagRecEvent event{};
        event.time = SYSTEMTIME{2024, 3, 0, day, hour, 0, 0, 0};
        event.type = type;
        return event;
    };
    struct Case
    {
        const char* what;
        std::vector<_tagRecEvent> events;
        RecDate day;
    };
    const Case cases[] = {
        {"no event tells its day", {_tagRecEvent{{}, 0, 1001, {}}, _tagRecEvent{{}, 0, 1017, {}}}, {2024, 3, 1}},
        {"the first dated event", {at(2, 11, 1002), _tagRecEvent{{}, 0, 1001, {}}, at(2, 10, 1017)}, {2024, 3, 2}},
    };
    for (const Case& c : cases) {
        // The demo folder's findings with the events as a format that tells
        // their moments would give them.
        main.GetFolderSearch().SetRunner([&c](SearchFindings& findings, const std::function<bool()>& stale,
                                              const CFolderSearch::SoFar&) {
            CFolderSearch::Run(findings, stale);
            findings.events = c.events;
            SortEvents(findings.events);
        });
        main.StartSearch(Demo().Path(), true);
        const auto handled = [&] {
            return curves.GetEventList().size() == c.events.size() && !main.GetSession().IsSearching() &&
                   !main.IsLoadingVisible();
        };
        ASSERT_TRUE(ProcessUntil(handled, 20000)) << c.what;
        EXPECT_EQ(main.GetPanelFile()->GetDate(), c.day) << c.what;
        EXPECT_EQ(main.GetSession().Events().front().time.wYear, 0) << "undated events sort first";
        for (const _tagRecEvent& event : c.events)
            EXPECT_EQ(main.GetSession().EventNames().count(event.type), 1u) << event.type;
        for (const _tagRecGroupItem& group : main.GetGroupList().Items())
            EXPECT_EQ(group.start.wDay, c.day.day) << c.what << ": the shown groups are the day's";
    }
}

TEST_F(MainWindow, TheSelectedDiskIsSearchedAndKeptUnlessItIsADisksRoot)
{
    // A mounted disk's root is searched but is no folder the user opened.
    struct Case
    {
        std::string disk;
        std::string lastFolder;
    };
    std::vector<Case> cases = {{Demo().Path(), Demo().Path()}};
    const std::vector<std::string> roots = GetLocalDrives();
    if (!roots.empty()) cases.push_back({roots.front(), "/earlier/"});
    for (const Case& c : cases) {
        const auto lister = CDlgFileType::SetDriveLister([&c] { return std::vector<std::string>{c.disk}; });
        CSetting::GetInstance()->SetLastFolder("/earlier/");
        CQuendralDlg& main = Open();
        CDlgFileType::SetDriveLister(lister);
        ASSERT_EQ(main.GetPanelFile()->GetSelectedDisk(), c.disk);
        const uint64_t before = main.GetSearchId();
        mfcx::PostMsg(main.GetSafeHwnd(), WM_FILE_PANEL_REQUEST, 1027, 0);
        EXPECT_TRUE(ProcessUntil([&] { return main.GetSearchId() != before; })) << c.disk << " is searched";
        EXPECT_EQ(CSetting::GetInstance()->GetLastFolder(), c.lastFolder) << c.disk;
        main.StartSearch({}, true); // stops the search
        m_main->DestroyWindow();
        m_main.reset();
    }
}

} // namespace

// The pixels of the notices' yellow in the pane's picture.
static int NoticeInk(CWndVideo& pane)
{
    const QImage image = testsupport::Grab(pane.GetView());
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 230 && qGreen(pixel) > 190 && qGreen(pixel) < 245 && qBlue(pixel) < 60) ++ink;
        }
    }
    return ink;
}

// A recording cut short says so on each pane that plays from it, as a cut
// (never as damage met at its start), with what remains of the length
// recorded and the recorder's time the recording ends, in the user's
// language: when the group starts and near the cut. The rest of the time
// the picture is left clear (recorders burn their time and plate in at its
// top), and the cut stays marked where it covers no picture: above the
// position bar, whose tip tells it, and in the group's caption in the
// picker and the preview cell.
TEST_F(MainWindow, ARecordingCutShortIsToldAsACutWithoutCoveringThePicture)
{
    apptest::DemoFolder demo;
    demo.recordings = daxfixture::WriteDemoFolder(
        demo.folder.Path(), {.days = 1, .recordingsPerDay = 1, .seconds = 60, .channels = 2, .width = 96, .height = 64});
    const std::filesystem::path file = demo.recordings[0].path;
    constexpr uintmax_t kFramesStart = 4198400; // where a .264 file's frames begin
    std::filesystem::resize_file(file, kFramesStart + (std::filesystem::file_size(file) - kFramesStart) / 2);
    CQuendralDlg& main = Open();
    ASSERT_TRUE(SearchAndPlay(demo.Path(), 0));
    const int remaining = main.GetGroupList().At(0)->durationMs; // the pictures' length, as listed
    ASSERT_GT(remaining, 25000);
    ASSERT_LT(remaining, 40000);
    const auto told = [&](int channel) {
        const QString cut = Text(LangId::ReasonCutShortOf).arg(QString::number(remaining / 1000.0, 'f', 1), "60.0");
        return Text(LangId::ChannelNotice)
            .arg(channel)
            .arg(Text(LangId::CutNotice).arg(cut, QString::asprintf("09:00:%02d", remaining / 1000)));
    };
    const auto tells = [&](bool cut) {
        for (int slot = 0; slot < 2; ++slot) {
            if (Video().GetDamageNotice(slot) != (cut ? told(slot + 1) : QString())) return false;
        }
        return true;
    };
    CWndVideo& pane = *Video().GetVideoWnd(0);
    // At the start.
    EXPECT_TRUE(ProcessUntil([&] { return tells(true); }, 20000))
        << Video().GetDamageNotice(0).toStdString() << "\nexpected " << told(1).toStdString();
    EXPECT_EQ(told(1).toStdString(), QString("CH1: cut short: %1 s of 60.0 s remain; the recording ends at 09:00:%2")
                                         .arg(remaining / 1000.0, 0, 'f', 1)
                                         .arg(remaining / 1000)
                                         .toStdString());
    EXPECT_TRUE(ProcessUntil([&] { return NoticeInk(pane) > 20; }, 10000)) << "on the picture";
    Video().SendMsg(WM_PLAY_CONTROL, 1115, 0);
    // Told again in each language (the reader tells it once per file).
    const ReadReason reason{ReasonCode::CutShort, {remaining, 60000}};
    SaveScreenshots("cut-short", [&](const std::string&) { Video().ShowCutNotice(file.string(), reason); });
    Video().SendMsg(WM_PLAY_CONTROL, 1115, 0);

    // Marked above the position bar, once for the file's channels; the bar's
    // tip tells it at the cut.
    CDlgCtrlBar& bar = Video().GetCtrlBar();
    ASSERT_EQ(bar.GetCutMarks().size(), 1u);
    EXPECT_EQ(bar.GetCutMarks()[0].ms, remaining);
    EXPECT_EQ(bar.GetCutMarks()[0].text, told(1) + '\n' + told(2));
    const mfcx::Rect mark = bar.GetCutMarkRects()[0];
    const QRect position = bar.GetPositionBar().geometry();
    EXPECT_LE(mark.bottom, position.top()) << "above the bar";
    EXPECT_NEAR((mark.left + mark.right) / 2, position.right(), 4) << "at the group's end";
    const int width = bar.GetPositionBar().GetClientRect().Width();
    Video().SendMsg(WM_PROGRESS_HOVER, CDlgCtrlBar::kPositionBarId, width);
    EXPECT_TRUE(bar.GetPositionBar().GetTipText().endsWith('\n' + told(1) + '\n' + told(2)));
    Video().SendMsg(WM_PROGRESS_HOVER, CDlgCtrlBar::kPositionBarId, width / 2);
    EXPECT_FALSE(bar.GetPositionBar().GetTipText().contains('\n'));

    // Called cut, not damaged, where the group is listed.
    const CWndPreview& cell = main.GetPanelFile()->GetPreview().GetCell(0);
    EXPECT_TRUE(cell.IsCut());
    EXPECT_FALSE(cell.IsDamaged());
    EXPECT_TRUE(cell.LineTexts().front().endsWith(" - " + Text(LangId::CutMark)));
    CWndPicker& picker = main.GetPanelVideo()->GetPickerWnd().GetPicker();
    ASSERT_TRUE(ProcessUntil([&] { return picker.GetItemCount() == 1; }));
    EXPECT_EQ(picker.GetItem(0).marks, QStringList{Text(LangId::CutMark)});
    // Whole where the picker draws them: the caption on its line, the mark
    // over the picture's foot ("09:00:00 - Cut short" was cut to "Cut sh").
    const QFontMetrics captionFont(CreateUiFont(10, 400));
    const CWndPicker::Geometry& item = picker.GetGeometry();
    EXPECT_LE(captionFont.horizontalAdvance(picker.GetItem(0).caption), item.caption.Width());
    EXPECT_LE(captionFont.horizontalAdvance(Text(LangId::CutMark)), item.picture.Width() - 4);

    // After the first seconds, away from the cut: the picture is clear.
    Video().SendMsg(WM_PROGRESS_POS_CHANGED, CDlgCtrlBar::kPositionBarId, 15000);
    EXPECT_TRUE(tells(false));
    EXPECT_TRUE(ProcessUntil([&] { return NoticeInk(pane) == 0; }, 10000)) << NoticeInk(pane);
    EXPECT_EQ(bar.GetCutMarks().size(), 1u) << "the mark stays";
    Video().SendMsg(WM_PLAY_CONTROL, 1115, 0);
    SaveScreenshots("cut-short-later");
    Video().SendMsg(WM_PLAY_CONTROL, 1115, 0);

    // Near the cut, told again.
    Video().SendMsg(WM_PROGRESS_POS_CHANGED, CDlgCtrlBar::kPositionBarId, remaining - 5000);
    EXPECT_TRUE(tells(true));
}

// A recording whose sound the player does not decode plays its pictures,
// and its pane tells why it is silent, naming the codec, in the user's
// language.
TEST_F(MainWindow, APartThePlayerDoesNotDecodeIsToldOnItsPane)
{
    testsupport::TempDir folder;
    const std::filesystem::path day = folder.Path() / "2021-06-17";
    std::filesystem::create_directories(day);
    bremasffixture::AsfContent content;
    content.width = 320;
    content.height = 180;
    content.video = testkit::EncodeVideo({.width = 320, .height = 180, .gop = 25}, 250);
    content.sound = bremasffixture::PartnerSound::Wma2;
    content.soundRate = 44100;
    content.soundChannels = 2;
    for (int i = 0; i < 250; ++i) content.audio.push_back({testkit::Bytes(743, 0x3C), true, i * int64_t{40000}});
    const std::string path = (day / "T081500000000.asf").string();
    bremasffixture::WriteAsfFile(path, content);

    Open();
    ASSERT_TRUE(SearchAndPlay(day.string() + "/", 0));
    ASSERT_TRUE(ProcessUntil([&] { return !Video().GetDamageNotice(0).isEmpty(); }, 20000));
    const QString why = "its sound is Windows Media Audio 2, which this player does not decode";
    EXPECT_EQ(Video().GetDamageNotice(0), "CH1: " + why);
    Video().GetPlayer().Pause(1);
    const ReadProblem problem{ReadProblemKind::NotDecoded, path, 0, 0, 0,
                              {ReasonCode::SoundNotDecoded, {}, "Windows Media Audio 2"}};
    SaveScreenshots("not-decoded", [&](const std::string&) {
        Video().ShowNotDecodedNotice(path, ReadReasonText(problem.reason));
    });
    EXPECT_TRUE(Video().IsOpen());
}
