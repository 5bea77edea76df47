#pragma once

// The clip and convert dialog: cuts a time range out of recordings and
// converts it into MP4 files through the playback core's conversion.
// - By file (the default): the checked channels of one recording group,
//   each into a file of its own one after another, or merged into one
//   picture with the sound of a chosen channel, over a range inside the
//   group.
// - By channel and time: for each checked channel, every recording of that
//   channel in the search result that overlaps a time range, joined into
//   one file.
// Outputs go to the output folder of the settings under a name from the
// recording (or from the vehicle and the time), made safe and reserved by
// creating the file, so no output replaces another file. An output that
// cannot be made, a conversion that cannot start and a conversion whose
// file could not be finished are told as failures with their reason, never
// as done; an output that holds less than asked, or passes over damage of
// its recording, is told with what it holds and why. A conversion stopped
// before its end (by the user, the dialog's or the program's end) leaves
// no file.
//
// The video view makes one, hidden, and shows it with the group that plays;
// the batch conversion dialog owns another that runs its jobs.
//
// Thread: the user-interface thread. The core's conversion worker only
// posts its progress (WM_TASK_PROGRESS) to the dialog's window id.

#include "AVConvertor.h"
#include "ConvertRules.h"
#include "DlgToolBase.h"
#include "FolderAlias.h"
#include "OutputRows.h"
#include "RecGroupItem.h"
#include "RegularFile.h"
#include "TimeEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDlgConvert : public CDlgToolBase
{
public:
    static constexpr UINT kFileListId = 1023;
    static constexpr UINT kChannelListId = 1024;
    static constexpr UINT kSpanId = 1030;
    static constexpr UINT kStartId = 1032;
    static constexpr UINT kEndId = 1033;
    static constexpr UINT kChannelStartId = 1041;
    static constexpr UINT kChannelEndId = 1043;
    static constexpr UINT kNameRuleId = 1040;
    static constexpr UINT kAudioId = 1034;
    static constexpr UINT kByChannelId = 1215;
    static constexpr UINT kMergeId = 1220;

    // How the last conversion run ended.
    enum class RunResult
    {
        None,       // nothing ran since the last start
        Done,       // every output was written
        Incomplete, // every output was written, but one holds less than asked or
                    // passes over damage (GetRunNotes says which and why)
        Failed,     // an output failed (or could not start)
        Stopped,    // the user stopped it
    };

    CDlgConvert();
    ~CDlgConvert() override;

    // Where the search result (its groups, as pointers) comes from: the
    // main window's, which outlives the dialog; null for none. It lists the
    // channels to clip by channel and time; a start takes what it needs of
    // it, so a run never reads a search made after its start.
    void SetSearchResult(const std::vector<const _tagRecGroupItem*>* groups);
    // The group to clip, read by the plug-in that found it (empty: the
    // first that opens its files), all its channels checked, the range its
    // whole span. Ignored while a conversion runs.
    void SetSource(const _tagRecGroup& group, const _tagTerminalInfo& terminal, const std::string& plugin = {});
    // The recording it was shown with is no longer on screen (another was
    // searched or chosen): unless a conversion runs, it forgets the group
    // and the search result and hides.
    void ForgetSource();
    // The group it clips (empty when none).
    const _tagRecGroup& GetSource() const { return m_group; }
    // The range as offsets in seconds from the group's start (an end below
    // 0 or beyond the group: the group's end).
    void SetRange(int startSeconds, int endSeconds);
    // A start as by the start button for the batch queue: always by file,
    // and the completion message only when `notify`. True when a conversion
    // started.
    bool StartFromBatch(bool notify);
    bool IsConverting() const { return m_convertor && m_convertor->IsOpen(); }
    RunResult GetRunResult() const { return m_runResult; }
    // Of the last run, a line for each output that holds less than asked,
    // passes over damage of its recording or reaches its cut
    // (ConvertEndNote); the run is Incomplete only for the first two.
    const QStringList& GetRunNotes() const { return m_runNotes; }
    // The output of the conversion that runs or ran last.
    const std::string& GetOutputPath() const { return m_outputPath; }
    // The start or stop button.
    void OnStartStop();

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnSizeClient(int width, int height) override;
    bool OnCommand(UINT id, UINT code) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;
    void OnCancel() override;

private:
    enum class Step
    {
        Started,
        Skipped, // by channel and time: no recording of the channel in the range
        Failed,  // the user was told
    };
    struct Job
    {
        std::vector<std::string> paths;
        std::vector<int> channels;
    };

    // DlgConvert_Run.cpp
    bool CheckRange();
    bool CheckRangeByFile();
    bool CheckRangeByChannel();
    bool StartNext();
    bool StartMerged();
    // The start or stop of OnStartStop; a run started tells its end when
    // `tellsDone`.
    void StartOrStop(bool tellsDone);
    // Opens, names and starts one job.
    Step StartConvert(const Job& job, const std::vector<int>& rows, bool merge, int audioIndex);
    Step OpenJob(const Job& job, const std::vector<int>& rows, bool merge, int audioIndex, int& startMs,
                 int& endMs);
    // The rule's name of the job's output, tagged with the channel or as
    // merged where the rule alone would not tell the outputs apart.
    std::string OutputName(const Job& job, bool merge) const;
    void OnTaskProgress(int type, int value);
    void StopConvert();
    // Shows `message` with `reason` (a path, an error) below it; the run failed.
    void Fail(const QString& reason, LangId message = LangId::OutputFailed);
    void ShowDone();
    static void __stdcall OnConvertProgress(int type, int value, void* user);

    // DlgConvert.cpp
    void OnModeChanged();
    void OnListItemChanged();
    void FillAudioCombo();
    void FillChannelList();
    void UpdateFileTimeText();
    void EnableStartControls(bool enable);
    bool ByChannel() const { return m_byChannel.isChecked(); }

    QTreeWidget m_fileList;
    QTreeWidget m_channelList;
    QComboBox m_nameRule;
    QComboBox m_audio;
    CTimeEdit m_end;
    CTimeEdit m_channelEnd;
    CTimeEdit m_start;
    CTimeEdit m_channelStart;
    QLineEdit m_span;
    QCheckBox m_byChannel;
    QCheckBox m_merge;
    COutputRows m_rows;
    // Channels, recording time, range, start, end, audio channel, output
    // name.
    std::array<QLabel, 7> m_labels;

    QDateTime m_rangeStart;
    QDateTime m_rangeEnd;
    std::string m_plugin;
    _tagRecGroup m_group{};
    CFolderAlias::Hold m_groupHold; // keeps m_group's paths valid (a deep folder's short name)
    _tagTerminalInfo m_terminal{};
    QDateTime m_groupStart;
    QDateTime m_groupEnd;
    std::unique_ptr<CAVConvertor> m_convertor; // from OnInitDialog to OnDestroy
    bool m_filling = false;
    std::array<int, kMaxGroupChannels> m_queue{};
    bool m_notifyDone = false; // the run's end is to be told (ShowDone)
    // The run that goes tells its end: the start button's does, a batch
    // job's only when the batch asks (the batch tells its own end).
    bool m_tellsDone = true;
    int m_currentRow = -1;
    const std::vector<const _tagRecGroupItem*>* m_searchGroups = nullptr; // not owned
    // By channel and time: each queued channel's recordings in the range,
    // taken from the search result at the start.
    std::map<int, ChannelClip> m_channelClips;
    // The output of the running conversion: reserved by creating it, held
    // open until the conversion ends, and removed when nothing was written.
    CFileDescriptor m_outputFile;
    std::string m_outputPath;
    RunResult m_runResult = RunResult::None;
    QStringList m_runNotes;
    bool m_runIncomplete = false; // an output of the run holds less than asked
    // By channel and time: the channels without a recording in the range.
    std::vector<int> m_skippedChannels;
};
