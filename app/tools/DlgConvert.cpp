// The clip and convert dialog's window: its controls, their texts and
// places, the two modes, the lists and the output folder.

#include "DlgConvert.h"

#include "ControlId.h"
#include "ConvertRules.h"
#include "DialogHelpers.h"
#include "FolderAlias.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "Setting.h"
#include "ToolDialogs.h"
#include "WindowMessages.h"

#include <QHeaderView>

#include <algorithm>
#include <cstring>

namespace {

constexpr mfcx::Size kSize(620, 500);
constexpr int kRow = 30;
constexpr int kLabelWidth = 110;
// The time edits show only the time of day, while their values still carry a date.
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

} // namespace

CDlgConvert::CDlgConvert()
    : m_fileList(this), m_channelList(this), m_nameRule(this), m_audio(this), m_end(this), m_channelEnd(this),
      m_start(this), m_channelStart(this), m_span(this), m_byChannel(this), m_merge(this), m_rows(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    // Every queue slot starts at -1 instead of 0.
    m_queue.fill(-1);
    const std::pair<QWidget*, UINT> ids[] = {
        {&m_fileList, kFileListId},       {&m_channelList, kChannelListId}, {&m_span, kSpanId},
        {&m_start, kStartId},             {&m_end, kEndId},                 {&m_channelStart, kChannelStartId},
        {&m_channelEnd, kChannelEndId},   {&m_nameRule, kNameRuleId},       {&m_audio, kAudioId},
        {&m_byChannel, kByChannelId},     {&m_merge, kMergeId}};
    for (const auto& [control, id] : ids) mfcx::SetControlId(control, id);
    for (QLabel& label : m_labels) label.setParent(this);
    m_span.setReadOnly(true);
    // All four time edits use UTC values, so a set time shows as given with no local-zone
    // conversion.
    for (QDateTimeEdit* time : {&m_start, &m_end, &m_channelStart, &m_channelEnd}) {
        time->setTimeSpec(Qt::UTC);
        time->setDisplayFormat(kTimeFormat);
    }
}

CDlgConvert::~CDlgConvert() = default;

void CDlgConvert::SetSearchResult(const std::vector<const _tagRecGroupItem*>* groups)
{
    m_searchGroups = groups;
}

bool CDlgConvert::OnInitDialog()
{
    CDlgToolBase::OnInitDialog();
    // The convertor exists from here until OnDestroy. IsConverting is false while it is null.
    m_convertor = std::make_unique<CAVConvertor>();
    SetTitle(Text(LangId::ConvertTitle));
    SetupCheckList(m_fileList, {{LangId::ChannelWord, 60}, {LangId::PictureSize, 80}, {LangId::FilePath, 360}});
    SetupCheckList(m_channelList, {{LangId::ChannelWord, 60}, {LangId::FileCount, 60}, {LangId::Time, 260}});
    const QDate today = QDate::currentDate();
    // Until a group is set, both ranges cover today from 00:00:00 to 23:59:59.
    for (QDateTimeEdit* time : {&m_start, &m_channelStart}) time->setDateTime(QDateTime(today, QTime(0, 0), Qt::UTC));
    for (QDateTimeEdit* time : {&m_end, &m_channelEnd}) time->setDateTime(QDateTime(today, QTime(23, 59, 59), Qt::UTC));
    const LangId labels[] = {LangId::ChannelsLabel,    LangId::RecordingTimeLabel, LangId::RangeLabel,
                             LangId::ConvertStartLabel, LangId::ConvertEndLabel,   LangId::AudioChannel,
                             LangId::OutputNameLabel};
    // The texts follow m_labels' order, which OnSizeClient relies on when it places each label by
    // index.
    for (size_t i = 0; i < m_labels.size(); ++i) m_labels[i].setText(Text(labels[i]));
    m_byChannel.setText(Text(LangId::ByChannelAndTime));
    m_merge.setText(Text(LangId::MergeChannels));
    m_nameRule.addItem(Text(LangId::NameByFile));
    m_nameRule.addItem(Text(LangId::NameByVehicle));
    m_nameRule.setCurrentIndex(0);
    m_rows.Create(CSetting::GetInstance()->GetOutputPath(false), LangId::StartConvert);
    // The audio choice applies only when merging. The toggled connection below keeps it in step
    // after this.
    m_audio.setEnabled(m_merge.isChecked());

    QObject::connect(&m_byChannel, &QCheckBox::toggled, this, [this] { OnModeChanged(); });
    QObject::connect(&m_merge, &QCheckBox::toggled, this, [this](bool on) { m_audio.setEnabled(on); });
    QObject::connect(&m_fileList, &QTreeWidget::itemChanged, this, [this] { OnListItemChanged(); });
    // A double-click opens the path shown in column 2.
    QObject::connect(&m_fileList, &QTreeWidget::itemDoubleClicked, this,
                     [](QTreeWidgetItem* row) { ShowExistingFile(row->text(2).toStdString()); });
    // Applies the starting mode's visibility and enabled states.
    OnModeChanged();
    return true;
}

void CDlgConvert::OnDestroy()
{
    // A running conversion is stopped before the convertor is destroyed.
    if (IsConverting()) StopConvert();
    m_convertor.reset();
    CDlgToolBase::OnDestroy();
}

// Lays the rows out top to bottom, moving y down by kRow per row. The two lists and each pair of
// time edits share one place, because OnModeChanged shows only one of each pair.
void CDlgConvert::OnSizeClient(int width, int /*height*/)
{
    const int left = 16;
    const int right = width - 16;
    const int field = left + kLabelWidth;
    int y = GetTitleHeight() + 10;
    m_labels[0].setGeometry(left, y, right - left, 20);
    y += 22;
    for (QTreeWidget* list : {&m_fileList, &m_channelList}) list->setGeometry(left, y, right - left, 150);
    y += 160;
    m_labels[1].setGeometry(left, y, kLabelWidth, 24);
    m_span.setGeometry(field, y, right - field, 24);
    y += kRow;
    m_labels[2].setGeometry(left, y, kLabelWidth, 24);
    m_labels[3].setGeometry(field, y, 50, 24);
    for (QDateTimeEdit* time : {&m_start, &m_channelStart}) time->setGeometry(field + 50, y, 100, 24);
    m_labels[4].setGeometry(field + 170, y, 50, 24);
    for (QDateTimeEdit* time : {&m_end, &m_channelEnd}) time->setGeometry(field + 220, y, 100, 24);
    y += kRow;
    m_byChannel.setGeometry(field, y, 200, 24);
    m_merge.setGeometry(field + 200, y, right - field - 200, 24);
    y += kRow;
    m_labels[5].setGeometry(left, y, kLabelWidth, 24);
    m_audio.setGeometry(field, y, 160, 24);
    y += kRow;
    m_labels[6].setGeometry(left, y, kLabelWidth, 24);
    m_nameRule.setGeometry(field, y, 280, 24);
    m_rows.Place(y + kRow + 6, left, right, kLabelWidth);
}

bool CDlgConvert::OnCommand(UINT id, UINT code)
{
    // The start/stop button is handled first. The output rows take their other commands, and a
    // folder chosen there is stored as the settings path.
    if (id == COutputRows::kStartStopId) {
        OnStartStop();
        return true;
    }
    return m_rows.OnCommand(id, [](const std::string& folder) { CSetting::GetInstance()->SetPath(folder); }) ||
           CDlgToolBase::OnCommand(id, code);
}

LRESULT CDlgConvert::OnMessage(mfcx::Msg& msg)
{
    // The worker's progress arrives with its type in wParam and its value in lParam.
    if (msg.message != WM_TASK_PROGRESS) return CDlgToolBase::OnMessage(msg);
    OnTaskProgress(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
    return 0;
}

void CDlgConvert::OnCancel()
{
    // Only a run that tells its end asks before stopping. A silent batch run is left converting
    // while the dialog hides.
    if (IsConverting() && m_notifyDone) {
        // Cancel in the question keeps both the dialog and the run.
        if (ShowMessageBox(LangId::StopTaskQuestion, MB_OKCANCEL) != mfcx::kIdOk) return;
        StopConvert();
        m_runResult = RunResult::Stopped;
    }
    hide();
}

void CDlgConvert::SetSource(const _tagRecGroup& group, const _tagTerminalInfo& terminal, const std::string& plugin)
{
    if (IsConverting()) return;
    // m_filling stops the itemChanged handler from refilling the audio combo for every row added
    // below.
    m_filling = true;
    m_plugin = plugin;
    m_group = group;
    // Clamped to 0..kMaxGroupChannels so the loops here stay inside the group's arrays.
    m_group.count = std::clamp(m_group.count, 0, kMaxGroupChannels);
    // The first path is read only up to MAX_PATH bytes, since at this point it may lack a
    // terminator.
    m_groupHold = CFolderAlias::HoldOf(std::string(m_group.path[0], strnlen(m_group.path[0], MAX_PATH)));
    m_terminal = terminal;
    m_fileList.clear();
    for (int i = 0; i < m_group.count; ++i) {
        m_group.path[i][MAX_PATH - 1] = '\0';
        // Channels show 1-based, so channel 0 appears as " 1". The picture size column starts
        // empty.
        AddCheckedRow(m_fileList, {QString::asprintf(" %d", m_group.channel[i] + 1), QString(),
                                   QString::fromStdString(CFolderAlias::Real(m_group.path[i]))});
    }
    FillAudioCombo();
    m_groupStart = GroupStart(m_group);
    m_groupEnd = GroupEnd(m_group);
    // An invalid group start leaves the range edits as they were.
    if (m_groupStart.isValid()) {
        m_start.setDateTime(m_groupStart);
        m_end.setDateTime(m_groupEnd);
    }
    m_rows.progress.setValue(0);
    UpdateFileTimeText();
    FillChannelList();
    m_filling = false;
}

void CDlgConvert::ForgetSource()
{
    if (IsConverting()) return;
    m_plugin.clear();
    m_group = {};
    m_groupHold.reset();
    m_terminal = {};
    m_searchGroups = nullptr;
    m_groupStart = m_groupEnd = QDateTime();
    m_fileList.clear();
    m_channelList.clear();
    m_audio.clear();
    m_rows.output.clear();
    m_rows.progress.setValue(0);
    UpdateFileTimeText();
    hide();
}

void CDlgConvert::SetRange(int startSeconds, int endSeconds)
{
    // Whole seconds only: 90 500 ms gives 90.
    const int duration = m_group.durationMs / 1000;
    // A start outside 0..duration-1 falls back to the group's start. With a duration of 90,
    // SetRange(30, 120) gives start +30 s and the group's end, and SetRange(-1, 60) gives the
    // group's start and +60 s.
    const QDateTime start =
        startSeconds >= 0 && startSeconds < duration ? m_groupStart.addSecs(startSeconds) : m_groupStart;
    const QDateTime end = endSeconds < 0 || endSeconds > duration ? m_groupEnd : m_groupStart.addSecs(endSeconds);
    m_start.setDateTime(start);
    m_end.setDateTime(end);
}

void CDlgConvert::OnModeChanged()
{
    // Shows the channel list with its own range by channel, or the file list with its range by
    // file.
    const bool byChannel = ByChannel();
    for (QWidget* control : std::initializer_list<QWidget*>{&m_channelList, &m_channelStart, &m_channelEnd})
        control->setVisible(byChannel);
    for (QWidget* control : std::initializer_list<QWidget*>{&m_fileList, &m_start, &m_end})
        control->setVisible(!byChannel);
    m_nameRule.setEnabled(!byChannel);
    m_merge.setEnabled(!byChannel);
    // Merging applies only by file, so switching to by channel and time unchecks it and disables
    // naming, merging and audio.
    if (byChannel) m_merge.setChecked(false);
    m_audio.setEnabled(!byChannel && m_merge.isChecked());
    UpdateFileTimeText();
}

void CDlgConvert::OnListItemChanged()
{
    // Changes made while SetSource fills the list are ignored; SetSource fills the combo itself
    // afterwards.
    if (!m_filling) FillAudioCombo();
}

void CDlgConvert::FillAudioCombo()
{
    // Remembers the channel chosen before the refill (-1 for none), so the choice can survive
    // while its channel stays checked.
    const int kept = m_audio.currentIndex() >= 0 ? m_audio.currentData().toInt() : -1;
    m_audio.clear();
    for (const int row : CheckedRows(m_fileList)) {
        // A row index is used as a group slot, since SetSource added the rows in group order.
        const int channel = m_group.channel[row];
        ComboAddItem(&m_audio, Text(LangId::ChannelWord) + QString(" %1").arg(channel + 1),
                     static_cast<quintptr>(channel));
    }
    // When there was no choice before, or its channel is no longer listed, the first entry is
    // chosen, or none when no row is checked.
    if (kept < 0 || ComboFindItemData(&m_audio, static_cast<quintptr>(kept), true) < 0)
        m_audio.setCurrentIndex(m_audio.count() > 0 ? 0 : -1);
}

void CDlgConvert::FillChannelList()
{
    m_channelList.clear();
    // Without a search result the channel list stays empty.
    if (m_searchGroups == nullptr) return;
    for (const ChannelSpan& span : ChannelSpans(*m_searchGroups)) {
        const QString first = span.first.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The end's date is left out only when it is the start's.
        const QString last = span.lastEnd.date() == span.first.date()
                                 ? span.lastEnd.toString(kTimeFormat)
                                 : span.lastEnd.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QTreeWidgetItem* row = AddCheckedRow(m_channelList, {Text(LangId::ChannelWord) + QString(" %1").arg(span.channel + 1),
                                                             QString::number(span.files), first + " - " + last});
        // The row carries its 0-based channel number as UserRole data.
        row->setData(0, Qt::UserRole, span.channel);
    }
}

void CDlgConvert::UpdateFileTimeText()
{
    // By channel the span shows a fixed text. It is empty when the group has no valid start or a
    // year of 1900 or earlier. Otherwise it shows the start's date and time and the end's time.
    if (ByChannel()) {
        m_span.setText(Text(LangId::AllRecordingsOfChannels));
    } else if (!m_groupStart.isValid() || m_group.start.wYear <= 1900) {
        m_span.clear();
    } else {
        m_span.setText(m_groupStart.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + " - " +
                       m_groupEnd.toString(kTimeFormat));
    }
}

void CDlgConvert::EnableStartControls(bool enable)
{
    for (QWidget* control : std::initializer_list<QWidget*>{&m_start, &m_end, &m_audio, &m_nameRule,
                                                            &m_byChannel, &m_merge, &m_channelStart, &m_channelEnd})
        control->setEnabled(enable);
    // While running, the button becomes stop and the controls above are disabled.
    m_rows.ShowRunning(!enable, enable ? LangId::StartConvert : LangId::StopConvert);
    // Re-enabling reapplies the mode, because the loop above also enabled controls that the
    // current mode keeps disabled.
    if (enable) OnModeChanged();
}
