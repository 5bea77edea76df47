/*
 * Runs the GPS export dialog: it checks the chosen channels and range, opens the recordings with
 * the GPS export library, and either lets the library write a text or KML file or writes an Excel
 * sheet itself from the frames the library hands back. A start builds a Job, either from all
 * queued channels at once or from one channel of m_queue at a time. ExportOneFile opens the
 * handle, names the output and starts the library; the library's end posts WM_TASK_PROGRESS, and
 * OnTaskProgress calls StopExport(true) before moving to the next queued channel. StopExport
 * closes the handle, which clears IsExporting, and finishes or drops m_sheet; failures go through
 * Fail, which stops the run.
 */
#include "GPSExport.h"

#include "ControlId.h"
#include "ConvertRules.h"
#include "DialogHelpers.h"
#include "ExcelSheet.h"
#include "FolderAlias.h"
#include "GlobalFont.h"
#include "Language.h"
#include "LogMgr.h"
#include "LogText.h"
#include "MsgBox.h"
#include "ReadProblemText.h"
#include "RegularFile.h"
#include "Setting.h"
#include "ToolDialogs.h"
#include "WindowMessages.h"


#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// The dialog's starting size; OnSizeClient lays the controls out from the client width it gets.
constexpr mfcx::Size kSize(620, 470);
// kRow is the step from one row of fields to the next in OnSizeClient; kLabelWidth is the labels'
// width, after which the fields start.
constexpr int kRow = 30;
constexpr int kLabelWidth = 110;
// Shown by the start and end editors, so only the time of day is edited and the date stays the one
// SetSource put in; also used for the end of the span text.
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
// The library's output type of each text type of the type box, and the
// tag that tells the outputs of one recording apart (the NMEA and the
// sensor texts both end in ".txt").
constexpr int kLibraryTypes[] = {GPS_EXPORT_GPRMC, GPS_EXPORT_SENSOR, GPS_EXPORT_KML};
// Both arrays are indexed by the type box's index clamped to 0..2, so they cover only the
// library's own types; kExcel never reaches them.
constexpr const char* kTypeTags[] = {"GPS", "SENSOR", "GPS"};

// The text of one language id in the user's current language.
QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// The name part of a recording's path; "1" for a path without a folder.
std::string FileNameOf(const std::string& path)
{
    // Example: "D:/rec/ch1.mp4" gives "ch1.mp4"; both slash kinds count as separators, and a path
    // ending in one gives an empty name.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string("1") : path.substr(separator + 1);
}

} // namespace

// Codes that carry a system error use their "because" text with the error's words when the error
// is known, else the plain text; RowsLost puts the count of lost rows into its text. None, and a
// value outside the enum, give an empty text.
QString SheetFailureText(const SheetFailure& failure)
{
    using Code = SheetFailure::Code;
    const auto withError = [&](LangId plain, LangId because) {
        return failure.error == 0 ? Text(plain) : Text(because).arg(WriteErrorWords(failure.error));
    };
    switch (failure.code) {
    case Code::None:
        return {};
    case Code::NoName:
        return Text(LangId::SheetNoName);
    case Code::NotMade:
        return withError(LangId::SheetNotMade, LangId::SheetNotMadeBecause);
    case Code::NoPrivateFolder:
        return Text(LangId::SheetNoPrivateFolder);
    case Code::NotStarted:
        return Text(LangId::SheetNotStarted);
    case Code::NotWritten:
        return withError(LangId::SheetNotWritten, LangId::SheetNotWrittenBecause);
    case Code::Replaced:
        return Text(LangId::SheetReplaced);
    case Code::RowsLost:
        return Text(LangId::SheetRowsLost).arg(failure.rows);
    }
    return {};
}

CGPSExport::CGPSExport()
    : m_start(this), m_end(this), m_oneFile(this), m_type(this), m_list(this), m_span(this), m_rows(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    // -1 marks an empty queue slot; CheckRange, OnStartStop and ExportNextChannel skip entries
    // that hold it or reset them to it.
    m_queue.fill(-1);
    const std::pair<QWidget*, UINT> ids[] = {{&m_list, kListId}, {&m_span, kSpanId}, {&m_start, kStartId},
                                             {&m_end, kEndId},   {&m_type, kTypeId}, {&m_oneFile, kOneFileId}};
    for (const auto& [control, id] : ids) mfcx::SetControlId(control, id);
    for (QLabel& label : m_labels) label.setParent(this);
    m_span.setReadOnly(true);
    // In UTC the editors' times are read with no daylight-saving jumps when ExportOneFile counts
    // seconds from the group's start.
    for (QDateTimeEdit* time : {&m_start, &m_end}) {
        time->setTimeSpec(Qt::UTC);
        time->setDisplayFormat(kTimeFormat);
        time->setDateTime(QDateTime::currentDateTimeUtc());
    }
}

CGPSExport::~CGPSExport()
{
    // A dialog destroyed mid-export stops it as not ended, so its partial output is removed.
    if (IsExporting()) StopExport(false);
}

bool CGPSExport::OnInitDialog()
{
    CDlgToolBase::OnInitDialog();
    SetTitle(Text(LangId::GpsExportTitle));
    // The items follow the Type enum's order; the Excel item, index 3, exists only when a sheet
    // writer was found, so kExcel can be chosen only then.
    m_type.addItems(
        {Text(LangId::ExportTypeNmea), Text(LangId::ExportTypeSensor), Text(LangId::ExportTypeKml)});
    if (!FindExcelDriver().empty()) m_type.addItem(Text(LangId::ExportTypeSheet));
    m_type.setCurrentIndex(0);
    m_oneFile.setText(Text(LangId::ExportOneFile));
    m_oneFile.setChecked(true);
    SetupCheckList(m_list, {{LangId::ChannelWord, 60}, {LangId::FilePath, 450}});
    const LangId labels[] = {LangId::ChannelsLabel,    LangId::RecordingTimeLabel, LangId::RangeLabel,
                             LangId::ExportStartLabel, LangId::ExportEndLabel,     LangId::ExportTypeLabel};
    for (size_t i = 0; i < m_labels.size(); ++i) m_labels[i].setText(Text(labels[i]));
    m_rows.Create(CSetting::GetInstance()->GetGpsDataPath(false), LangId::StartExport);
    // Double-clicking a channel shows its recording file, the path in column 1.
    QObject::connect(&m_list, &QTreeWidget::itemDoubleClicked, this,
                     [](QTreeWidgetItem* row) { ShowExistingFile(row->text(1).toStdString()); });
    return true;
}

void CGPSExport::OnDestroy()
{
    if (IsExporting()) StopExport(false);
    CDlgToolBase::OnDestroy();
}

void CGPSExport::OnSizeClient(int width, int /*height*/)
{
    // Stacks the rows below the title: channel label, a 150-high list, the span, the range, the
    // type with the one-file box, then the output rows. Example with a title 30 high: list at 62,
    // span at 222, range at 252, type at 282, output rows from 318.
    const int left = 16;
    const int right = width - 16;
    const int field = left + kLabelWidth;
    int y = GetTitleHeight() + 10;
    m_labels[0].setGeometry(left, y, right - left, 20);
    y += 22;
    m_list.setGeometry(left, y, right - left, 150);
    y += 160;
    m_labels[1].setGeometry(left, y, kLabelWidth, 24);
    m_span.setGeometry(field, y, right - field, 24);
    y += kRow;
    m_labels[2].setGeometry(left, y, kLabelWidth, 24);
    m_labels[3].setGeometry(field, y, 50, 24);
    m_start.setGeometry(field + 50, y, 100, 24);
    m_labels[4].setGeometry(field + 170, y, 50, 24);
    m_end.setGeometry(field + 220, y, 100, 24);
    y += kRow;
    m_labels[5].setGeometry(left, y, kLabelWidth, 24);
    m_type.setGeometry(field, y, 200, 24);
    m_oneFile.setGeometry(field + 220, y, right - field - 220, 24);
    m_rows.Place(y + kRow + 6, left, right, kLabelWidth);
}

bool CGPSExport::OnCommand(UINT id, UINT code)
{
    // The start and stop button is the dialog's own; the folder buttons go to the output rows,
    // which store a newly chosen folder as the GPS path; the rest go to the base dialog.
    if (id == COutputRows::kStartStopId) {
        OnStartStop();
        return true;
    }
    return m_rows.OnCommand(id, [](const std::string& folder) { CSetting::GetInstance()->SetGpsPath(folder); }) ||
           CDlgToolBase::OnCommand(id, code);
}

LRESULT CGPSExport::OnMessage(mfcx::Msg& msg)
{
    if (msg.message != WM_TASK_PROGRESS) return CDlgToolBase::OnMessage(msg);
    // Only wParam 1, posted by OnExportEnd, means the library reached its end; other values of
    // this message are taken and ignored.
    if (msg.wParam == 1) OnTaskProgress();
    return 0;
}

void CGPSExport::OnCancel()
{
    // Closing during an export asks first; declining leaves the export running and the dialog
    // shown. Otherwise the dialog is only hidden.
    if (IsExporting()) {
        if (ShowMessageBox(LangId::StopTaskQuestion, MB_OKCANCEL) != mfcx::kIdOk) return;
        StopExport(false);
    }
    hide();
}

void CGPSExport::SetSource(const _tagRecGroup& group, const std::string& plugin)
{
    if (IsExporting()) return;
    m_plugin = plugin;
    m_group = group;
    // Clamping keeps the loop below and the rows CheckRange queues inside the path and channel
    // arrays.
    m_group.count = std::clamp(m_group.count, 0, kMaxGroupChannels);
    // The first path is read at most MAX_PATH bytes long, since it is not terminated yet at this
    // point.
    m_groupHold = CFolderAlias::HoldOf(std::string(m_group.path[0], strnlen(m_group.path[0], MAX_PATH)));
    m_list.clear();
    for (int i = 0; i < m_group.count; ++i) {
        // Each path is cut to MAX_PATH - 1 bytes so it is a terminated C string wherever it is
        // used later; channels are shown counting from 1.
        m_group.path[i][MAX_PATH - 1] = '\0';
        AddCheckedRow(m_list, {QString::asprintf(" %d", m_group.channel[i] + 1),
                               QString::fromStdString(CFolderAlias::Real(m_group.path[i]))});
    }
    m_groupStart = GroupStart(m_group);
    m_groupEnd = GroupEnd(m_group);
    // With a valid start the span shows the start's date and time and the end's time only, and the
    // range becomes the whole span; without one CheckRange refuses any range.
    if (m_groupStart.isValid()) {
        m_span.setText(m_groupStart.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + " - " +
                       m_groupEnd.toString(kTimeFormat));
        m_start.setDateTime(m_groupStart);
        m_end.setDateTime(m_groupEnd);
    } else {
        m_span.clear();
    }
    m_rows.progress.setValue(0);
}

void CGPSExport::ForgetSource()
{
    if (IsExporting()) return;
    // An empty group leaves the list empty, so a start is then refused with NothingChecked.
    SetSource({});
    hide();
}

void CGPSExport::OnStartStop()
{
    // A click during an export is a stop: it is stopped as not ended and its current output
    // removed.
    if (IsExporting()) {
        StopExport(false);
        return;
    }
    // Outputs and the failure flag are per run, so GetOutputs lists only this run's files.
    m_outputs.clear();
    m_failed = false;
    if (!CheckRange()) return;
    // Channel by channel: the first queued channel starts now, and each next one from
    // OnTaskProgress once the previous has ended.
    if (!m_oneFile.isChecked()) {
        ExportNextChannel();
        return;
    }
    Job job;
    // All queued channels go into one job for one output; the queue is then emptied since nothing
    // follows this job.
    for (const int row : m_queue) {
        if (row < 0) continue;
        job.paths.emplace_back(m_group.path[row]);
        job.channels.push_back(m_group.channel[row]);
    }
    m_queue.fill(-1);
    ExportOneFile(job);
}

bool CGPSExport::CheckRange()
{
    m_queue.fill(-1);
    const std::vector<int> rows = CheckedRows(m_list);
    if (rows.empty()) {
        ShowMessageBox(LangId::NothingChecked);
        m_list.setFocus();
        return false;
    }
    // The checked rows are queued in list order; any beyond the queue's size are dropped.
    std::copy(rows.begin(), rows.begin() + std::min(rows.size(), m_queue.size()), m_queue.begin());
    const QDateTime start = m_start.dateTime();
    const QDateTime end = m_end.dateTime();
    // The range must lie within the group's span with start not after end; start equal to end
    // passes. A group without a valid start fails here too.
    if (!m_groupStart.isValid() || start > end || start < m_groupStart || end > m_groupEnd) {
        ShowMessageBox(LangId::InvalidTimeRange);
        m_start.setFocus();
        return false;
    }
    return true;
}

void CGPSExport::ExportNextChannel()
{
    // Takes the first channel still queued and empties its slot before starting it, so the next
    // call moves on to the following one.
    for (int& entry : m_queue) {
        if (entry < 0) continue;
        const int row = std::exchange(entry, -1);
        ExportOneFile(Job{{m_group.path[row]}, {m_group.channel[row]}});
        return;
    }
    // With an empty queue the run is over; after a failure the user has already been told, so no
    // done message.
    if (!m_failed) ShowMessageBox(LangId::TaskDone);
}

bool CGPSExport::ExportOneFile(const Job& job)
{
    // Zero-filled arrays of MAX_PATH bytes, each path cut to MAX_PATH - 1, so every path the
    // library reads is terminated.
    std::vector<std::array<char, MAX_PATH>> paths(job.paths.size());
    for (size_t i = 0; i < job.paths.size(); ++i) {
        const size_t length = std::min(job.paths[i].size(), size_t{MAX_PATH - 1});
        std::memcpy(paths[i].data(), job.paths[i].data(), length);
    }
    GpsExportHandle handle = nullptr;
    const int opened = GpsDataExport_OpenFile(m_plugin.empty() ? nullptr : m_plugin.c_str(),
                                              reinterpret_cast<const char(*)[MAX_PATH]>(paths.data()),
                                              job.channels.data(), static_cast<int>(paths.size()), &handle);
    if (opened != 0 || handle == nullptr) {
        // A refused password was the user's choice: nothing more to say.
        if (opened != 2) ShowMessageBox(LangId::OpenFailed);
        m_failed = true;
        return false;
    }
    m_handle = handle;
    // Milliseconds from the group's start: with the group starting at 10:00:00, a start of
    // 10:01:30 gives 90 s, so 90000.
    const int startMs = static_cast<int>(m_groupStart.secsTo(m_start.dateTime())) * 1000;
    const int endMs = static_cast<int>(m_groupStart.secsTo(m_end.dateTime())) * 1000;
    CSetting* setting = CSetting::GetInstance();
    const std::string folder = setting->GetGpsDataPath(true);
    // When the settings' folder was refused, ShowFolderUsed tells the user which folder stands in.
    m_rows.ShowFolderUsed(folder, setting->TakeRefusedGpsDataPath());
    // The file of each channel exported on its own says its channel: the
    // channels of a group may share one file.
    std::string name = FileNameOf(job.paths.front());
    // Example: channel 0 of "a.mp4" is named with the tag of channel 1.
    if (!m_oneFile.isChecked() && !job.channels.empty()) name = TaggedName(name, ChannelTag(job.channels.front() + 1));
    const int type = m_type.currentIndex();
    std::string output;
    if (type == kExcel) {
        // The sheet is made before the library starts, so a sheet that
        // cannot be made stops the export before anything runs.
        SheetFailure failure;
        // On failure `output` is empty when no path was reached; otherwise the path leads the
        // message.
        m_sheet = CreateExcelFile(folder, name, output, failure);
        if (m_sheet == nullptr) {
            // StopExport closes the opened handle; with m_writing empty it removes no file.
            StopExport(false);
            const QString why = SheetFailureText(failure);
            Fail(output.empty() ? why : QString::fromStdString(output) + ": " + why);
            return false;
        }
    } else {
        // The library gets a base path with the type's tag and picks the file's full name itself;
        // GetFilePath returns it, up to PATH_MAX bytes.
        const std::string base = folder + TaggedName(name, kTypeTags[std::clamp(type, 0, 2)]);
        const int libraryType = kLibraryTypes[std::clamp(type, 0, 2)];
        std::array<char, PATH_MAX> chosen{};
        if (GpsDataExport_ExportFile(handle, libraryType, base.c_str()) != 0 ||
            GpsDataExport_GetFilePath(handle, chosen.data(), PATH_MAX) != 0) {
            // Nothing was written: the one failure to tell is this one.
            GpsDataExport_CloseFile(std::exchange(m_handle, nullptr));
            StopExport(false);
            Fail(QString::fromStdString(base));
            return false;
        }
        output = chosen.data();
    }
    // m_writing is the file StopExport removes if this export is stopped before its end.
    m_outputs.push_back(output);
    m_writing = output;
    // Both callbacks get this dialog as their user pointer; they are set before Start.
    GpsDataExport_SetBFrameCallBack(handle, this, &CGPSExport::OnExportFrame);
    GpsDataExport_SetEndCallBack(handle, this, &CGPSExport::OnExportEnd);
    GpsDataExport_Start(handle, startMs, endMs);
    m_rows.output.setText(QString::fromStdString(output));
    m_rows.progress.setValue(0);
    EnableStartControls(false);
    return true;
}

// Runs on the library's reader threads; only an Excel export has a sheet, so frames of the other
// types are ignored, and the channel is not used.
void __stdcall CGPSExport::OnExportFrame(int, const char* data, int length, int64_t pts, void* user)
{
    auto* self = static_cast<CGPSExport*>(user);
    if (self->m_sheet != nullptr) InsertExcelRow(self->m_sheet, data, length, pts);
}

// Runs on the library's clock thread, so it only posts the message and leaves the stop to the
// user-interface thread.
int __stdcall CGPSExport::OnExportEnd(int, void* user)
{
    mfcx::PostMsg(static_cast<CGPSExport*>(user)->GetSafeHwnd(), WM_TASK_PROGRESS, 1, 0);
    return 0;
}

void CGPSExport::OnTaskProgress()
{
    // An end message can arrive after a user's stop; with no handle left it is ignored.
    if (!IsExporting()) return;
    m_rows.progress.setValue(100);
    // A failed output was already told by Fail, which also emptied the queue, so nothing follows.
    if (!StopExport(true)) return;
    if (m_oneFile.isChecked()) {
        ShowMessageBox(LangId::TaskDone);
    } else {
        ExportNextChannel();
    }
}

bool CGPSExport::StopExport(bool ended)
{
    // A text export the library could not write whole (a full disk) is
    // removed by it; the sheet is written here.
    bool written = true;
    QString reason;
    // Taking m_writing clears it, so a second StopExport finds no output to remove.
    const std::string output = std::exchange(m_writing, {});
    if (m_handle != nullptr) {
        // The file the library writes, to be told from one put at its path.
        struct stat file{};
        // Noted before Stop and CloseFile so the removal below can check, by device and inode,
        // that the path still names the file the library wrote; lstat does not follow a link put
        // at the path.
        const bool exists = !output.empty() && lstat(output.c_str(), &file) == 0;
        GpsDataExport_Stop(m_handle);
        // The close's result decides whether a library output counts as written; the reason given
        // is the last output's path.
        written = GpsDataExport_CloseFile(std::exchange(m_handle, nullptr)) == 0;
        if (!written && !m_outputs.empty()) reason = QString::fromStdString(m_outputs.back());
        // An export stopped before its end is no export: nothing of it stays.
        if (!ended && exists && RemoveOutputFile(output.c_str(), {file.st_dev, file.st_ino}))
            CLogMgr::GetInstance()->Write(2, "The GPS export was stopped before its end; its file %s is removed",
                                          EscapeLogText(output).c_str());
    }
    // A stopped Excel export drops its sheet unwritten; m_sheet is then null, so CloseExcelFile
    // below does nothing and returns true.
    if (!ended && m_sheet != nullptr) {
        // Dropped unwritten, the sheet removes its file.
        std::unique_ptr<CExcelSheet>(std::exchange(m_sheet, nullptr)).reset();
        CLogMgr::GetInstance()->Write(2, "The GPS export was stopped before its end; its file %s is removed",
                                      EscapeLogText(output).c_str());
    }
    SheetFailure failure;
    // After an ended export this writes the workbook; a sheet failure is reported only when the
    // library's close did not already fail, so the user gets one reason.
    if (!CloseExcelFile(std::exchange(m_sheet, nullptr), failure) && written) {
        written = false;
        reason = (m_outputs.empty() ? QString() : QString::fromStdString(m_outputs.back()) + ": ") +
                 SheetFailureText(failure);
    }
    EnableStartControls(true);
    if (!written) Fail(reason);
    return written;
}

void CGPSExport::Fail(const QString& reason)
{
    // Emptying the queue means no further channel starts and ExportNextChannel shows no done
    // message; the message puts the failure line above the reason.
    m_failed = true;
    m_queue.fill(-1);
    ShowMessageBox(Text(LangId::OutputFailed) + '\n' + reason);
}

void CGPSExport::EnableStartControls(bool enable)
{
    // The channel list stays enabled; the folder button and the start and stop text change through
    // the output rows.
    for (QWidget* control : std::initializer_list<QWidget*>{&m_start, &m_end, &m_type, &m_oneFile})
        control->setEnabled(enable);
    m_rows.ShowRunning(!enable, enable ? LangId::StartExport : LangId::StopExport);
}
