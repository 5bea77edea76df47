// From the player: the main window plays a copy of the demo folder; the
// control bar's commands show the clip and GPS export dialogs with the
// group that plays, and the picture report with the speed and place of the
// recorded GPS; the pane menu's copy and delete reach the main window,
// which copies through the core and deletes the file after the playback
// stopped.

#include "DlgConvert.h"
#include "DlgGetPicture.h"
#include "DlgPanelVideo.h"
#include "DlgPrintNotes.h"
#include "DlgTop.h"
#include "EvidenceTestSupport.h"
#include "GPSExport.h"
#include "MapTestSupport.h"
#include "OutputRows.h"
#include "QuendralDlg.h"
#include "RecordingCommands.h"
#include "SystemHelpers.h"
#include "TarrowTest.h"
#include "WindowMessages.h"

#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <cmath>

namespace evidencetest {
namespace {

using testsupport::ProcessUntil;
using testsupport::ReadFile;

class PlayerTools : public EvidenceTest
{
protected:
    void SetUp() override
    {
        EvidenceTest::SetUp();
        // The main map (and with it the settings' default place) stays on
        // the first GPS reading, so the picture report can show a later one
        // only from the view's own position.
        CSetting::GetInstance()->m_carTimeOut = 3600000;
        fs::copy(apptest::Demo().Path(), m_folder.Path(), fs::copy_options::recursive);
        m_main = std::make_unique<CQuendralDlg>();
        m_main->resize(1000, 700);
        ASSERT_TRUE(m_main->CreateModeless(nullptr));
        m_main->StartSearch(m_folder.Folder(), true);
        ASSERT_TRUE(
            ProcessUntil([&] { return m_main->GetGroupList().Count() > 0 && !m_main->IsLoadingVisible(); }, 60000));
        // The map first: made on this thread while the group played (its
        // library loaded, seconds under the sanitizers), it could hold the
        // checks of the play time back until the group had ended. It is made
        // where its pane shows.
        m_main->SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kVideoTab, 0);
        ASSERT_TRUE(ProcessUntil([&] { return m_main->GetMap().HasMap() && m_main->GetMap().IsLoadComplete(); },
                                 testsupport::kMapLoadMs));
        // The first group plays as a double click on its preview asks.
        mfcx::PostMsg(m_main->GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 0);
        ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 60000));
    }

    void TearDown() override
    {
        CRecordingCommands::SetSaveChooser({});
        m_main->DestroyWindow();
        m_main.reset();
        RemoveRunTempFolder(); // it lies in this test's user folders
        EvidenceTest::TearDown();
    }

    CDlgVideo& Video() { return m_main->GetPanelVideo()->GetVideoView(); }

    testsupport::TempDir m_folder;
    std::unique_ptr<CQuendralDlg> m_main;
};

TEST_F(PlayerTools, TheToolsActOnTheGroupThatPlays)
{
    const _tagRecGroupItem playing = *Video().GetCurrentGroup();
    // Folders saved after the window opened: the dialogs, made when first
    // shown, show them.
    const std::string clips = (m_output / "clips").string() + "/";
    const std::string tracks = (m_output / "tracks").string() + "/";
    CSetting::GetInstance()->SetPath(clips);
    CSetting::GetInstance()->SetGpsPath(tracks);
    Video().OnPlayControl(1118);
    ASSERT_NE(Video().GetConvertDialog(), nullptr);
    EXPECT_TRUE(Video().GetConvertDialog()->isVisible());
    EXPECT_EQ(Item<QTreeWidget>(*Video().GetConvertDialog(), CDlgConvert::kFileListId)->topLevelItem(0)->text(2),
              QString::fromUtf8(playing.path[0]));
    EXPECT_EQ(Item<QLineEdit>(*Video().GetConvertDialog(), COutputRows::kFolderId)->text().toStdString(), clips);
    Video().OnPlayControl(1126);
    ASSERT_NE(Video().GetGpsExportDialog(), nullptr);
    EXPECT_TRUE(Video().GetGpsExportDialog()->isVisible());
    EXPECT_EQ(Item<QTreeWidget>(*Video().GetGpsExportDialog(), CGPSExport::kListId)->topLevelItemCount(), playing.count);
    EXPECT_EQ(Item<QLineEdit>(*Video().GetGpsExportDialog(), COutputRows::kFolderId)->text().toStdString(), tracks);

    // Copy channel 2's file from its pane's menu.
    const fs::path target = m_output / "evidence.264";
    CRecordingCommands::SetSaveChooser([&](QWidget*, const QString&) { return QString::fromStdString(target.string()); });
    Video().RequestCopy(1);
    ASSERT_TRUE(ProcessUntil([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(m_boxes.back(), Text(LangId::FileCopied));
    EXPECT_EQ(fs::file_size(target), fs::file_size(playing.path[1]));

    // Delete it: the file holds every channel of the group, so the group
    // goes; playback stopped first.
    const int groups = m_main->GetGroupList().Count();
    Video().RequestDelete(1);
    ASSERT_TRUE(ProcessUntil([&] { return m_main->GetGroupList().Count() == groups - 1; }));
    EXPECT_FALSE(fs::exists(playing.path[1]));
    EXPECT_FALSE(Video().IsOpen());
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(PlayerTools, ThePictureReportShowsTheSpeedAndPlaceOfTheRecordedGps)
{
    ASSERT_TRUE(ProcessUntil([&] { return Video().GetPlayer().GetPlayTime() >= 2300; }, 60000));
    Video().GetPlayer().Pause(1);
    ASSERT_TRUE(testsupport::ProcessPosted()); // the frames posted before the pause
    const int playedSeconds = Video().GetPlayer().GetPlayTime() / 1000;
    const std::vector<daxfixture::DaxGps>& readings = apptest::Demo().recordings.front().gps;
    ASSERT_GT(readings.size(), static_cast<size_t>(playedSeconds));

    // The reading played at a longitude and latitude; -1 for none.
    auto readingAt = [&readings](double longitude, double latitude) {
        for (size_t i = 0; i < readings.size(); ++i)
            if (std::abs(readings[i].longitude - longitude) < 1e-6 && std::abs(readings[i].latitude - latitude) < 1e-6)
                return static_cast<int>(i);
        return -1;
    };
    int mapType = 0;
    int zoom = 0;
    std::string page, longitude, latitude;
    CSetting::GetInstance()->GetMapSettings(mapType, page, longitude, latitude, zoom);
    const int onMainMap = readingAt(std::stod(longitude), std::stod(latitude));
    ASSERT_GE(onMainMap, 0) << "the main map moved to a reading";

    CDlgGetPicture* shown = nullptr;
    QString speedLine;
    int reading = -1;
    TarrowMapView map;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* report = dynamic_cast<CDlgGetPicture*>(QApplication::activeModalWidget());
        if (report == nullptr || report->GetNotes() == nullptr) return;
        shown = report;
        // The map loads on its own threads; the report then shows the
        // vehicle and centres it.
        if (!TarrowReadMap(report->GetMap().GetMapHandle(), &map) || map.popup.empty()) return;
        poll.stop();
        speedLine = Item<QLabel>(*report, CDlgGetPicture::kSpeedTextId)->text();
        reading = readingAt(map.centreLongitude, map.centreLatitude);
        EXPECT_EQ(report->GetPictures().size(), 4u) << "every channel captured";
        Save(*report, "picture-report-playing.png");
        report->GetNotes()->SendCommand(mfcx::kIdCancel);
    });
    poll.start(50);
    QTimer bound; // a report that never shows its vehicle fails rather than hangs
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
        if (auto* modal = QApplication::activeModalWidget()) modal->close();
    });
    bound.start(120000);
    Video().OnPlayControl(1120);
    ASSERT_NE(shown, nullptr) << (m_boxes.empty() ? std::string() : m_boxes.back().toStdString());
    ASSERT_TRUE(bound.isActive()) << "the report's map never showed the vehicle";

    // The first recording drives at 30 km/h along its track, told in mph
    // under the English texts; the report shows the paused picture's
    // reading, a reading a second, whichever the main map showed last.
    EXPECT_TRUE(speedLine.endsWith(" 18.6 mph")) << speedLine.toStdString();
    // The speed is the vehicle's label; the popup tells the reading's place.
    EXPECT_NE(map.popup.find(Text(LangId::MapLocation).toStdString() + ":"), std::string::npos) << map.popup;
    EXPECT_EQ(reading, playedSeconds) << map.centreLongitude << ", " << map.centreLatitude;
    EXPECT_TRUE(m_boxes.empty());

    // Stopped, the view forgets the vehicle: another group shows none of it.
    Video().StopPlay();
    EXPECT_TRUE(Video().GetSpeedText().isEmpty());
    EXPECT_TRUE(Video().GetLongitude().empty());
}

// The capture is a JPEG and is saved under a name that says so; its save
// dialog starts in the desktop's pictures folder, then where the last
// picture went.
TEST_F(PlayerTools, ACaptureIsSavedAsAJpegFromThePicturesFolderOn)
{
    const fs::path pictures = fs::path(Home().Folder()) / "Bilder";
    fs::create_directories(pictures);
    testsupport::WriteFile(Home().Folder() + "config/user-dirs.dirs",
                           "XDG_PICTURES_DIR=\"" + pictures.string() + "\"\n");
    std::vector<QString> proposed;
    QString answer;
    SetSaveFileChooser([&](QWidget*, const QString& path) {
        proposed.push_back(path);
        return answer;
    });
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"shot.bmp", "shot.bmp.jpg"}, {"shot.JPG", "shot.JPG"}, {"shot", "shot.jpg"}, {"shot.jpeg", "shot.jpeg"}};
    // A capture needs a picture shown: on a slow machine the group opens
    // well before its first picture.
    ASSERT_TRUE(ProcessUntil(
        [&] {
            int width = 0;
            int height = 0;
            Video().GetPlayer().GetVideoSize(0, &width, &height);
            return width > 0;
        },
        60000));
    for (const auto& [name, saved] : cases) {
        answer = QString::fromStdString((m_output / name).string());
        Video().OnPlayControl(1119);
        ASSERT_TRUE(fs::exists(m_output / saved))
            << name << (m_boxes.empty() ? std::string() : ": " + m_boxes.back().toStdString());
        EXPECT_EQ(ReadFile((m_output / saved).string()).substr(0, 3), "\xFF\xD8\xFF") << name;
    }
    EXPECT_FALSE(fs::exists(m_output / "shot.bmp")) << "no JPEG under a bitmap's name";
    ASSERT_EQ(proposed.size(), cases.size());
    EXPECT_EQ(QFileInfo(proposed[0]).absolutePath(), QString::fromStdString(pictures.string()));
    EXPECT_TRUE(proposed[0].endsWith("_1.jpg")) << proposed[0].toStdString();
    EXPECT_EQ(QFileInfo(proposed[1]).absolutePath(), QString::fromStdString(m_output.string()));
    EXPECT_TRUE(m_boxes.empty());

    // The name made by adding ".jpg" was not asked about: it is not replaced.
    answer = QString::fromStdString((m_output / "shot.bmp").string());
    const std::string before = ReadFile((m_output / "shot.bmp.jpg").string());
    Video().OnPlayControl(1119);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes.front().contains("shot.bmp.jpg"));
    EXPECT_EQ(ReadFile((m_output / "shot.bmp.jpg").string()), before);
    SetSaveFileChooser({});
}

} // namespace
} // namespace evidencetest
