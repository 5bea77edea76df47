/*
 * Runs the search dialog, where the user picks a drive, a day folder on it, a time range and which
 * I/O rows to include. The setters fill the dialog before OnInitDialog, which builds the combo
 * boxes and one checkable row per name plus a final all row, then connects the drive, folder and
 * row signals. Changing the drive refills the folders; changing either the drive or the folder
 * asks the folder-search hook for I/O names and relabels the rows. OK checks the choice, then
 * keeps the times, checks and path for the getters.
 */
#include "DlgSearchFile.h"

#include "ControlId.h"
#include "FileFind.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "SystemHelpers.h"

#include <QHeaderView>
#include <QLineEdit>

#include <cstring>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 460;
// Typed drive text is cut to this many characters.
constexpr int kMaxDriveText = 64;

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// Collapses every run of slashes to one and ends a non-empty path with a slash: "/mnt//a///b"
// gives "/mnt/a/b/". An empty path stays empty.
std::string AsFolder(std::string path)
{
    // After an erase the search restarts at the same place, so a third slash in a row is caught
    // too.
    for (size_t at = path.find("//"); at != std::string::npos; at = path.find("//", at)) path.erase(at, 1);
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string Trimmed(const QString& text)
{
    return text.trimmed().toStdString();
}

} // namespace

CDlgSearchFile::CDlgSearchFile(QWidget* parent)
    : mfcx::Dialog(parent), m_driveLabel(this), m_drive(this), m_folderLabel(this), m_folder(this),
      m_startLabel(this), m_startTime(this), m_endLabel(this), m_endTime(this), m_rowsLabel(this), m_rows(this),
      m_ok(this), m_cancel(this), m_start(QDate(2011, 3, 26), QTime(0, 0, 1)),
      m_end(QDate(2011, 3, 26), QTime(23, 59, 59))
{
    resize(kWidth, kHeight);
    setFont(CGlobalFont::Instance().GetNormalFont());
    // Each control gets the id that the header declares for it.
    const std::pair<QWidget*, UINT> ids[] = {{&m_drive, kDriveId}, {&m_folder, kFolderId}, {&m_rows, kRowsId},
                                             {&m_startTime, kStartId}, {&m_endTime, kEndId},
                                             {&m_ok, mfcx::kIdOk}, {&m_cancel, mfcx::kIdCancel}};
    for (const auto& [control, id] : ids) mfcx::SetControlId(control, id);
    for (QComboBox* box : {&m_drive, &m_folder}) {
        box->setEditable(true);
        // Both boxes are editable, so the user may type a drive or folder that is not listed; a
        // typed entry is inserted in sorted order.
        box->setInsertPolicy(QComboBox::InsertAlphabetically);
    }
    m_drive.lineEdit()->setMaxLength(kMaxDriveText);
    for (QDateTimeEdit* time : {&m_startTime, &m_endTime}) time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_rows.setRootIsDecorated(false);
    m_rows.header()->setDefaultAlignment(Qt::AlignCenter);

    m_driveLabel.setGeometry(16, 16, 90, 24);
    m_drive.setGeometry(110, 16, kWidth - 126, 24);
    m_folderLabel.setGeometry(16, 48, 90, 24);
    m_folder.setGeometry(110, 48, kWidth - 126, 24);
    m_startLabel.setGeometry(16, 80, 90, 24);
    m_startTime.setGeometry(110, 80, 100, 24);
    m_endLabel.setGeometry(220, 80, 90, 24);
    m_endTime.setGeometry(304, 80, 100, 24);
    m_rowsLabel.setGeometry(16, 114, kWidth - 32, 20);
    m_rows.setGeometry(16, 136, kWidth - 32, kHeight - 190);
    m_ok.setGeometry(kWidth / 2 - 100, kHeight - 42, 90, 28);
    m_cancel.setGeometry(kWidth / 2 + 10, kHeight - 42, 90, 28);
}

void CDlgSearchFile::SetIOAlarmNames(const std::vector<QString>& names, const std::vector<int>& states)
{
    m_names = names;
    m_checkStates = states;
    // The states are padded with zeros (unchecked) or cut to the number of names: three names with
    // states {1} give {1, 0, 0}.
    m_checkStates.resize(m_names.size(), 0);
}

void CDlgSearchFile::SetTimeRange(const QDateTime& start, const QDateTime& end)
{
    m_start = start;
    m_end = end;
}

bool CDlgSearchFile::OnInitDialog()
{
    setWindowTitle(Text(LangId::Search));
    const std::pair<QLabel*, LangId> labels[] = {{&m_driveLabel, LangId::Drive},
                                                 {&m_folderLabel, LangId::Date},
                                                 {&m_startLabel, LangId::StartTime},
                                                 {&m_endLabel, LangId::EndTime},
                                                 {&m_rowsLabel, LangId::IoAndEvents}};
    for (const auto& [label, id] : labels) label->setText(Text(id));
    m_ok.setText(Text(LangId::Ok));
    m_cancel.setText(Text(LangId::Cancel));
    m_startTime.setDateTime(m_start);
    m_endTime.setDateTime(m_end);

    // Drives given through SetDrives are used as they are; with none given, the local drives are
    // read once and kept in m_drives.
    if (m_drives.empty()) m_drives = GetLocalDrives();
    for (const std::string& drive : m_drives) m_drive.addItem(QString::fromStdString(drive));
    // The last drive starts chosen; with no drives the index becomes -1 and the text is empty,
    // which leaves the folder list empty.
    m_drive.setCurrentIndex(m_drive.count() - 1);
    FillFolders();

    m_filling = true;
    m_rows.setHeaderLabels({Text(LangId::AlarmType)});
    m_rows.setColumnWidth(0, m_rows.width() - 5);
    bool allChecked = true;
    // The loop makes one row more than there are names, and that last row is the all row.
    for (size_t i = 0; i <= m_names.size(); ++i) {
        const bool last = i == m_names.size();
        auto* row = new QTreeWidgetItem(&m_rows, {last ? Text(LangId::AllRow) : m_names[i]});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // The all row starts checked only when every name's state is 1, since any unchecked row
        // above it has already cleared allChecked; with no names it starts checked.
        const bool checked = last ? allChecked : m_checkStates[i] == 1;
        allChecked = allChecked && checked;
        row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    m_allChecked = allChecked;
    m_filling = false;
    RefreshIONames();

    // The handlers are connected only after the first fill, so building the lists does not run
    // them.
    QObject::connect(&m_drive, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        FillFolders();
        RefreshIONames();
    });
    QObject::connect(&m_folder, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                     [this] { RefreshIONames(); });
    QObject::connect(&m_rows, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) { OnRowChanged(row); });
    QObject::connect(&m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(&m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    return true;
}

void CDlgSearchFile::FillFolders()
{
    // Without the blocker, clearing and refilling would fire currentIndexChanged and refresh the
    // names at each step; callers refresh once afterwards.
    const QSignalBlocker quiet(m_folder);
    m_folder.clear();
    m_dayFolders.clear();
    const std::string drive = Trimmed(m_drive.currentText());
    if (drive.empty()) return;
    std::vector<WIN32_FIND_DATAA> entries;
    // Only folder entries whose names fit the day pattern are kept, in the order found, and
    // m_dayFolders stays parallel to the combo box's items.
    filefind::FindEntries(AsFolder(drive) + "****-**-**", entries);
    for (const WIN32_FIND_DATAA& entry : entries) {
        if (!filefind::IsFolderEntry(entry.dwFileAttributes)) continue;
        m_dayFolders.emplace_back(entry.cFileName);
        m_folder.addItem(QString::fromUtf8(entry.cFileName));
    }
    // The first folder is chosen, or none when the drive has no folders.
    m_folder.setCurrentIndex(m_folder.count() > 0 ? 0 : -1);
}

std::string CDlgSearchFile::ChosenPath() const
{
    const std::string drive = Trimmed(m_drive.currentText());
    // Answers an empty string when there is no drive or no folder to choose, and that is what the
    // folder-search hook then receives.
    if (drive.empty() || m_folder.count() == 0) return {};
    return AsFolder(drive) + Trimmed(m_folder.currentText());
}

void CDlgSearchFile::RefreshIONames()
{
    _tagIOName names{};
    // Without a hook the record stays zeroed and every row gets the default name.
    if (m_folderSearch) m_folderSearch(ChosenPath(), names);
    // Blocking the list keeps these text changes from reaching OnRowChanged.
    const QSignalBlocker quiet(m_rows);
    const int rows = m_rows.topLevelItemCount() - 1; // the all row keeps its text
    for (int i = 0; i < kIONameCount && i < rows; ++i) {
        const char* name = names.name[i];
        // A name may fill its whole buffer without a terminator, so its length is bounded by the
        // buffer's size.
        const size_t length = strnlen(name, sizeof names.name[i]);
        // Empty names are numbered from 1, so row 0 becomes "I/O_1".
        m_rows.topLevelItem(i)->setText(0, length == 0 ? QStringLiteral("I/O_%1").arg(i + 1)
                                                       : QString::fromUtf8(name, static_cast<int>(length)));
    }
}

void CDlgSearchFile::OnRowChanged(QTreeWidgetItem* row)
{
    if (m_filling) return;
    const int last = m_rows.topLevelItemCount() - 1;
    const QSignalBlocker quiet(m_rows);
    // Toggling the all row sets every other row to its state; comparing with m_allChecked drops
    // changes that do not alter the all row's check.
    if (m_rows.indexOfTopLevelItem(row) == last) {
        const bool checked = row->checkState(0) == Qt::Checked;
        if (checked == m_allChecked) return;
        for (int i = 0; i < last; ++i) m_rows.topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        m_allChecked = checked;
    } else if (row->checkState(0) == Qt::Unchecked && m_rows.topLevelItem(last)->checkState(0) == Qt::Checked) {
        // Unchecking any single row while the all row is checked clears the all row too.
        m_allChecked = false;
        m_rows.topLevelItem(last)->setCheckState(0, Qt::Unchecked);
    }
}

void CDlgSearchFile::OnOK()
{
    // The times are taken before the checks below, so they are kept even when OK is refused.
    m_start = m_startTime.dateTime();
    m_end = m_endTime.dateTime();
    const std::string drive = Trimmed(m_drive.currentText());
    std::vector<WIN32_FIND_DATAA> entries;
    // The drive must list at least one entry; an empty or unreadable drive shows a message and
    // keeps the dialog open.
    if (drive.empty() || !filefind::FindEntries(AsFolder(drive) + "*", entries) || entries.empty()) {
        ShowMessageBox(LangId::NoRecordingsOnDrive);
        return;
    }
    if (m_start > m_end) {
        ShowMessageBox(LangId::InvalidTimeRange);
        return;
    }
    // Only the name rows are copied, since the all row has no state of its own; m_checkStates has
    // one slot per name, matching these rows.
    const int last = m_rows.topLevelItemCount() - 1;
    for (int i = 0; i < last; ++i)
        m_checkStates[static_cast<size_t>(i)] = m_rows.topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    // Only an accepted OK updates the path and the checks; Cancel leaves them as they were set
    // before.
    m_chosenPath = ChosenPath();
    EndDialog(mfcx::kIdOk);
}
