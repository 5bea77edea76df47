// The clip and convert dialog with the real core on the demo recordings:
// by file (one file per channel, merged), by channel and time, the checks
// before a start and a failure to write; and its naming and range rules.

#include "ConvertFixture.h"
#include "ConvertRules.h"
#include "DialogHelpers.h"
#include "DlgConvert.h"
#include "EvidenceTestSupport.h"
#include "FfmpegMp4.h"
#include "FolderSearch.h"
#include "FullDisk.h"
#include "IniFile.h"
#include "PartnerFile.h"
#include "ReadProblemText.h"
#include "RecordingLists.h"
#include "SoundFrames.h"
#include "UniqueFile.h"

#include <QTreeWidget>

#include <sys/stat.h>

namespace evidencetest {
namespace {

using testsupport::ProcessUntil;

constexpr int kBound = 180000;

class ConvertDialog : public EvidenceTest
{
protected:
    void SetUp() override
    {
        EvidenceTest::SetUp();
        ASSERT_TRUE(m_dialog.CreateHidden(nullptr));
        m_group = DemoGroup(apptest::Demo().recordings.at(0));
    }

    // Starts and waits until the run ended.
    CDlgConvert::RunResult Run()
    {
        m_dialog.OnStartStop();
        EXPECT_TRUE(ProcessUntil([&] { return !m_dialog.IsConverting(); }, kBound));
        return m_dialog.GetRunResult();
    }

    void CheckOnly(UINT listId, std::initializer_list<int> rows)
    {
        auto* list = Item<QTreeWidget>(m_dialog, listId);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const bool on = std::find(rows.begin(), rows.end(), row) != rows.end();
            list->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
    }

    // Makes `dialog` and converts the group's first channel whole with it;
    // the run's result.
    CDlgConvert::RunResult RunWhole(CDlgConvert& dialog, const _tagRecGroupItem& group)
    {
        EXPECT_TRUE(dialog.CreateHidden(nullptr));
        dialog.SetSource(Record(group), m_terminal);
        Item<QTreeWidget>(dialog, CDlgConvert::kFileListId)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        dialog.SetRange(0, -1);
        dialog.OnStartStop();
        EXPECT_TRUE(ProcessUntil([&] { return !dialog.IsConverting(); }, kBound));
        return dialog.GetRunResult();
    }

    int Boxes(LangId id) const
    {
        return static_cast<int>(std::count_if(m_boxes.begin(), m_boxes.end(),
                                              [&](const QString& box) { return box.startsWith(Text(id)); }));
    }

    CDlgConvert m_dialog;
    _tagRecGroupItem m_group{};
    _tagTerminalInfo m_terminal{};
};

TEST_F(ConvertDialog, ByFileConvertsEachCheckedChannelThenTheMergedPicture)
{
    m_dialog.SetSource(Record(m_group), m_terminal);
    Save(m_dialog, "convert.png");
    CheckOnly(CDlgConvert::kFileListId, {1, 3});
    m_dialog.SetRange(1, 3);
    ASSERT_EQ(Run(), CDlgConvert::RunResult::Done);
    // Named after the file, with the clip's start in place of the group's,
    // and the channel: the channels share the file.
    const std::string name = "R20240301-090001N_025_F";
    ASSERT_EQ(Outputs(), (std::vector<std::string>{name + "_CH2.mp4", name + "_CH4.mp4"}));
    EXPECT_EQ(Boxes(LangId::TaskDone), 1);
    for (const std::string& output : Outputs()) {
        const auto streams = converttest::ReadMp4((m_output / output).string());
        ASSERT_FALSE(streams.empty()) << output;
        const auto video = std::find_if(streams.begin(), streams.end(),
                                        [](const auto& s) { return s.type == AVMEDIA_TYPE_VIDEO; });
        ASSERT_NE(video, streams.end());
        EXPECT_EQ(video->width, 320);
        // Copied from the key frame at or before the start (one every 0.8 s)
        // to just past the end.
        EXPECT_GE(video->seconds, 2.0 - 0.04) << output;
        EXPECT_LE(video->seconds, 2.0 + 0.8 + 0.5 + 0.04) << output;
        const auto text = std::find_if(streams.begin(), streams.end(),
                                       [](const auto& s) { return s.type == AVMEDIA_TYPE_SUBTITLE; });
        ASSERT_NE(text, streams.end());
        EXPECT_GE(text->samples.size(), 1U);
    }
    auto* sizes = Item<QTreeWidget>(m_dialog, CDlgConvert::kFileListId);
    EXPECT_EQ(sizes->topLevelItem(1)->text(1), "320 X 180");
    EXPECT_EQ(Item<QLineEdit>(m_dialog, COutputRows::kOutputId)->text().toStdString(),
              (m_output / (name + "_CH4.mp4")).string());

    // Merged: one picture of the checked channels, the sound of the chosen.
    for (const auto& entry : fs::directory_iterator(m_output)) fs::remove(entry);
    m_boxes.clear();
    CheckOnly(CDlgConvert::kFileListId, {0, 1, 2, 3});
    Item<QCheckBox>(m_dialog, CDlgConvert::kMergeId)->setChecked(true);
    ASSERT_GE(ComboFindItemData(Item<QComboBox>(m_dialog, CDlgConvert::kAudioId), 0, true), 0);
    m_dialog.SetRange(0, -1);
    ASSERT_EQ(Run(), CDlgConvert::RunResult::Done);
    ASSERT_EQ(Outputs(), (std::vector<std::string>{"R20240301-090000N_025_F_merged.mp4"}));
    EXPECT_EQ(Boxes(LangId::TaskDone), 1);
    const auto streams = converttest::ReadMp4((m_output / Outputs().front()).string());
    const auto video = std::find_if(streams.begin(), streams.end(),
                                    [](const auto& s) { return s.type == AVMEDIA_TYPE_VIDEO; });
    ASSERT_NE(video, streams.end());
    EXPECT_GT(video->width, 320);
    // The whole group: within one frame of its 4 s.
    EXPECT_NEAR(video->seconds, 4.0, 0.04 + 1e-9);
    EXPECT_TRUE(std::any_of(streams.begin(), streams.end(), [](const auto& s) { return s.type == AVMEDIA_TYPE_AUDIO; }));
    Item<QCheckBox>(m_dialog, CDlgConvert::kMergeId)->setChecked(false);
}

TEST_F(ConvertDialog, ByChannelAndTimeJoinsTheChannelsRecordingsOfTheRange)
{
    const auto& demo = apptest::Demo().recordings;
    const std::vector<_tagRecGroupItem> found = {DemoGroup(demo.at(0)), DemoGroup(demo.at(1))};
    const std::vector<const _tagRecGroupItem*> pointers = GroupPointers(found);
    m_dialog.SetSearchResult(&pointers);
    m_dialog.SetSource(Record(m_group), m_terminal);
    Item<QCheckBox>(m_dialog, CDlgConvert::kByChannelId)->setChecked(true);
    auto* channels = Item<QTreeWidget>(m_dialog, CDlgConvert::kChannelListId);
    ASSERT_EQ(channels->topLevelItemCount(), 4);
    EXPECT_EQ(channels->topLevelItem(2)->text(1), "2");
    Save(m_dialog, "convert-by-channel.png");
    CheckOnly(CDlgConvert::kChannelListId, {2});

    // A range without recordings converts nothing and says so.
    const QDate today = QDate::currentDate();
    Item<QDateTimeEdit>(m_dialog, CDlgConvert::kChannelStartId)->setDateTime(QDateTime(today, QTime(12, 0), Qt::UTC));
    Item<QDateTimeEdit>(m_dialog, CDlgConvert::kChannelEndId)->setDateTime(QDateTime(today, QTime(13, 0), Qt::UTC));
    Run();
    EXPECT_TRUE(Outputs().empty());
    EXPECT_EQ(Boxes(LangId::NoRecordingInRange), 1);

    m_boxes.clear();
    Item<QDateTimeEdit>(m_dialog, CDlgConvert::kChannelStartId)->setDateTime(QDateTime(today, QTime(0, 0), Qt::UTC));
    Item<QDateTimeEdit>(m_dialog, CDlgConvert::kChannelEndId)->setDateTime(QDateTime(today, QTime(23, 59, 59), Qt::UTC));
    ASSERT_EQ(Run(), CDlgConvert::RunResult::Done);
    const std::string name = "3-" + today.toString("yyyyMMdd").toStdString() + "-000000-235959.mp4";
    ASSERT_EQ(Outputs(), std::vector<std::string>{name});
    EXPECT_EQ(Boxes(LangId::TaskDone), 1);
    const auto streams = converttest::ReadMp4((m_output / name).string());
    const auto video = std::find_if(streams.begin(), streams.end(),
                                    [](const auto& s) { return s.type == AVMEDIA_TYPE_VIDEO; });
    ASSERT_NE(video, streams.end());
    EXPECT_GT(video->seconds, 7.9);
}

TEST_F(ConvertDialog, RefusesWhatCannotStartAndTellsAFailureToWrite)
{
    m_dialog.SetSource(Record(m_group), m_terminal);
    CheckOnly(CDlgConvert::kFileListId, {});
    m_dialog.OnStartStop();
    EXPECT_EQ(Boxes(LangId::NothingChecked), 1);
    EXPECT_FALSE(m_dialog.IsConverting());

    // A start before the group's is moved to it; an end before the start
    // is refused.
    CheckOnly(CDlgConvert::kFileListId, {0});
    auto* start = Item<QDateTimeEdit>(m_dialog, CDlgConvert::kStartId);
    auto* end = Item<QDateTimeEdit>(m_dialog, CDlgConvert::kEndId);
    const QDateTime groupStart = GroupStart(Record(m_group));
    testsupport::TypeTime(*start, groupStart.addSecs(3).time());
    testsupport::TypeTime(*end, groupStart.addSecs(2).time());
    m_dialog.OnStartStop();
    EXPECT_EQ(Boxes(LangId::InvalidTimeRange), 1);
    EXPECT_FALSE(m_dialog.IsConverting());

    // The output cannot be made (its folder leaves no room for a name the
    // system takes): failed with the reason, nothing left behind.
    m_boxes.clear();
    testsupport::TypeTime(*start, groupStart.addSecs(-30).time());
    testsupport::TypeTime(*end, groupStart.addSecs(2).time());
    const fs::path full = FolderOfLength(m_output, 4080);
    CSetting::GetInstance()->SetPath(full.string() + "/");
    EXPECT_EQ(Run(), CDlgConvert::RunResult::Failed);
    ASSERT_EQ(m_boxes.size(), 1U);
    EXPECT_TRUE(m_boxes[0].startsWith(Text(LangId::OutputFailed)));
    EXPECT_TRUE(m_boxes[0].contains(QString::fromStdString(full.string()))) << m_boxes[0].toStdString();
    EXPECT_TRUE(m_boxes[0].endsWith(Text(LangId::ErrorOutputPathTooLong))) << m_boxes[0].toStdString();
    EXPECT_TRUE(fs::is_empty(full));
    CSetting::GetInstance()->SetPath(m_output.string() + "/");
    fs::remove_all(m_output / std::string(200, 'd'));

    // The same start, writable again: from the group's start.
    m_boxes.clear();
    ASSERT_EQ(Run(), CDlgConvert::RunResult::Done);
    EXPECT_EQ(Outputs(), std::vector<std::string>{"R20240301-090000N_025_F_CH1.mp4"});
}

// Outputs go where recordings can be read from: a clip into a folder
// deeper than a recording's path may be (260 bytes) is written there whole.
TEST_F(ConvertDialog, AClipIntoAFolderDeeperThanARecordingsPathIsWhole)
{
    const fs::path deep = FolderOfLength(m_output, 600);
    CSetting::GetInstance()->SetPath(deep.string() + "/");
    m_dialog.SetSource(Record(m_group), m_terminal);
    CheckOnly(CDlgConvert::kFileListId, {0});
    m_dialog.SetRange(0, -1);
    ASSERT_EQ(Run(), CDlgConvert::RunResult::Done) << (m_boxes.empty() ? "" : m_boxes.back().toStdString());
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::TaskDone)});
    const fs::path output = deep / "R20240301-090000N_025_F_CH1.mp4";
    ASSERT_TRUE(fs::is_regular_file(output));
    EXPECT_EQ(Item<QLineEdit>(m_dialog, COutputRows::kOutputId)->text().toStdString(), output.string());
    const auto streams = converttest::ReadMp4(output.string());
    const auto video = std::find_if(streams.begin(), streams.end(),
                                    [](const auto& s) { return s.type == AVMEDIA_TYPE_VIDEO; });
    ASSERT_NE(video, streams.end());
    EXPECT_NEAR(video->seconds, 4.0, 0.04 + 1e-9);
}

// An output folder of the settings that cannot be used is told, with why
// and the folder the outputs go to in its place, never replaced in
// silence: a name longer than the system takes, a folder text longer than
// a path may be (refused as the settings are read), a file in the way. The
// settings keep the folder.
TEST_F(ConvertDialog, AnOutputFolderOfTheSettingsThatCannotBeUsedIsTold)
{
    const std::string used = DataFolder() + "Output/";
    const std::string under = m_output.string() + "/";
    testsupport::WriteFile(m_output / "a-file", "x");
    const struct
    {
        std::string folder;
        int error; // 0: any
    } cases[] = {
        {under + std::string(4000 - under.size() - 1, 'p') + "/", ENAMETOOLONG},
        {under + std::string(5000, 'p') + "/", ENAMETOOLONG},
        {under + "a-file/sub/", 0},
    };
    const QString told = Text(LangId::OutputFolderRefused).section(QStringLiteral("%1"), 0, 0);
    const QString where = '\n' + Text(LangId::OutputsWrittenTo) + '\n' + QString::fromStdString(used);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.size());
        CSetting::GetInstance()->SetPath(c.folder);
        LoadSettings({"/opt/zorvane/ZorvanePlayer"});
        m_boxes.clear();
        CDlgConvert dialog;
        ASSERT_EQ(RunWhole(dialog, m_group), CDlgConvert::RunResult::Done);
        ASSERT_EQ(m_boxes.size(), 2U);
        EXPECT_TRUE(m_boxes[0].startsWith(told)) << m_boxes[0].toStdString();
        EXPECT_TRUE(m_boxes[0].endsWith(where)) << m_boxes[0].toStdString();
        if (c.error != 0) {
            EXPECT_TRUE(m_boxes[0].contains(WriteErrorWords(c.error))) << m_boxes[0].toStdString();
        }
        EXPECT_EQ(m_boxes[1], Text(LangId::TaskDone));
        EXPECT_EQ(Item<QLineEdit>(dialog, COutputRows::kFolderId)->text().toStdString(), used);
        EXPECT_TRUE(fs::is_regular_file(used + "R20240301-090000N_025_F_CH1.mp4"));
        fs::remove_all(used);
        EXPECT_EQ(CIniFile::Load(CSetting::GetInstance()->GetSettingsFile())->GetValue("CONFIG", "PATH"),
                  c.folder);
    }
    InEachLanguage([&](const char* language) {
        CSetting::GetInstance()->SetPath(cases[0].folder);
        CDlgConvert dialog;
        ASSERT_EQ(RunWhole(dialog, m_group), CDlgConvert::RunResult::Done);
        ASSERT_EQ(m_boxes.size(), 2U);
        EXPECT_TRUE(m_boxes[0].contains(WriteErrorWords(ENAMETOOLONG)));
        SaveEndMessage(dialog, m_boxes[0], "convert-output-folder-refused", language);
        fs::remove_all(used);
    });
}

TEST_F(ConvertDialog, AConversionThatFoundNoPictureIsAFailure)
{
    // Four seconds of sound and no picture.
    daxfixture::DemoRecording recording;
    recording.path = fs::path(ProgramFolder()) / "R20240301-100000N_025_1.264";
    recording.year = 2024;
    recording.month = 3;
    recording.day = 1;
    recording.hour = 10;
    daxfixture::DaxRecording sound;
    sound.startSeconds = daxfixture::RecorderSeconds(2024, 3, 1, 10, 0, 0);
    sound.endSeconds = sound.startSeconds + 4;
    for (int i = 0; i < 100; ++i)
        sound.frames.push_back({daxfixture::DaxFrameType::Audio, 0, sound.startSeconds * 1000000 + i * 40000,
                                daxfixture::Bytes(320, 0xD5)});
    daxfixture::WriteDaxFile(recording.path, sound);
    const _tagRecGroupItem group = apptest::GroupOf(recording, {0});
    m_dialog.SetSource(Record(group), m_terminal);
    CheckOnly(CDlgConvert::kFileListId, {0});
    EXPECT_EQ(Run(), CDlgConvert::RunResult::Failed);
    EXPECT_EQ(Boxes(LangId::ConvertFailed), 1);
    EXPECT_EQ(Boxes(LangId::TaskDone), 0);
}

// A clip of a recording cut short or damaged says what it holds and why:
// one asked past the end of the pictures a cut left holds less than asked;
// one that reaches that end where the search lists the group with the
// pictures' length (the range is held to it) holds all it asked, is done,
// and says that the recording was cut there; one that ends before the cut
// is whole.
TEST_F(ConvertDialog, AnOutputOfACutOrDamagedRecordingTellsWhatItHoldsAndWhy)
{
    struct Case
    {
        const char* name;
        Damage damage;
        bool listedBySearch; // else with the length it was recorded with
        int endSeconds;      // of the range; -1 the group's end
        QString holds;       // empty: whole, no note
        QString why;
        bool complete = false; // all that was asked, with a note
    };
    const Case cases[] = {
        {"cut in half", Damage::CutInHalf, false, -1, "holds 1.9 s of the 4.0 s asked",
         "cut short: 1.9 s of 4.0 s remain"},
        {"cut in half, as the search lists it", Damage::CutInHalf, true, -1,
         "holds all 1.9 s asked, up to where the recording ends", "cut short: 1.9 s of 4.0 s remain", true},
        {"cut in half, a range before the cut", Damage::CutInHalf, false, 1, {}, {}},
        {"bytes overwritten", Damage::BytesOverwritten, false, -1, "holds 4.0 s of the 4.0 s asked",
         Text(LangId::ConvertDamagedRanges).arg(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        const fs::path folder = fs::path(ProgramFolder()) / c.name;
        const daxfixture::DemoRecording copy = DamagedDemoCopy(folder, c.damage);
        _tagRecGroupItem group = apptest::GroupOf(copy, {0});
        if (c.listedBySearch) {
            SearchFindings findings;
            findings.request = {folder.string() + "/", false, {}};
            CFolderSearch::Run(findings, [] { return false; });
            ASSERT_EQ(findings.groups.size(), 1U);
            group.durationMs = findings.groups.front().durationMs;
            ASSERT_LT(group.durationMs, 2000) << "the pictures' length";
        }
        m_dialog.SetSource(Record(group), m_terminal);
        CheckOnly(CDlgConvert::kFileListId, {0});
        m_dialog.SetRange(0, c.endSeconds);
        if (c.holds.isEmpty()) {
            EXPECT_EQ(Run(), CDlgConvert::RunResult::Done);
            EXPECT_TRUE(m_dialog.GetRunNotes().isEmpty()) << m_dialog.GetRunNotes().join('\n').toStdString();
            EXPECT_EQ(Boxes(LangId::TaskDone), 1);
        } else {
            // Not a bare success: the output, what it holds and why; its
            // headline agrees with it.
            ASSERT_EQ(Run(), c.complete ? CDlgConvert::RunResult::Done : CDlgConvert::RunResult::Incomplete);
            ASSERT_EQ(m_dialog.GetRunNotes().size(), 1);
            const QString note = m_dialog.GetRunNotes().front();
            EXPECT_TRUE(note.startsWith("R20240301-090000N_025_F_CH1")) << note.toStdString();
            EXPECT_TRUE(note.contains(c.holds)) << note.toStdString();
            EXPECT_TRUE(note.endsWith(c.why)) << note.toStdString();
            ASSERT_EQ(m_boxes.size(), 1U);
            EXPECT_EQ(m_boxes[0], Text(c.complete ? LangId::TaskDone : LangId::TaskDoneIncomplete) + '\n' + note);
        }
        for (const auto& entry : fs::directory_iterator(m_output))
            fs::remove(entry);
    }
}

TEST_F(ConvertDialog, TheEndOfAnIncompleteRunAsItLooks)
{
    const daxfixture::DemoRecording copy =
        DamagedDemoCopy(fs::path(ProgramFolder()) / "cut", Damage::CutInHalf);
    const _tagRecGroupItem group = apptest::GroupOf(copy, {0});
    InEachLanguage([&](const char* language) {
        CDlgConvert dialog;
        ASSERT_EQ(RunWhole(dialog, group), CDlgConvert::RunResult::Incomplete);
        ASSERT_EQ(m_boxes.size(), 1U);
        EXPECT_TRUE(m_boxes[0].startsWith(Text(LangId::TaskDoneIncomplete)));
        SaveEndMessage(dialog, m_boxes[0], "convert-incomplete", language);
    });
}

// A recording whose sound the player does not decode converts its
// pictures, and one with two sound tracks its first: the run is not a bare
// success, the end names the track left out and why, in the user's
// language.
TEST_F(ConvertDialog, AnOutputThatLeavesOutATrackSaysWhichAndWhy)
{
    const fs::path asf = fs::path(ProgramFolder()) / "wma" / "2021-06-17" / "T081500000000.asf";
    fs::create_directories(asf.parent_path());
    bremasffixture::AsfContent content;
    content.video = testkit::EncodeVideo({.gop = 25}, 100);
    content.sound = bremasffixture::PartnerSound::Wma2;
    content.soundRate = 44100;
    content.soundChannels = 2;
    content.audio = testkit::EncodeSound({.samplesPerFrame = 320}, 100).frames;
    bremasffixture::WriteAsfFile(asf, content);
    const fs::path mp4 = fs::path(ProgramFolder()) / "tracks" / "CH1_N_210617_081500-1.mp4";
    fs::create_directories(mp4.parent_path());
    mp4fixture::WriteFfmpegMp4(mp4, {.soundTracks = 2, .seconds = 4});
    struct Case
    {
        fs::path path;
        const char* output; // the output's name
        LangId note;
        ReadReason why;
        const char* screenshot;
    };
    const Case cases[] = {
        {asf,
         "T081500000000",
         LangId::ConvertNoSound,
         {ReasonCode::SoundNotDecoded, {static_cast<int>(KnownCodec::Wma2)}},
         "convert-sound-left-out"},
        {mp4,
         "CH1_N_210617_081500-1",
         LangId::ConvertSoundTracksLeftOut,
         {ReasonCode::OtherSoundTracks, {1}},
         "convert-sound-track-left-out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        _tagRecGroupItem group{};
        std::snprintf(group.path[0], MAX_PATH, "%s", c.path.c_str());
        group.count = 1;
        group.start = SYSTEMTIME{2021, 6, 0, 17, 8, 15, 0, 0};
        group.durationMs = 4000;
        InEachLanguage([&](const char* language) {
            CDlgConvert dialog;
            ASSERT_EQ(RunWhole(dialog, group), CDlgConvert::RunResult::Incomplete);
            ASSERT_EQ(dialog.GetRunNotes().size(), 1);
            const QString note = dialog.GetRunNotes().front();
            EXPECT_TRUE(note.startsWith(c.output)) << note.toStdString();
            EXPECT_TRUE(note.endsWith(Text(c.note).arg(QString(), ReadReasonText(c.why))))
                << note.toStdString();
            ASSERT_EQ(m_boxes.size(), 1U);
            EXPECT_EQ(m_boxes[0], Text(LangId::TaskDoneIncomplete) + '\n' + note);
            SaveEndMessage(dialog, m_boxes[0], c.screenshot, language);
        });
    }
}

// On a full disk the conversion is a failure told to the user, the run
// ends, and nothing stays under the output's name.
TEST_F(ConvertDialog, AConversionOntoAFullDiskFailsAndLeavesNothing)
{
    testsupport::FullDisk disk(4096);
    CSetting::GetInstance()->SetPath(disk.Folder());
    m_dialog.SetSource(Record(m_group), m_terminal);
    CheckOnly(CDlgConvert::kFileListId, {0, 2});
    disk.Fill();
    EXPECT_EQ(Run(), CDlgConvert::RunResult::Failed) << disk.Kind();
    EXPECT_EQ(Boxes(LangId::ConvertFailed), 1);
    EXPECT_EQ(Boxes(LangId::TaskDone), 0);
    EXPECT_TRUE(fs::is_empty(disk.Path()));
}

TEST(ConvertRules, RangesAndNames)
{
    const QDateTime groupStart(QDate(2024, 3, 1), QTime(10, 0, 0), Qt::UTC);
    struct ClipCase
    {
        int start, end, durationMs;
        ClipMs expected;
    };
    for (const ClipCase& c : {ClipCase{5, 300, 600000, {5000, 300000}},
                              ClipCase{0, 600, 600400, {0, 600400}}, // the end of the group: its whole duration
                              ClipCase{10, -86000, 600000, {10000, 400000}}}) { // past midnight
        const ClipMs clip = ClipMilliseconds(c.start, c.end, c.durationMs);
        EXPECT_EQ(clip.startMs, c.expected.startMs);
        EXPECT_EQ(clip.endMs, c.expected.endMs);
    }

    const std::string path = "/rec/100000/R20240301-100000N_025_F.264";
    EXPECT_EQ(FileOutputName(path, groupStart, groupStart.addSecs(5)), "R20240301-100005N_025_F");
    EXPECT_EQ(FileOutputName(path, groupStart, groupStart), "R20240301-100000N_025_F");
    EXPECT_EQ(FileOutputName("C:\\rec\\a.b.264", groupStart, groupStart), "a.b");
    const QDateTime now(QDate(2026, 12, 13), QTime(7, 8, 9));
    EXPECT_EQ(VehicleOutputName("", now, 3), "20261213_070809_03");
    EXPECT_EQ(VehicleOutputName("AB-123", now, 12), "AB-123_20261213_070809_12");
    EXPECT_EQ(ChannelTimeOutputName(2, groupStart, groupStart.addSecs(3600)), "2-20240301-100000-110000");
    // What an output holds follows its name; the unique suffix follows that.
    const std::vector<std::pair<std::string, std::string>> tagged = {
        {TaggedName("R20240301-100000N_025_F", ChannelTag(1)), "R20240301-100000N_025_F_CH1"},
        {TaggedName("R20240301-100000N_025_F", ChannelTag(16)), "R20240301-100000N_025_F_CH16"},
        {TaggedName("R20240301-100000N_025_F", kMergedTag), "R20240301-100000N_025_F_merged"},
        {TaggedName("20261213_070809_01", ""), "20261213_070809_01"},
        {TaggedName("R.264", "SENSOR"), "R.264_SENSOR"},
    };
    for (const auto& [name, expected] : tagged) EXPECT_EQ(name, expected);
    // A plate made to climb out of the folder stays one name in it.
    EXPECT_EQ(CleanFileName(VehicleOutputName("../../x", now, 1)), "_._.._x_20261213_070809_01");

    // The first group lacks channel 5: the start counts in the first file
    // that has it, the end in the last.
    std::vector<_tagRecGroupItem> groups(3);
    const int starts[] = {9 * 3600, 10 * 3600, 11 * 3600};
    for (int g = 0; g < 3; ++g) {
        _tagRecGroupItem& group = groups[static_cast<size_t>(g)];
        group.count = 1;
        group.channel[0] = g == 0 ? 4 : 5;
        std::snprintf(group.path[0], MAX_PATH, "/rec/g%d", g);
        group.start = {2024, 3, 5, 1, static_cast<WORD>(starts[g] / 3600), 0, 0, 0};
        group.durationMs = 3600 * 1000;
    }
    const ChannelClip clip = CollectChannelClip(GroupPointers(groups), 5, QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC),
                                                QDateTime(QDate(2024, 3, 1), QTime(11, 15), Qt::UTC));
    EXPECT_EQ(clip.paths, (std::vector<std::string>{"/rec/g1", "/rec/g2"}));
    EXPECT_EQ(clip.startSeconds, 0);
    EXPECT_EQ(clip.endSeconds, 15 * 60);
    const auto spans = ChannelSpans(GroupPointers(groups));
    ASSERT_EQ(spans.size(), 2U);
    EXPECT_EQ(spans[1].channel, 5);
    EXPECT_EQ(spans[1].files, 2);
}

} // namespace
} // namespace evidencetest
