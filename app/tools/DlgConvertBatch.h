#pragma once

// The batch conversion dialog: a queue of clips marked during playback
// (a recording group with a range), converted one after another through
// the dialog's own clip and convert dialog, each with its state shown:
// queued, converting, done, incomplete (its output holds less than asked or
// passes over damage: the row's tip and the run's end say what and why),
// failed, or not converted when a run ended before it. Each job is also a clip mark on the control bar's
// position bar.
//
// A run is moved on by a 2-second timer that looks whether the clip and
// convert dialog is idle again; the conversion that runs is never
// interrupted by the stop button, which only ends the run after it.
//
// Thread: the user-interface thread.

#include "CxButton.h"
#include "DlgToolBase.h"
#include "FolderAlias.h"
#include "RecGroupItem.h"

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDlgConvert;
class CDlgCtrlBar;

class CDlgConvertBatch : public CDlgToolBase
{
public:
    static constexpr UINT kListId = 1209;
    static constexpr UINT kStartStopId = 1011;
    static constexpr UINT kShowConvertId = 1192;
    static constexpr UINT kRunTimer = 1;
    static constexpr UINT kRunTimerMs = 2000;

    enum class JobState
    {
        NotQueued = 0,
        Queued = 1,
        Converting = 2,
        Done = 3,
        NotConverted = 4, // a run ended before it
        Failed = 5,       // its conversion could not start or failed
        Incomplete = 6,   // converted, but its output holds less than asked or passes over damage
    };

    struct Job
    {
        _tagRecGroup group;
        CFolderAlias::Hold hold; // keeps the group's paths valid (a deep folder's short name)
        std::string plugin; // the plug-in that found the group
        int start; // seconds after the group's start
        int end;
        JobState state;
        QString note; // Incomplete: what the output holds and why
    };

    CDlgConvertBatch();
    ~CDlgConvertBatch() override;

    // The control bar that draws the jobs' clip marks (null: none).
    void SetCtrlBar(CDlgCtrlBar* bar) { m_ctrlBar = bar; }
    // The group on screen (null: none): the bar shows the marks of its jobs
    // only.
    void SetShownGroup(const _tagRecGroup* group);

    // A checked job for the clip of the group, read by the plug-in, and its
    // mark on the control bar.
    void AddJob(const _tagRecGroup& group, const std::string& plugin, int start, int end);
    // Every job and mark gone.
    void ClearJobs();
    // Another folder is shown: the jobs of the one before go (after the run
    // in progress, whose jobs are converted as queued), and the clip dialog
    // forgets the job it showed.
    void ForgetFolder();
    int GetJobCount() const { return static_cast<int>(m_jobs.size()); }
    const std::vector<Job>& GetJobs() const { return m_jobs; }
    bool IsRunning() const { return m_running; }
    CDlgConvert* GetConvertDialog() const { return m_convert.get(); }

    // The start or stop button.
    void OnStartStop();
    // What the run timer does: when the clip and convert dialog is idle,
    // the job it ran gets its state and the next queued job starts, or the
    // run ends.
    void OnRunTimer();
    // The context menu's commands (ignored while a run is in progress).
    void CheckAll();
    void InvertChecks();
    void RemoveChecked();
    void RemoveUnchecked();
    void RemoveSelected();
    // The job's clip in the clip and convert dialog, shown (not while a
    // run is in progress).
    void OpenJob(int index);
    // The clip and convert button: shows or hides that dialog; with no
    // group in it, it shows a job's clip (the selected one, else the first
    // checked one).
    void ToggleConvertDialog();

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnSizeClient(int width, int height) override;
    bool OnCommand(UINT id, UINT code) override;
    void OnTimer(UINT id) override;
    void OnCancel() override;

private:
    void StartJob(int index);
    void EndRun();
    void RefreshRow(int index);
    // While a run is in progress the rows' boxes take no clicks.
    void SetRowsCheckable(bool checkable);
    // Removes, from the last row to the first, the jobs the test picks.
    void RemoveRows(const std::function<bool(int row)>& pick);
    void ShowContextMenu(const QPoint& at);
    // The bar's marks: those of the jobs of the group on screen.
    void RefreshMarks();

    QTreeWidget m_list;
    std::vector<Job> m_jobs; // in list order
    std::unique_ptr<CDlgConvert> m_convert; // from OnInitDialog to OnDestroy
    int m_current = -1;
    bool m_running = false;
    CDlgCtrlBar* m_ctrlBar = nullptr; // not owned; may be null
    std::optional<_tagRecGroup> m_shownGroup; // the group on screen
    bool m_forgetAfterRun = false;            // another folder was shown during the run
    CCxButton m_startStop;
    CCxButton m_showConvert;
};
