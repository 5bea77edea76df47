// The batch conversion queue with the real core: clips marked with the
// control bar's clip mark command become jobs with marks, a run converts
// them in order with each state shown (one made to fail), a stop lets the
// running job finish, and removed rows take their marks along.

#include "ConvertRules.h"
#include "DlgConvert.h"
#include "DlgConvertBatch.h"
#include "DlgVideo.h"
#include "EvidenceTestSupport.h"
#include "FullDisk.h"
#include "RecGroupList.h"

#include <QAbstractButton>
#include <QDateTimeEdit>

namespace evidencetest {
namespace {

using testsupport::ProcessUntil;
using State = CDlgConvertBatch::JobState;

class BatchDialog : public EvidenceTest
{
protected:
    void SetUp() override
    {
        EvidenceTest::SetUp();
        ASSERT_TRUE(m_batch.CreateHidden(nullptr));
        m_group = DemoGroup(apptest::Demo().recordings.at(0));
        // One channel a job keeps the runs short.
        m_group.count = 1;
    }

    // The run's timer, driven by hand once the clip dialog is idle.
    void Tick()
    {
        ASSERT_TRUE(ProcessUntil([&] { return !m_batch.GetConvertDialog()->IsConverting(); }, 180000));
        m_batch.OnRunTimer();
    }

    std::vector<State> States() const
    {
        std::vector<State> states;
        for (const auto& job : m_batch.GetJobs()) states.push_back(job.state);
        return states;
    }

    QString RowState(int row)
    {
        return Item<QTreeWidget>(m_batch, CDlgConvertBatch::kListId)->topLevelItem(row)->text(1);
    }

    CDlgConvertBatch m_batch;
    _tagRecGroupItem m_group{};
};

TEST_F(BatchDialog, ConvertsTheJobsInOrderAndShowsEachState)
{
    for (const auto& [start, end] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 3}})
        m_batch.AddJob(Record(m_group), {}, start, end);
    m_batch.OnStartStop();
    EXPECT_EQ(States(), (std::vector<State>{State::Converting, State::Queued, State::Queued}));
    EXPECT_EQ(RowState(0), Text(LangId::JobConverting));
    Save(m_batch, "batch.png");

    // The second job's output cannot be made (its folder leaves no room for
    // a name the system takes).
    ASSERT_TRUE(ProcessUntil([&] { return !m_batch.GetConvertDialog()->IsConverting(); }, 180000));
    const fs::path deep = FolderOfLength(m_output, 4080);
    CSetting::GetInstance()->SetPath(deep.string() + "/");
    Tick();
    EXPECT_EQ(States(), (std::vector<State>{State::Done, State::Converting, State::Queued}));
    CSetting::GetInstance()->SetPath(m_output.string() + "/");
    Tick();
    EXPECT_EQ(States(), (std::vector<State>{State::Done, State::Failed, State::Converting}));
    Tick();
    EXPECT_EQ(States(), (std::vector<State>{State::Done, State::Failed, State::Done}));
    EXPECT_FALSE(m_batch.IsRunning());
    EXPECT_EQ(RowState(0), Text(LangId::JobDone));
    EXPECT_EQ(RowState(1), Text(LangId::JobFailed));
    EXPECT_EQ(Outputs().size(), 3U); // two outputs and the deep folder
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back(), Text(LangId::TaskDone));
    EXPECT_EQ(std::count(m_boxes.begin(), m_boxes.end(), Text(LangId::TaskDone)), 1) << "the batch's end, once";

    // Stopped during the second job: it finishes, the third is left.
    m_boxes.clear();
    m_batch.CheckAll();
    m_batch.OnStartStop();
    Tick();
    m_batch.OnStartStop();
    Tick();
    EXPECT_EQ(States(), (std::vector<State>{State::Done, State::Done, State::NotConverted}));
    EXPECT_EQ(RowState(2), Text(LangId::JobNotConverted));
    EXPECT_FALSE(m_batch.IsRunning());

    // The job left stays checked for the next run. Nothing checked:
    // nothing starts.
    auto* list = Item<QTreeWidget>(m_batch, CDlgConvertBatch::kListId);
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Checked);
    list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    m_boxes.clear();
    m_batch.OnStartStop();
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::NothingChecked)});
}

TEST_F(BatchDialog, AJobWhoseRecordingIsCutEndsIncompleteAndSaysWhy)
{
    const daxfixture::DemoRecording copy =
        DamagedDemoCopy(fs::path(ProgramFolder()) / "cut", Damage::CutInHalf);
    _tagRecGroupItem cut = apptest::GroupOf(copy, {0});
    m_batch.AddJob(Record(m_group), {}, 0, 1);
    m_batch.AddJob(Record(cut), {}, 0, 4);
    m_batch.OnStartStop();
    Tick();
    Tick();
    EXPECT_EQ(States(), (std::vector<State>{State::Done, State::Incomplete}));
    EXPECT_EQ(RowState(1), Text(LangId::JobIncomplete));
    const QString note = m_batch.GetJobs()[1].note;
    EXPECT_TRUE(note.contains("holds 1.9 s of the 4.0 s asked: cut short: 1.9 s of 4.0 s remain"))
        << note.toStdString();
    auto* list = Item<QTreeWidget>(m_batch, CDlgConvertBatch::kListId);
    EXPECT_EQ(list->topLevelItem(1)->toolTip(1), note);
    // The run's end is no bare success: it names the job and its note.
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back(),
              Text(LangId::TaskDoneIncomplete) + '\n' + Text(LangId::JobNote).arg(2).arg(note));
    Save(m_batch, "batch-incomplete.png");
}

TEST_F(BatchDialog, TheEndOfARunWithAnIncompleteJobAsItLooks)
{
    const daxfixture::DemoRecording copy =
        DamagedDemoCopy(fs::path(ProgramFolder()) / "cut", Damage::CutInHalf);
    const _tagRecGroupItem cut = apptest::GroupOf(copy, {0});
    InEachLanguage([&](const char* language) {
        CDlgConvertBatch batch;
        ASSERT_TRUE(batch.CreateHidden(nullptr));
        batch.AddJob(Record(m_group), {}, 0, 1);
        batch.AddJob(Record(cut), {}, 0, 4);
        batch.OnStartStop();
        while (batch.IsRunning()) {
            ASSERT_TRUE(ProcessUntil([&] { return !batch.GetConvertDialog()->IsConverting(); }, 180000));
            batch.OnRunTimer();
        }
        ASSERT_FALSE(m_boxes.empty());
        EXPECT_TRUE(m_boxes.back().startsWith(Text(LangId::TaskDoneIncomplete)));
        SaveEndMessage(batch, m_boxes.back(), "batch-incomplete", language);
    });
}

// The clip and convert button of a list with jobs pending shows a job's
// clip (the first checked one), not an empty dialog; shown and hidden again
// it keeps that job.
TEST_F(BatchDialog, ClipAndConvertWithAJobPendingShowsItsClip)
{
    InEachLanguage([&](const char* language) {
        CDlgConvertBatch batch;
        ASSERT_TRUE(batch.CreateHidden(nullptr));
        batch.AddJob(Record(m_group), {}, 0, 2);
        batch.AddJob(Record(m_group), {}, 1, 3);
        Item<QTreeWidget>(batch, CDlgConvertBatch::kListId)->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        batch.show();
        auto* button = qobject_cast<QAbstractButton*>(mfcx::GetDlgItem(&batch, CDlgConvertBatch::kShowConvertId));
        ASSERT_NE(button, nullptr);
        CDlgConvert& clip = *batch.GetConvertDialog();
        for (int shown = 0; shown < 2; ++shown) {
            button->click();
            ASSERT_TRUE(clip.isVisible());
            EXPECT_EQ(clip.GetSource().count, 1);
            auto* channels = Item<QTreeWidget>(clip, CDlgConvert::kFileListId);
            ASSERT_EQ(channels->topLevelItemCount(), 1);
            const QDateTime start = GroupStart(Record(m_group));
            EXPECT_EQ(Item<QDateTimeEdit>(clip, CDlgConvert::kStartId)->time(), start.addSecs(1).time());
            EXPECT_EQ(Item<QDateTimeEdit>(clip, CDlgConvert::kEndId)->time(), start.addSecs(3).time());
            if (shown == 0) SaveOnScreens({testsupport::Grab(batch), testsupport::Grab(clip)}, "batch-clip-pending", language);
            button->click();
            EXPECT_FALSE(clip.isVisible());
        }
        clip.OnStartStop();
        EXPECT_TRUE(std::find(m_boxes.begin(), m_boxes.end(), Text(LangId::NothingChecked)) == m_boxes.end());
        ASSERT_TRUE(ProcessUntil([&] { return !clip.IsConverting(); }, 180000));
    });
}

// The batch list opens over its owner's window, and its clip dialog over
// the list (it opened at the screen's top-left corner: it was centred on the
// list while the list was being made, before the list had a place).
TEST_F(BatchDialog, TheListAndItsClipDialogOpenOverTheWindow)
{
    QWidget window;
    window.setGeometry(500, 300, 1000, 700);
    window.show();
    CDlgConvertBatch batch;
    ASSERT_TRUE(batch.CreateHidden(&window));
    batch.AddJob(Record(m_group), {}, 0, 2);
    batch.show();
    const auto centre = [](const QWidget& widget) { return widget.geometry().center(); };
    EXPECT_LE((centre(batch) - centre(window)).manhattanLength(), 2);
    auto* button = qobject_cast<QAbstractButton*>(mfcx::GetDlgItem(&batch, CDlgConvertBatch::kShowConvertId));
    ASSERT_NE(button, nullptr);
    button->click();
    CDlgConvert& clip = *batch.GetConvertDialog();
    ASSERT_TRUE(clip.isVisible());
    EXPECT_LE((centre(clip) - centre(batch)).manhattanLength(), 2)
        << clip.geometry().x() << "," << clip.geometry().y();
    // Where the user moves it, it stays.
    button->click();
    clip.move(40, 30);
    button->click();
    EXPECT_EQ(clip.pos(), QPoint(40, 30));
    button->click();
}

// On a full disk each job fails, is shown so, and leaves nothing.
TEST_F(BatchDialog, JobsOntoAFullDiskFailAndLeaveNothing)
{
    testsupport::FullDisk disk(4096);
    CSetting::GetInstance()->SetPath(disk.Folder());
    m_batch.AddJob(Record(m_group), {}, 0, 2);
    m_batch.AddJob(Record(m_group), {}, 1, 3);
    disk.Fill();
    m_batch.OnStartStop();
    Tick();
    Tick();
    EXPECT_EQ(States(), (std::vector<State>{State::Failed, State::Failed})) << disk.Kind();
    EXPECT_FALSE(m_batch.IsRunning());
    EXPECT_EQ(std::count_if(m_boxes.begin(), m_boxes.end(),
                            [](const QString& box) { return box.startsWith(Text(LangId::ConvertFailed)); }),
              2);
    EXPECT_TRUE(fs::is_empty(disk.Path()));
}

TEST_F(BatchDialog, TheClipMarkCommandQueuesJobsWithTheirMarks)
{
    CRecGroupList list;
    list.Assign({DemoGroup(apptest::Demo().recordings.at(0))});
    CDlgVideo view;
    view.SetGroupList(&list);
    ASSERT_TRUE(view.Create(nullptr, mfcx::Rect(0, 0, 804, 604), 154, false));
    view.SetPluginName("libmerrow_dax.so");
    ASSERT_TRUE(view.PlayFileAt(0));
    view.GetPlayer().Pause(1);
    CDlgConvertBatch* batch = view.GetBatchDialog();
    ASSERT_NE(batch, nullptr);
    CDlgCtrlBar& bar = view.GetCtrlBar();

    auto markAt = [&](int ms) {
        ASSERT_TRUE(view.GetPlayer().SetPlayTime(ms));
        ASSERT_TRUE(ProcessUntil([&] { return view.GetPlayer().GetPlayTime() / 1000 == ms / 1000; }, 5000));
        view.OnPlayControl(1194);
    };
    // The second mark comes first: the job's range is ordered. A mark at
    // the start's second is ignored.
    markAt(3000);
    markAt(3000);
    EXPECT_EQ(batch->GetJobCount(), 0);
    markAt(1000);
    ASSERT_EQ(batch->GetJobCount(), 1);
    EXPECT_EQ(batch->GetJobs()[0].start, 1);
    EXPECT_EQ(batch->GetJobs()[0].end, 3);
    EXPECT_EQ(bar.GetClipMarkCount(), 1);
    markAt(2000);
    EXPECT_EQ(batch->GetJobCount(), 1); // a new start only
    markAt(0);
    ASSERT_EQ(batch->GetJobCount(), 2);
    EXPECT_EQ(bar.GetClipMarkCount(), 2);

    // Removing checked rows takes their marks along, last to first.
    Item<QTreeWidget>(*batch, CDlgConvertBatch::kListId)->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    batch->RemoveChecked();
    EXPECT_EQ(batch->GetJobCount(), 1);
    EXPECT_EQ(batch->GetJobs()[0].start, 0);
    EXPECT_EQ(bar.GetClipMarkCount(), 1);

    // The convert command shows the queue while it holds jobs.
    view.OnPlayControl(1118);
    EXPECT_TRUE(batch->isVisible());
    view.StopPlay();
    view.DestroyWindow();
}

} // namespace
} // namespace evidencetest
