/*
 * Keeps a queue of clip conversion jobs and runs them one at a time through a hidden clip and
 * convert dialog. Each job in m_jobs matches the list row at the same index: adding, removing and
 * refreshing always touch both. Start marks the checked rows Queued and starts the first one. A
 * repeating timer then waits until the convert dialog is idle, records that job's result, and
 * either starts the next Queued job or ends the run with a summary. The control bar shows clip
 * marks only for the jobs whose group matches the group on screen.
 */
#include "DlgConvertBatch.h"

#include "ControlId.h"
#include "ConvertRules.h"
#include "DialogHelpers.h"
#include "DlgConvert.h"
#include "DlgCtrlBar.h"
#include "FolderAlias.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "ToolDialogs.h"

#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Initial width and height of the dialog, applied in the constructor.
constexpr mfcx::Size kSize(760, 420);

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// NotQueued has no case, so it falls to the default and a row that was never queued shows an empty
// status cell.
QString StateText(CDlgConvertBatch::JobState state)
{
    switch (state) {
    case CDlgConvertBatch::JobState::Queued: return Text(LangId::JobQueued);
    case CDlgConvertBatch::JobState::Converting: return Text(LangId::JobConverting);
    case CDlgConvertBatch::JobState::Done: return Text(LangId::JobDone);
    case CDlgConvertBatch::JobState::Incomplete:
        return Text(LangId::JobIncomplete);
    case CDlgConvertBatch::JobState::NotConverted: return Text(LangId::JobNotConverted);
    case CDlgConvertBatch::JobState::Failed: return Text(LangId::JobFailed);
    default: return {};
    }
}

} // namespace

CDlgConvertBatch::CDlgConvertBatch() : m_list(this), m_startStop(this), m_showConvert(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_list, kListId);
}

CDlgConvertBatch::~CDlgConvertBatch() = default;

bool CDlgConvertBatch::OnInitDialog()
{
    CDlgToolBase::OnInitDialog();
    SetTitle(Text(LangId::BatchTitle));
    // Column 0 holds the check box; its header is replaced by "#" and its text is the job's
    // 1-based number.
    SetupCheckList(m_list, {{LangId::ChannelWord, 40},
                            {LangId::MapStatus, 100},
                            {LangId::ChannelCount, 80},
                            {LangId::StartTime, 80},
                            {LangId::EndTime, 80},
                            {LangId::FilePath, 360}});
    m_list.headerItem()->setText(0, QStringLiteral("#"));
    m_list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list.setContextMenuPolicy(Qt::CustomContextMenu);
    // The row's index is also the job's index in m_jobs, because rows and jobs are kept in the
    // same order.
    QObject::connect(&m_list, &QTreeWidget::customContextMenuRequested, this,
                     [this](const QPoint& at) { ShowContextMenu(at); });
    QObject::connect(&m_list, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* row) { OpenJob(m_list.indexOfTopLevelItem(row)); });
    CreateWideButton(m_startStop, this, kStartStopId, LangId::StartConvert, 100);
    CreateWideButton(m_showConvert, this, kShowConvertId, LangId::ClipAndConvert, 140);
    m_convert = std::make_unique<CDlgConvert>();
    // If the hidden dialog cannot be created, m_convert stays null, and each method that needs it
    // checks for null and returns early.
    if (!m_convert->CreateHidden(this)) m_convert.reset();
    return true;
}

void CDlgConvertBatch::OnDestroy()
{
    // The timer is killed before m_convert is destroyed, so no tick reaches OnRunTimer after the
    // dialog is gone.
    KillTimer(kRunTimer);
    if (m_convert) m_convert->DestroyWindow();
    m_convert.reset();
    CDlgToolBase::OnDestroy();
}

void CDlgConvertBatch::OnSizeClient(int width, int height)
{
    // The list fills the space under the title and leaves 50 pixels for the buttons; at width 760
    // the start/stop button sits at x 644 and the clip button at x 494.
    const int top = GetTitleHeight() + 10;
    m_list.setGeometry(16, top, width - 32, height - top - 50);
    // The buttons are created in OnInitDialog, so a resize before that moves only the list.
    if (m_startStop.IsCreated()) {
        MoveTo(width - 116, height - 40, &m_startStop);
        MoveTo(width - 266, height - 40, &m_showConvert);
    }
}

bool CDlgConvertBatch::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case kStartStopId:
        OnStartStop();
        return true;
    case kShowConvertId:
        ToggleConvertDialog();
        return true;
    default:
        return CDlgToolBase::OnCommand(id, code);
    }
}

void CDlgConvertBatch::OnTimer(UINT id)
{
    if (id == kRunTimer) OnRunTimer();
    CDlgToolBase::OnTimer(id);
}

void CDlgConvertBatch::OnCancel()
{
    if (m_running) {
        // Cancel keeps the run going and the dialog open; OK ends the run after the current
        // conversion. The dialog is then only hidden, so the jobs stay.
        if (ShowMessageBox(LangId::StopTaskQuestion, MB_OKCANCEL) != mfcx::kIdOk) return;
        OnStartStop();
    }
    hide();
}

void CDlgConvertBatch::AddJob(const _tagRecGroup& group, const std::string& plugin, int start, int end)
{
    // path[0] may fill all MAX_PATH bytes with no terminator, so strnlen bounds its length.
    const CFolderAlias::Hold hold =
        CFolderAlias::HoldOf(std::string(group.path[0], strnlen(group.path[0], MAX_PATH)));
    m_jobs.push_back(Job{group, hold, plugin, start, end, JobState::NotQueued, {}});
    AddCheckedRow(m_list, {QString::number(m_jobs.size())});
    RefreshRow(static_cast<int>(m_jobs.size()) - 1);
    RefreshMarks();
}

void CDlgConvertBatch::ClearJobs()
{
    m_jobs.clear();
    m_list.clear();
    RefreshMarks();
}

void CDlgConvertBatch::SetShownGroup(const _tagRecGroup* group)
{
    m_shownGroup.reset();
    if (group != nullptr) m_shownGroup = *group;
    RefreshMarks();
}

void CDlgConvertBatch::RefreshMarks()
{
    if (m_ctrlBar == nullptr) return;
    m_ctrlBar->ClearClipMarks();
    if (!m_shownGroup) return;
    for (const Job& job : m_jobs)
        if (std::memcmp(&job.group, &*m_shownGroup, sizeof job.group) == 0) m_ctrlBar->AddClipMark(job.start, job.end);
}

void CDlgConvertBatch::ForgetFolder()
{
    if (m_running) {
        // The clear is deferred: EndRun resets the flag and calls this again once m_running is
        // false.
        m_forgetAfterRun = true;
        return;
    }
    ClearJobs();
    if (m_convert) m_convert->ForgetSource();
}

void CDlgConvertBatch::RefreshRow(int index)
{
    QTreeWidgetItem* row = m_list.topLevelItem(index);
    // Also guards a refresh for an index that has no row.
    if (row == nullptr) return;
    const Job& job = m_jobs[static_cast<size_t>(index)];
    const QDateTime start = GroupStart(job.group);
    row->setText(0, QString::number(index + 1));
    row->setText(1, StateText(job.state));
    row->setToolTip(1, job.note);
    row->setText(2, QString::number(job.group.count));
    row->setTextAlignment(2, Qt::AlignCenter);
    // Times are the group's start plus the job's offsets in seconds; a group starting at 08:00:00
    // with start 90 shows 08:01:30.
    row->setText(3, start.addSecs(job.start).toString(QStringLiteral("HH:mm:ss")));
    row->setText(4, start.addSecs(job.end).toString(QStringLiteral("HH:mm:ss")));
    row->setText(5, QString::fromStdString(CFolderAlias::Real(
                        std::string(job.group.path[0], strnlen(job.group.path[0], MAX_PATH)))));
}

void CDlgConvertBatch::OnStartStop()
{
    if (m_running) {
        // The conversion that runs goes on; the next tick after it ends the
        // run.
        m_running = false;
        // The button stays disabled until EndRun re-enables it, so a new run cannot start while
        // the current conversion finishes.
        m_startStop.EnableWindow(false);
        m_startStop.SetText(Text(LangId::StartConvert));
        return;
    }
    int queued = 0;
    for (int i = 0; i < GetJobCount(); ++i) {
        Job& job = m_jobs[static_cast<size_t>(i)];
        // Unchecked rows left over from an earlier run (Queued, NotConverted, Failed) go back to
        // NotQueued, while Done and Incomplete keep their result.
        if (m_list.topLevelItem(i)->checkState(0) == Qt::Checked) {
            job.state = JobState::Queued;
            ++queued;
        } else if (job.state != JobState::NotQueued && job.state != JobState::Done &&
                   job.state != JobState::Incomplete) {
            job.state = JobState::NotQueued;
        }
        RefreshRow(i);
    }
    if (queued == 0) {
        ShowMessageBox(LangId::NothingChecked);
        return;
    }
    m_startStop.SetText(Text(LangId::StopConvert));
    m_running = true;
    SetRowsCheckable(false);
    // At least one job is Queued at this point, so first never equals end().
    const auto first = std::find_if(m_jobs.begin(), m_jobs.end(), [](const Job& job) { return job.state == JobState::Queued; });
    m_current = static_cast<int>(first - m_jobs.begin());
    StartJob(m_current);
    // If the first job fails to start, the first tick finds the converter idle and settles the job
    // from its run result.
    SetTimer(kRunTimer, kRunTimerMs);
}

void CDlgConvertBatch::StartJob(int index)
{
    Job& job = m_jobs[static_cast<size_t>(index)];
    // Only a Queued job starts; any other state leaves the job untouched.
    if (job.state != JobState::Queued) return;
    job.state = JobState::Converting;
    job.note.clear();
    RefreshRow(index);
    if (!m_convert) return;
    // false suppresses the convert dialog's own end message; the batch gives one summary in EndRun
    // instead.
    m_convert->SetSource(job.group, _tagTerminalInfo{}, job.plugin);
    m_convert->SetRange(job.start, job.end);
    m_convert->StartFromBatch(false);
}

void CDlgConvertBatch::OnRunTimer()
{
    // While a conversion runs, the timer keeps firing and each tick returns here.
    if (!m_convert || m_convert->IsConverting()) return;
    KillTimer(kRunTimer);
    if (m_current >= 0 && m_current < GetJobCount()) {
        // Unchecking the finished row stops a later Start from queuing it again.
        m_list.topLevelItem(m_current)->setCheckState(0, Qt::Unchecked);
        Job& job = m_jobs[static_cast<size_t>(m_current)];
        // Only a job still marked Converting takes the result: Stopped becomes NotConverted, and
        // anything other than Done or Incomplete becomes Failed.
        if (job.state == JobState::Converting) {
            switch (m_convert->GetRunResult()) {
            case CDlgConvert::RunResult::Done:
                job.state = JobState::Done;
                job.note = m_convert->GetRunNotes().join('\n'); // a range that reached a cut
                break;
            case CDlgConvert::RunResult::Incomplete:
                job.state = JobState::Incomplete;
                job.note = m_convert->GetRunNotes().join('\n');
                break;
            case CDlgConvert::RunResult::Stopped: job.state = JobState::NotConverted; break;
            default: job.state = JobState::Failed; break;
            }
        }
        RefreshRow(m_current);
    }
    if (m_running) {
        // The search begins at the current job, so earlier jobs are never restarted. After Stop,
        // m_running is false and the remaining Queued jobs fall through to EndRun, which marks
        // them NotConverted.
        for (int i = std::max(m_current, 0); i < GetJobCount(); ++i) {
            if (m_jobs[static_cast<size_t>(i)].state != JobState::Queued) continue;
            m_current = i;
            StartJob(i);
            SetTimer(kRunTimer, kRunTimerMs);
            return;
        }
    }
    EndRun();
}

void CDlgConvertBatch::EndRun()
{
    for (int i = 0; i < GetJobCount(); ++i) {
        Job& job = m_jobs[static_cast<size_t>(i)];
        if (job.state != JobState::Queued) continue;
        job.state = JobState::NotConverted;
        RefreshRow(i);
    }
    m_running = false;
    SetRowsCheckable(true);
    m_startStop.SetText(Text(LangId::StartConvert));
    m_startStop.EnableWindow(true);
    // Done, or what each incomplete job's output holds and why.
    QStringList lines;
    // Incomplete notes are listed first, then notes on Done jobs. For example, with job 2
    // incomplete and job 1 done with a note, the order is the header, job 2's note, then job 1's
    // note.
    for (int i = 0; i < GetJobCount(); ++i) {
        const Job& job = m_jobs[static_cast<size_t>(i)];
        if (job.state == JobState::Incomplete) lines << Text(LangId::JobNote).arg(i + 1).arg(job.note);
    }
    const bool incomplete = !lines.isEmpty();
    for (int i = 0; i < GetJobCount(); ++i) {
        const Job& job = m_jobs[static_cast<size_t>(i)];
        if (job.state == JobState::Done && !job.note.isEmpty())
            lines << Text(LangId::JobNote).arg(i + 1).arg(job.note);
    }
    lines.prepend(Text(incomplete ? LangId::TaskDoneIncomplete : LangId::TaskDone));
    ShowMessageBox(lines.join('\n'));
    // The flag is cleared before the call, and m_running is already false, so ForgetFolder clears
    // the jobs now instead of deferring again.
    if (std::exchange(m_forgetAfterRun, false)) ForgetFolder();
}

void CDlgConvertBatch::SetRowsCheckable(bool checkable)
{
    // The boxes stay shown; only the user's clicks are refused.
    for (int i = 0; i < m_list.topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list.topLevelItem(i);
        row->setFlags(checkable ? row->flags() | Qt::ItemIsUserCheckable : row->flags() & ~Qt::ItemIsUserCheckable);
    }
}

void CDlgConvertBatch::OpenJob(int index)
{
    // Refused during a run because the convert dialog is busy with the batch's job.
    if (m_running || !m_convert || index < 0 || index >= GetJobCount()) return;
    const Job& job = m_jobs[static_cast<size_t>(index)];
    m_convert->SetSource(job.group, _tagTerminalInfo{}, job.plugin);
    m_convert->SetRange(job.start, job.end);
    m_convert->show();
}

void CDlgConvertBatch::ToggleConvertDialog()
{
    if (!m_convert) return;
    if (m_convert->isVisible()) {
        m_convert->hide();
        return;
    }
    // With nothing to clip the dialog would open empty: it shows the
    // selected job, else the first one checked, else the first.
    if (m_convert->GetSource().count == 0 && !m_jobs.empty()) {
        const QList<QTreeWidgetItem*> selected = m_list.selectedItems();
        int job = selected.isEmpty() ? -1 : m_list.indexOfTopLevelItem(selected.front());
        // The loop stops at the first checked row because its condition needs job < 0; with no
        // selection and no checked row, std::max picks job 0.
        for (int i = 0; job < 0 && i < m_list.topLevelItemCount(); ++i)
            if (m_list.topLevelItem(i)->checkState(0) == Qt::Checked) job = i;
        OpenJob(std::max(job, 0));
        return;
    }
    m_convert->show();
}

void CDlgConvertBatch::CheckAll()
{
    if (m_running) return;
    for (int i = 0; i < m_list.topLevelItemCount(); ++i) m_list.topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void CDlgConvertBatch::InvertChecks()
{
    if (m_running) return;
    for (int i = 0; i < m_list.topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list.topLevelItem(i);
        row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void CDlgConvertBatch::RemoveChecked()
{
    RemoveRows([this](int row) { return m_list.topLevelItem(row)->checkState(0) == Qt::Checked; });
}

void CDlgConvertBatch::RemoveUnchecked()
{
    RemoveRows([this](int row) { return m_list.topLevelItem(row)->checkState(0) != Qt::Checked; });
}

void CDlgConvertBatch::RemoveSelected()
{
    RemoveRows([this](int row) { return m_list.topLevelItem(row)->isSelected(); });
}

void CDlgConvertBatch::RemoveRows(const std::function<bool(int row)>& pick)
{
    if (m_running) return;
    // Rows are walked from the last to the first, so erasing a row does not shift the indices of
    // rows still to be tested.
    for (int row = m_list.topLevelItemCount() - 1; row >= 0; --row) {
        if (!pick(row)) continue;
        m_jobs.erase(m_jobs.begin() + row);
        delete m_list.takeTopLevelItem(row);
    }
    // Every remaining row is refreshed so its number matches its new position.
    for (int row = 0; row < GetJobCount(); ++row) RefreshRow(row);
    RefreshMarks();
}

void CDlgConvertBatch::ShowContextMenu(const QPoint& at)
{
    if (m_running) return;
    QMenu menu(this);
    menu.addAction(Text(LangId::CheckAll), [this] { CheckAll(); });
    menu.addAction(Text(LangId::InvertChecks), [this] { InvertChecks(); });
    menu.addSeparator();
    // Delete is offered only when rows are selected; the menu does not open at all during a run.
    if (!m_list.selectedItems().isEmpty()) menu.addAction(Text(LangId::Delete), [this] { RemoveSelected(); });
    menu.addAction(Text(LangId::RemoveChecked), [this] { RemoveChecked(); });
    menu.addAction(Text(LangId::RemoveUnchecked), [this] { RemoveUnchecked(); });
    menu.exec(m_list.viewport()->mapToGlobal(at));
}
