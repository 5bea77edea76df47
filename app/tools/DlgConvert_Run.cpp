// The clip and convert dialog's conversions: the checks of a start, the
// chain of per-channel conversions, the merged conversion, output names and
// the progress the core posts.

#include "ConvertRules.h"
#include "DlgConvert.h"
#include "FileUtil.h"
#include "Language.h"
#include "MsgBox.h"
#include "ReadProblemText.h"
#include "RecordedText.h"
#include "RegularFile.h"
#include "Setting.h"
#include "TimeHelpers.h"
#include "ToolDialogs.h"
#include "UniqueFile.h"
#include "WindowMessages.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Outputs take "name_1" ... up to this suffix before the names run out.
constexpr int kMaxNameSuffix = 9999;

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// The paths as the core's table of MAX_PATH-byte entries (each path came
// from such an entry, so it fits).
class PathTable
{
public:
    explicit PathTable(const std::vector<std::string>& paths) : m_entries(paths.size())
    {
        for (size_t i = 0; i < paths.size(); ++i) {
            const size_t length = std::min(paths[i].size(), size_t{MAX_PATH - 1});
            std::memcpy(m_entries[i].data(), paths[i].data(), length);
        }
    }
    char (*Data())[MAX_PATH] { return reinterpret_cast<char (*)[MAX_PATH]>(m_entries.data()); }
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<std::array<char, MAX_PATH>> m_entries{};
};

} // namespace

void CDlgConvert::OnStartStop()
{
    StartOrStop(true);
}

void CDlgConvert::StartOrStop(bool tellsDone)
{
    if (!m_convertor) return;
    if (IsConverting()) {
        StopConvert();
        // Stopped before its end, the output is gone (the core removed it).
        m_rows.output.clear();
        m_runResult = RunResult::Stopped;
        return;
    }
    m_runResult = RunResult::None;
    m_runNotes.clear();
    m_runIncomplete = false;
    m_skippedChannels.clear();
    m_tellsDone = tellsDone;
    if (!CheckRange()) return;
    if (m_merge.isChecked() && !ByChannel()) {
        StartMerged();
    } else {
        StartNext();
    }
}

bool CDlgConvert::StartFromBatch(bool notify)
{
    if (!m_convertor || IsConverting()) return false;
    // The job's range is a range of the file: the batch converts by file.
    if (ByChannel()) m_byChannel.setChecked(false);
    StartOrStop(notify);
    return IsConverting();
}

bool CDlgConvert::CheckRange()
{
    m_queue.fill(-1);
    return ByChannel() ? CheckRangeByChannel() : CheckRangeByFile();
}

bool CDlgConvert::CheckRangeByFile()
{
    const std::vector<int> rows = CheckedRows(m_fileList);
    if (rows.empty()) {
        ShowMessageBox(LangId::NothingChecked);
        m_fileList.setFocus();
        return false;
    }
    std::copy(rows.begin(), rows.begin() + std::min(rows.size(), m_queue.size()), m_queue.begin());
    m_rangeStart = m_start.dateTime();
    m_rangeEnd = m_end.dateTime();
    // A range reaching beyond the group is held to it without a word.
    if (m_groupStart.isValid() && m_rangeStart < m_groupStart) m_rangeStart = m_groupStart;
    if (m_groupEnd.isValid() && m_rangeEnd > m_groupEnd) m_rangeEnd = m_groupEnd;
    if (m_rangeStart > m_rangeEnd) {
        ShowMessageBox(LangId::InvalidTimeRange);
        m_start.setFocus();
        return false;
    }
    return true;
}

bool CDlgConvert::CheckRangeByChannel()
{
    size_t queued = 0;
    // Each row carries its channel: the rows list every channel of the
    // search result, not the channels of its first group.
    for (int row = 0; row < m_channelList.topLevelItemCount() && queued < m_queue.size(); ++row) {
        const QTreeWidgetItem* item = m_channelList.topLevelItem(row);
        if (item->checkState(0) == Qt::Checked) m_queue[queued++] = item->data(0, Qt::UserRole).toInt();
    }
    if (queued == 0) {
        ShowMessageBox(LangId::NoChannelChecked);
        m_channelList.setFocus();
        return false;
    }
    m_rangeStart = m_channelStart.dateTime();
    m_rangeEnd = m_channelEnd.dateTime();
    if (m_rangeEnd <= m_rangeStart) {
        ShowMessageBox(LangId::InvalidTimeRange);
        m_channelStart.setFocus();
        return false;
    }
    // The run converts what the search result holds now, whatever is
    // searched while it runs.
    m_channelClips.clear();
    for (size_t i = 0; i < queued && m_searchGroups != nullptr; ++i)
        m_channelClips[m_queue[i]] = CollectChannelClip(*m_searchGroups, m_queue[i], m_rangeStart, m_rangeEnd);
    return true;
}

bool CDlgConvert::StartNext()
{
    for (int& entry : m_queue) {
        if (entry < 0) continue;
        const int taken = std::exchange(entry, -1);
        Job job;
        if (ByChannel()) {
            job.channels.push_back(taken);
        } else {
            if (taken >= m_group.count) continue;
            job.paths.emplace_back(m_group.path[taken]);
            job.channels.push_back(m_group.channel[taken]);
            m_currentRow = taken;
        }
        const Step step = StartConvert(job, {}, false, 0);
        if (step == Step::Started) return true;
        // A channel without recordings in the range is passed over; any
        // other failure ends the run (the user was told).
        if (step == Step::Failed) return false;
    }
    ShowDone();
    return false;
}

bool CDlgConvert::StartMerged()
{
    Job job;
    std::vector<int> rows;
    for (const int entry : m_queue) {
        if (entry < 0 || entry >= m_group.count) continue;
        job.paths.emplace_back(m_group.path[entry]);
        job.channels.push_back(m_group.channel[entry]);
        rows.push_back(entry);
    }
    const int chosen = m_audio.currentIndex() >= 0 ? m_audio.currentData().toInt() : -1;
    const auto audio = std::find(job.channels.begin(), job.channels.end(), chosen);
    const int audioIndex = audio == job.channels.end() ? 0 : static_cast<int>(audio - job.channels.begin());
    return StartConvert(job, rows, true, audioIndex) == Step::Started;
}

CDlgConvert::Step CDlgConvert::OpenJob(const Job& job, const std::vector<int>& rows, bool merge, int audioIndex, int& startMs,
                          int& endMs)
{
    int result = 0;
    if (ByChannel()) {
        const int channel = job.channels.front();
        const auto taken = m_channelClips.find(channel);
        const ChannelClip clip = taken != m_channelClips.end() ? taken->second : ChannelClip{};
        if (clip.paths.empty()) {
            m_skippedChannels.push_back(channel);
            return Step::Skipped;
        }
        PathTable files(clip.paths);
        result = m_convertor->OpenConvertMerge(m_plugin.empty() ? nullptr : m_plugin.c_str(), files.Data(), channel,
                                               files.Count(), 0, nullptr, 0);
        startMs = clip.startSeconds * 1000;
        endMs = clip.endSeconds * 1000;
    } else {
        PathTable files(job.paths);
        std::vector<int> channels = job.channels;
        std::vector<int> widths(job.paths.size()), heights(job.paths.size());
        result = m_convertor->OpenConvert(m_plugin.empty() ? nullptr : m_plugin.c_str(), files.Data(),
                                          channels.data(), files.Count(), merge ? 1 : 0, audioIndex, widths.data(),
                                          heights.data());
        if (result == 0) {
            const std::vector<int> shown = merge ? rows : std::vector<int>{m_currentRow};
            for (size_t i = 0; i < shown.size() && i < widths.size(); ++i) {
                QTreeWidgetItem* row = m_fileList.topLevelItem(shown[i]);
                if (row != nullptr && widths[i] != 0 && heights[i] != 0)
                    row->setText(1, QString::asprintf("%d X %d", widths[i], heights[i]));
            }
        }
        const ClipMs clip = ClipMilliseconds(DiffTimeOfDay(m_rangeStart, m_groupStart),
                                             DiffTimeOfDay(m_rangeEnd, m_groupStart), m_group.durationMs);
        startMs = clip.startMs;
        endMs = clip.endMs;
    }
    if (IsConverting()) return Step::Started;
    // A refused password was the user's choice: nothing more to say.
    if (result != 2) ShowMessageBox(LangId::OpenFailed);
    m_runResult = RunResult::Failed;
    return Step::Failed;
}

std::string CDlgConvert::OutputName(const Job& job, bool merge) const
{
    // The channel's number leads a by-channel-and-time name.
    if (ByChannel()) return ChannelTimeOutputName(job.channels.front() + 1, m_rangeStart, m_rangeEnd);
    const int channelNumber = job.channels.empty() ? 1 : job.channels.front() + 1;
    if (m_nameRule.currentIndex() == 0) {
        return TaggedName(FileOutputName(job.paths.front(), m_groupStart, m_rangeStart),
                          merge ? kMergedTag : ChannelTag(channelNumber));
    }
    if (m_nameRule.currentIndex() == 1) {
        // The vehicle's name ends with the channel's number already.
        const std::string plate = RecordedText(m_terminal.text[2], kTerminalTextLength).toStdString();
        return TaggedName(VehicleOutputName(plate, QDateTime::currentDateTime(), channelNumber),
                          merge ? kMergedTag : "");
    }
    return {};
}

CDlgConvert::Step CDlgConvert::StartConvert(const Job& job, const std::vector<int>& rows, bool merge, int audioIndex)
{
    int startMs = 0;
    int endMs = 0;
    const Step opened = OpenJob(job, rows, merge, audioIndex, startMs, endMs);
    if (opened != Step::Started) return opened;

    // The output name is made safe and reserved by creating the file empty;
    // the core takes such a file and refuses anything else put at the path
    // meanwhile, so nothing else is written or replaced.
    CSetting* setting = CSetting::GetInstance();
    const std::string folder = setting->GetOutputPath(true);
    m_rows.ShowFolderUsed(folder, setting->TakeRefusedOutputPath());
    std::string name = CleanFileName(OutputName(job, merge));
    if (name.empty()) name = "output";
    std::string path;
    m_outputFile = CreateUniqueFile(folder + name, ".mp4", kMaxNameSuffix, path);
    if (!m_outputFile.IsOpen()) {
        // No path: no free name fits the path limit.
        const int error = path.empty() ? ENAMETOOLONG : errno;
        const std::string candidate = path.empty() ? folder + name + ".mp4" : path;
        const QString reason = QString::fromStdString(candidate) + ": " + WriteErrorWords(error);
        m_convertor->CloseConvert();
        Fail(reason);
        return Step::Failed;
    }
    m_outputPath = path;
    m_convertor->SetConvertCallBack(GetSafeHwnd(), &CDlgConvert::OnConvertProgress);
    const int gap = std::max(setting->GetTwoFrameDiffTime(), 0);
    if (!m_convertor->StartConvert(startMs, endMs, path.c_str(), gap)) {
        m_rows.output.clear();
        StopConvert();
        Fail(QString::fromStdString(path));
        return Step::Failed;
    }
    m_rows.output.setText(QString::fromStdString(path));
    m_rows.progress.setValue(0);
    EnableStartControls(false);
    return Step::Started;
}

void __stdcall CDlgConvert::OnConvertProgress(int type, int value, void* user)
{
    if (type == CAVConvert::kEnd || type == CAVConvert::kProgress || type == CAVConvert::kFailed)
        mfcx::PostMsg(static_cast<HWND>(user), WM_TASK_PROGRESS, static_cast<WPARAM>(type), value);
}

void CDlgConvert::OnTaskProgress(int type, int value)
{
    if (!IsConverting()) return;
    switch (type) {
    case CAVConvert::kProgress:
        m_rows.progress.setValue(std::clamp(value, 0, 100));
        break;
    case CAVConvert::kEnd: {
        m_rows.progress.setValue(100);
        // What the output holds of the range, told before the job goes.
        _tagConvertEnd end{};
        if (m_convertor->GetConvertEnd(&end)) {
            const QString note = ConvertEndNote(QString::fromUtf8(PathNamePart(m_outputPath.c_str())), end);
            if (!note.isEmpty()) m_runNotes << note;
            if (!ConvertEndComplete(end)) m_runIncomplete = true;
        }
        StopConvert();
        m_notifyDone = m_tellsDone;
        if (m_runResult == RunResult::None || m_runResult == RunResult::Done)
            m_runResult = m_runIncomplete ? RunResult::Incomplete : RunResult::Done;
        if (m_merge.isChecked() && !ByChannel()) {
            ShowDone();
        } else {
            StartNext();
        }
        break;
    }
    case CAVConvert::kFailed:
        // The core found no picture, could not finish the file, or a track
        // of the source is missing from it: never done.
        StopConvert();
        Fail(QString::fromStdString(m_outputPath), LangId::ConvertFailed);
        break;
    default:
        break;
    }
}

void CDlgConvert::StopConvert()
{
    m_convertor->StopConvert();
    EnableStartControls(true);
    m_convertor->CloseConvert();
    if (!m_outputFile.IsOpen()) return;
    // An output that received nothing is no output: its reserved name goes.
    struct stat status{};
    if (fstat(m_outputFile.Get(), &status) == 0 && status.st_size == 0)
        RemoveOutputFile(m_outputPath.c_str(), IdentityOf(m_outputFile.Get()));
    m_outputFile.Close();
}

void CDlgConvert::Fail(const QString& reason, LangId message)
{
    m_runResult = RunResult::Failed;
    ShowMessageBox(Text(message) + '\n' + reason);
}

void CDlgConvert::ShowDone()
{
    // Channels passed over are always told, so a run that converted
    // nothing does not end in silence.
    QStringList lines;
    if (std::exchange(m_notifyDone, false)) {
        // Done only where every output holds what was asked; then what each
        // that does not holds and why, and where a range reached a cut.
        lines << Text(m_runIncomplete ? LangId::TaskDoneIncomplete : LangId::TaskDone);
        lines << m_runNotes;
    }
    for (const int channel : m_skippedChannels)
        lines << Text(LangId::NoRecordingInRange) + ' ' + Text(LangId::ChannelWord) + QString::number(channel + 1);
    if (!lines.isEmpty()) ShowMessageBox(lines.join('\n'));
}
