// What the main window tells the user about evidence it cannot read whole:
// damage passed over while playing (the pane's notice, the mark on the
// group in the preview pages and the picker, the log), files and folders a
// search could not read (the line under the preview pages and its list,
// the reason in the message), a camera's MP4 recording cut before its index
// was written (listed as damaged from the search on), and an image of a
// recorder disk opened as the disk itself.

#include "DiskDemo.h"
#include "DlgMsgTip.h"
#include "DlgTop.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgReadProblems.h"
#include "FfmpegMp4.h"
#include "Language.h"
#include "Mp4File.h"
#include "PlayTestSupport.h"
#include "QuendralDlg.h"
#include "ReadProblemText.h"
#include "ReadProblemsLink.h"
#include "Setting.h"
#include "SoundFrames.h"
#include "VideoEncoder.h"
#include "WindowMessages.h"

#include <sys/stat.h>

#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using apptest::Demo;
using testsupport::ProcessUntil;

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

class ReadProblems : public apptest::ProgramTest
{
protected:
    void TearDown() override
    {
        if (m_main) {
            m_main->DestroyWindow();
            m_main.reset();
        }
        unsetenv("ZORVANE_DISK_IMAGES");
        ProgramTest::TearDown();
    }

    CQuendralDlg& Open()
    {
        m_main = std::make_unique<CQuendralDlg>();
        m_main->resize(1000, 700);
        EXPECT_TRUE(m_main->CreateModeless(nullptr));
        return *m_main;
    }

    CDlgVideo& Video() { return m_main->GetPanelVideo()->GetVideoView(); }
    CReadProblemsLink& Link() { return *m_main->GetPanelFile()->GetPreview().GetProblemsLink(); }

    bool Shown() const { return m_main->GetGroupList().Count() > 0 && !m_main->IsLoadingVisible(); }

    // Searches the folder and waits until its groups are shown.
    bool Search(const std::string& folder)
    {
        m_main->StartSearch(folder, true);
        return ProcessUntil([&] { return Shown(); }, 60000);
    }

    // The lines of the program's log so far.
    std::string Log() const
    {
        std::string text;
        const fs::path folder = DataFolder() + "Log";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            text += testsupport::ReadFile(entry.path());
        return text;
    }

    std::unique_ptr<CQuendralDlg> m_main;
};

// A copy of the first demo day whose first recording has 16 KiB of noise in
// the middle of its frames: the reader passes over it to the next frame.
std::string DamagedDay(const testsupport::TempDir& folder)
{
    const fs::path day = folder.Path() / "2024-03-01";
    fs::create_directories(day);
    for (size_t i = 0; i < 2; ++i)
        fs::copy_file(Demo().recordings[i].path, day / Demo().recordings[i].path.filename());
    const fs::path damaged = day / Demo().recordings[0].path.filename();
    constexpr int64_t kFrames = 4198400; // where the frames of a .264 recording begin
    const int64_t middle = kFrames + (static_cast<int64_t>(fs::file_size(damaged)) - kFrames) / 2;
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(middle);
    for (int i = 0; i < 16384; ++i) file.put(static_cast<char>(0xA5 ^ (i * 7)));
    return damaged.string();
}

// A folder whose one recording, a copy of the first demo recording, is cut
// inside its index area: it holds no picture. Answers the recording's path.
std::string CutDay(const testsupport::TempDir& folder)
{
    const fs::path day = folder.Path() / "2024-03-01";
    fs::create_directories(day);
    const fs::path cut = day / Demo().recordings[0].path.filename();
    fs::copy_file(Demo().recordings[0].path, cut);
    fs::resize_file(cut, 1 << 20);
    return cut.string();
}

TEST_F(ReadProblems, DamageMetWhilePlayingIsShownOnItsPanesMarkedOnItsGroupAndLogged)
{
    testsupport::TempDir folder;
    const std::string damaged = DamagedDay(folder);
    CQuendralDlg& main = Open();
    ASSERT_TRUE(Search(folder.Folder()));
    ASSERT_EQ(main.GetGroupList().Count(), 2);
    ASSERT_STREQ(main.GetGroupList().At(0)->path[0], damaged.c_str());
    EXPECT_FALSE(main.GetGroupList().IsDamaged(0)) << "nothing is known before it is read";

    mfcx::PostMsg(main.GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 0);
    ASSERT_TRUE(ProcessUntil([&] { return !Video().GetDamageNotice(0).isEmpty(); }, 60000))
        << "playing on over the damage tells it on the pane";
    // Every channel of the group reads from the damaged file; the notice
    // names the pane's channel and the recorder's time, and play goes on.
    const int channels = main.GetGroupList().At(0)->count;
    ASSERT_TRUE(ProcessUntil(
        [&] {
            for (int slot = 0; slot < channels; ++slot)
                if (Video().GetDamageNotice(slot).isEmpty()) return false;
            return true;
        },
        20000));
    for (int slot = 0; slot < channels; ++slot) {
        const QString notice = Video().GetDamageNotice(slot);
        EXPECT_TRUE(notice.startsWith(QString("CH%1: damaged data skipped near 09:00:0").arg(slot + 1)))
            << notice.toStdString();
    }
    EXPECT_TRUE(Video().IsOpen());

    EXPECT_TRUE(main.GetGroupList().IsDamaged(0));
    EXPECT_FALSE(main.GetGroupList().IsDamaged(1));
    CDlgPreview& preview = main.GetPanelFile()->GetPreview();
    EXPECT_TRUE(preview.GetCell(0).IsDamaged());
    EXPECT_FALSE(preview.GetCell(1).IsDamaged());
    EXPECT_TRUE(preview.GetCell(0).LineTexts().front().endsWith(" - " + Text(LangId::DamagedMark)));
    CWndPicker& picker = main.GetPanelVideo()->GetPickerWnd().GetPicker();
    ASSERT_TRUE(ProcessUntil([&] { return picker.GetItemCount() == 2; }));
    EXPECT_EQ(picker.GetItem(0).marks, QStringList{Text(LangId::DamagedMark)});
    EXPECT_TRUE(picker.GetItem(1).marks.isEmpty());

    const std::string log = Log();
    EXPECT_NE(log.find("The recording is damaged: damaged data in " + damaged + " at offset "), std::string::npos)
        << log;

    // A stopped group leaves no notice behind.
    Video().StopPlay();
    EXPECT_TRUE(Video().GetDamageNotice(0).isEmpty());
}

TEST_F(ReadProblems, WhatASearchCouldNotReadIsCountedAndListedWithTheReason)
{
    testsupport::TempDir folder;
    const fs::path day = folder.Path() / "2024-03-01";
    fs::create_directories(day);
    fs::copy_file(Demo().recordings[0].path, day / Demo().recordings[0].path.filename());
    // A pipe named like a recording is never waited on, and not dropped
    // silently either.
    const std::string pipe = (day / "R20240301-093000N_025_F.264").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    CQuendralDlg& main = Open();
    ASSERT_TRUE(Search(folder.Folder()));
    EXPECT_EQ(main.GetGroupList().Count(), 1) << "the readable recording is shown";
    CReadProblemsLink& link = Link();
    ASSERT_EQ(link.GetProblems().size(), 1u);
    EXPECT_TRUE(link.isVisible());
    EXPECT_EQ(link.text(), Text(LangId::UnreadableFileOne));

    link.OpenList();
    CDlgReadProblems* list = link.GetList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(list->GetList().rowCount(), 1);
    EXPECT_EQ(list->GetList().item(0, 0)->text().toStdString(), pipe);
    EXPECT_TRUE(list->GetList().item(0, 1)->text().contains("not a regular file"))
        << list->GetList().item(0, 1)->text().toStdString();
    EXPECT_NE(Log().find("Not read by the search: " + pipe), std::string::npos);

    // A search that leaves nothing out hides the line and its list.
    fs::remove(pipe);
    ASSERT_TRUE(Search(folder.Folder()));
    EXPECT_TRUE(ProcessUntil([&] { return !link.isVisible() && !list->isVisible(); }));
}

TEST_F(ReadProblems, AFolderThatCannotBeReadIsNamedWithTheReason)
{
    testsupport::TempDir folder;
    CQuendralDlg& main = Open();
    // A day folder that went away: its search names it and why.
    const std::string gone = folder.Folder() + "2024-03-09/";
    main.StartSearch(gone, false);
    ASSERT_TRUE(ProcessUntil([&] { return !m_boxes.empty(); }, 20000));
    EXPECT_TRUE(m_boxes[0].startsWith(Text(LangId::FolderUnreadable) + "\n" + QString::fromStdString(gone)));
    EXPECT_TRUE(m_boxes[0].endsWith(Text(LangId::ErrorMissing))) << m_boxes[0].toStdString();
    EXPECT_EQ(Link().text(), Text(LangId::UnreadableFolderOne)) << "the folder, not a file";

    // A folder whose only recording cannot be read says which and why,
    // not only that nothing was found.
    m_boxes.clear();
    const fs::path day = folder.Path() / "2024-03-01";
    fs::create_directories(day);
    const std::string pipe = (day / "R20240301-090000N_025_F.264").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    main.StartSearch((folder.Path() / "2024-03-01").string(), true);
    ASSERT_TRUE(ProcessUntil([&] { return !m_boxes.empty(); }, 20000));
    EXPECT_TRUE(m_boxes[0].contains(Text(LangId::NotReadBelow))) << m_boxes[0].toStdString();
    EXPECT_TRUE(m_boxes[0].contains(QString::fromStdString(pipe) + ": cannot be read: not a regular file"))
        << m_boxes[0].toStdString();
}

TEST_F(ReadProblems, AnMp4CutBeforeItsIndexIsListedAsDamagedAndPlays)
{
    testsupport::TempDir folder;
    const fs::path day = folder.Path() / "2024-03-01";
    fs::create_directories(day);
    mp4fixture::Mp4Content content;
    content.pictures = testkit::EncodeVideo({.gop = 25}, 50);
    content.sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 16000}, 32).frames;
    const std::string cut = (day / "CH1_N_240301_090000-1.mp4").string();
    mp4fixture::WriteCutMp4(cut, content, {});
    // Its pictures carry no parameter sets: named with the reason.
    const std::string unplayable = (day / "CH1_N_240301_100000-1.mp4").string();
    mp4fixture::WriteCutMp4(unplayable, content, {.inBandParameterSets = false});

    CQuendralDlg& main = Open();
    ASSERT_TRUE(Search(folder.Folder()));
    ASSERT_EQ(main.GetGroupList().Count(), 1);
    ASSERT_STREQ(main.GetGroupList().At(0)->path[0], cut.c_str());
    EXPECT_EQ(main.GetGroupList().At(0)->durationMs, 2000);
    EXPECT_TRUE(ProcessUntil([&] { return main.GetGroupList().IsDamaged(0); })) << "known from the search on";
    EXPECT_TRUE(main.GetPanelFile()->GetPreview().GetCell(0).IsDamaged());
    ASSERT_EQ(Link().GetProblems().size(), 1u);
    EXPECT_EQ(Link().GetProblems()[0].path, unplayable);
    const std::string log = Log();
    EXPECT_NE(log.find("The recording is damaged: damaged data in " + cut), std::string::npos) << log;
    EXPECT_NE(log.find("cut before its index was written"), std::string::npos) << log;

    mfcx::PostMsg(main.GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 0);
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 60000));
    EXPECT_TRUE(ProcessUntil([&] { return Video().GetPlayer().GetPlayTime() >= 500; }, 30000)) << "it plays";
    Video().StopPlay();
}

// MP4 files of codecs the player does not decode: the one with playable
// pictures is listed and named as played in part, the one with nothing
// playable is left out; both name the codecs in the user's language. One
// with a second sound track is listed, named as played in part too.
TEST_F(ReadProblems, CodecsThePlayerDoesNotDecodeAreNamedInTheSearchsList)
{
    testsupport::TempDir folder;
    const fs::path day = folder.Path() / "2024-03-01";
    fs::create_directories(day);
    const std::string partly = (day / "CH1_N_240301_090000-1.mp4").string();
    mp4fixture::WriteFfmpegMp4(partly, {.sound = mp4fixture::FfmpegSound::Mp3, .sampleRate = 16000});
    const std::string unplayable = (day / "CH1_N_240301_100000-1.mp4").string();
    mp4fixture::WriteFfmpegMp4(unplayable, {.video = mp4fixture::FfmpegVideo::Mjpeg,
                                            .sound = mp4fixture::FfmpegSound::Mp3,
                                            .sampleRate = 16000});
    const std::string twoTracks = (day / "CH1_N_240301_110000-1.mp4").string();
    mp4fixture::WriteFfmpegMp4(twoTracks, {.soundTracks = 2, .sampleRate = 16000});

    CQuendralDlg& main = Open();
    ASSERT_TRUE(Search(folder.Folder()));
    ASSERT_EQ(main.GetGroupList().Count(), 2);
    EXPECT_STREQ(main.GetGroupList().At(0)->path[0], partly.c_str());
    EXPECT_STREQ(main.GetGroupList().At(1)->path[0], twoTracks.c_str());
    ASSERT_EQ(Link().GetProblems().size(), 3u);
    Link().OpenList();
    CDlgReadProblems* list = Link().GetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetList().rowCount(), 3);
    std::map<std::string, QString> reasons;
    for (int row = 0; row < 3; ++row)
        reasons[list->GetList().item(row, 0)->text().toStdString()] = list->GetList().item(row, 1)->text();
    EXPECT_EQ(reasons[partly],
              Text(LangId::ProblemNotDecoded).arg(Text(LangId::ReasonSoundNotDecoded).arg("MP3")));
    EXPECT_EQ(reasons[unplayable],
              Text(LangId::ProblemLeftOut).arg(Text(LangId::ReasonNothingDecoded).arg("MJPEG", "MP3")));
    EXPECT_EQ(reasons[twoTracks], Text(LangId::ProblemNotDecoded).arg(Text(LangId::ReasonOtherSoundTracks).arg("1")));

    // Made anew in each language, as the program makes it in its own.
    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    for (const std::string language : {"chinese", "english"}) {
        CLanguage::GetInstance()->SetLanguageFile(ZV_SOURCE_DIR "/language/" + language);
        delete Link().GetList();
        Link().SetProblems(Link().GetProblems());
        Link().OpenList();
        for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
            Link().GetList()->resize(size);
            ASSERT_TRUE(testsupport::ProcessPosted()); // the layouts the size asks for
            EXPECT_TRUE(Link().GetList()->grab().save(
                QString(ZV_BINARY_DIR "/screenshots/codecs-not-decoded-%1-%2.png")
                    .arg(QString::fromStdString(language))
                    .arg(size.width())));
        }
    }
}

// A disk image the user opens is read as the disk it holds, whether the
// variable that adds images to the search for disks names it or not: from
// the command line, the open-folder dialog and a later start's hand-over.
TEST_F(ReadProblems, AnImageOfARecorderDiskOpensAsTheDiskAndPlays)
{
    testsupport::TempDir folder;
    const diskfixture::DiskDemo disk = diskfixture::WriteDiskDemo(folder.Path());
    unsetenv("ZORVANE_DISK_IMAGES");
    // As the program is started with the image.
    LoadSettings({"/opt/zorvane/ZorvanePlayer", disk.image.string()});
    CQuendralDlg& main = Open();
    ASSERT_TRUE(ProcessUntil([&] { return Shown(); }, 60000)) << (m_boxes.empty() ? "" : m_boxes[0].toStdString());
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_FALSE(main.GetSession().Days().empty());
    EXPECT_EQ(std::string(main.GetSession().Days().front().folder).rfind("Z://", 0), 0u);
    EXPECT_EQ(main.GetGroupList().At(0)->count, disk.channels);

    mfcx::PostMsg(main.GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 0);
    ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 60000));
    EXPECT_TRUE(ProcessUntil([&] { return Video().GetPlayer().GetPlayTime() >= 500; }, 30000)) << "it plays";
    Video().StopPlay();

    // The same through the open-folder dialog, which may choose a file, and
    // from a later start.
    const std::vector<std::function<void()>> opens = {
        [&] {
            main.SetFolderChooser([&](const std::string&) { return disk.image.string(); });
            main.SendCommand(CQuendralDlg::kFileOpenCommand);
        },
        [&] {
            CSetting::WriteHandOverIni(1, disk.image.string());
            mfcx::PostMsg(main.GetSafeHwnd(), WM_HANDOVER, 1, 0);
        },
    };
    for (const auto& open : opens) {
        const uint64_t before = main.GetSearchId();
        open();
        EXPECT_TRUE(ProcessUntil([&] { return Shown() && main.GetSearchId() != before; }, 60000));
        EXPECT_EQ(main.GetGroupList().At(0)->count, disk.channels);
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().toStdString();
    }

    // A file that is neither a recording nor a disk is told as such; nothing
    // of the disk stays shown.
    const std::string other = folder.Folder() + "blank.img";
    testsupport::WriteFile(other, std::string(1 << 20, '\0'));
    main.OpenSingleFile(other);
    ASSERT_TRUE(ProcessUntil([&] { return !m_boxes.empty() && !main.IsLoadingVisible(); }, 20000));
    EXPECT_EQ(m_boxes[0], Text(LangId::CannotOpenRecording) + "\n" + QString::fromStdString(other))
        << m_boxes[0].toStdString();
    EXPECT_EQ(main.GetGroupList().Count(), 0);
}

// A recording cut inside its index area holds no picture: the search leaves
// it out. Opening the file, or a folder whose only recording it is, says
// why, and offers the list of what was left out.
TEST_F(ReadProblems, ARecordingLeftOutIsNamedWithItsReasonAndTheListOffered)
{
    testsupport::TempDir folder;
    const std::string cut = CutDay(folder);
    const QString question = Text(LangId::ShowNotReadQuestion);

    struct Case
    {
        const char* what;
        std::function<void(CQuendralDlg&)> open;
        QString says; // how the message begins
    };
    const Case cases[] = {
        {"the file opened by itself", [&](CQuendralDlg& main) { main.OpenSingleFile(cut); },
         Text(LangId::CannotOpenRecording) + "\n" + QString::fromStdString(cut) + "\n"},
        {"its folder", [&](CQuendralDlg& main) { main.StartSearch(folder.Folder(), true); },
         Text(LangId::NoRecordingsInFolder) + "\n" + QString::fromStdString(folder.Folder())},
    };
    for (const Case& c : cases) {
        CQuendralDlg& main = Open();
        m_boxes.clear();
        m_answer = mfcx::kIdYes;
        c.open(main);
        ASSERT_TRUE(ProcessUntil([&] { return !m_boxes.empty() && !main.IsLoadingVisible(); }, 20000))
            << c.what;
        ASSERT_EQ(m_boxes.size(), 1u) << c.what;
        const QString& box = m_boxes[0];
        EXPECT_TRUE(box.startsWith(c.says)) << c.what << ": " << box.toStdString();
        // The reason the search knows, and the list offered.
        ASSERT_EQ(Link().GetProblems().size(), 1u) << c.what;
        const ReadProblem& problem = Link().GetProblems()[0];
        EXPECT_EQ(problem.path, cut);
        EXPECT_TRUE(box.contains(ReadProblemWords(problem))) << c.what << ": " << box.toStdString();
        EXPECT_TRUE(box.endsWith(question)) << c.what;
        ASSERT_NE(Link().GetList(), nullptr) << c.what << ": the list opens on Yes";
        EXPECT_TRUE(Link().GetList()->isVisible());
        ASSERT_EQ(Link().GetList()->GetList().rowCount(), 1);
        EXPECT_EQ(Link().GetList()->GetList().item(0, 0)->text().toStdString(), cut);
        EXPECT_EQ(main.GetGroupList().Count(), 0);
        m_main->DestroyWindow();
        m_main.reset();
    }
}

// The main window as an operator sees it, in both languages and at two
// sizes: a folder's pages, the picker, the filter panel; a folder whose only
// recording was left out, the message that says why and the list of what
// was left out. Written to screenshots/session-*.png.
TEST_F(ReadProblems, TheSessionAsItLooks)
{
    testsupport::TempDir folder;
    CutDay(folder);
    const std::string shots = ZV_BINARY_DIR "/screenshots/";
    fs::create_directories(shots);
    for (const std::string language : {"chinese", "english"}) {
        ASSERT_EQ(CLanguage::GetInstance()->SetLanguageFile(ZV_SOURCE_DIR "/language/" + language), 1);
        CQuendralDlg& main = Open();
        const auto save = [&](const std::string& what) {
            for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
                main.resize(size);
                ASSERT_TRUE(testsupport::ProcessPosted());
                const std::string name =
                    "session-" + what + "-" + language + "-" + std::to_string(size.width());
                EXPECT_TRUE(main.grab().save(QString::fromStdString(shots + name + ".png")));
            }
        };
        ASSERT_TRUE(Search(apptest::ManyGroups().Path()));
        ASSERT_TRUE(ProcessUntil([&] { return !main.GetPanelFile()->GetPreview().IsLoading(); }, 60000));
        save("pages");
        main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kVideoTab, 0);
        save("picker");
        main.SendMsg(WM_TOP_BAR_COMMAND, CDlgTop::kFileTab, 0);

        m_boxes.clear();
        m_answer = mfcx::kIdYes;
        main.StartSearch(folder.Folder(), true);
        ASSERT_TRUE(ProcessUntil([&] { return !m_boxes.empty() && !main.IsLoadingVisible(); }, 20000));
        save("left-out");
        ASSERT_NE(Link().GetList(), nullptr);
        const std::string list = shots + "session-left-out-list-" + language + ".png";
        EXPECT_TRUE(Link().GetList()->grab().save(QString::fromStdString(list)));
        CDlgMsgTip box(MB_YESNO);
        box.SetMessage(m_boxes[0], QString());
        ASSERT_TRUE(box.CreateModeless(nullptr));
        ASSERT_TRUE(testsupport::ProcessPosted());
        EXPECT_TRUE(box.grab().save(QString::fromStdString(shots + "session-message-" + language + ".png")));
        box.DestroyWindow();
        m_main->DestroyWindow();
        m_main.reset();
    }
}

} // namespace
