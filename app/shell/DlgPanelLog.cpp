/*
 * Builds the user-log panel. The constructor gives each control the id the date helpers look it up
 * by, and routes the Search click into OnCommand. OnInitDialog sets the texts, the columns and
 * today's date in both date pickers. Query turns the four pickers into two times, asks the record
 * source for the runs between them and lists one row per run.
 */
#include "DlgPanelLog.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "TimeHelpers.h"
#include "TimeUtil.h"

#include <QApplication>
#include <QHeaderView>

namespace {

constexpr COLORREF kFace = RGB(232, 235, 241);
// The list takes the panel below this band of pickers.
constexpr int kTopBand = 100;

} // namespace

CDlgPanelLog::CDlgPanelLog(QWidget* parent)
    : mfcx::Dialog(parent), m_startCaption(this), m_endCaption(this), m_query(this), m_list(this),
      m_startDate(this), m_endDate(this), m_startTime(this), m_endTime(this)
{
    setFont(CGlobalFont::Instance().GetNormalFont());
    const struct
    {
        QWidget* control;
        UINT id;
    } controls[] = {{&m_startCaption, kStartCaptionId}, {&m_endCaption, kEndCaptionId}, {&m_list, kListId},
                    {&m_startDate, kStartDateId},       {&m_endDate, kEndDateId},       {&m_startTime, kStartTimeId},
                    {&m_endTime, kEndTimeId}};
    // GetDateTimeFromCtrls finds the pickers by these ids, so they must match the ones Query
    // passes.
    for (const auto& [control, id] : controls) mfcx::SetControlId(control, id);
    mfcx::SetControlId(&m_query, kQueryId);
    // The click reaches Query only through OnCommand, the same path a command id takes.
    connect(&m_query, &QPushButton::clicked, this, [this] { OnCommand(kQueryId, mfcx::kCommandClicked); });
}

bool CDlgPanelLog::OnInitDialog()
{
    CLanguage* language = CLanguage::GetInstance();
    // Column 0 holds a 1-based row number, not a stored id.
    m_list.setColumnCount(4);
    m_list.setHorizontalHeaderLabels({QStringLiteral("ID"), language->GetString(LangId::UserName),
                                      language->GetString(LangId::StartTime), language->GetString(LangId::EndTime)});
    m_list.setColumnWidth(0, 100);
    for (int column = 1; column < 4; ++column) m_list.setColumnWidth(column, 130);
    m_list.setShowGrid(true);
    m_list.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list.verticalHeader()->hide();
    m_list.verticalHeader()->setDefaultSectionSize(22);
    m_query.setText(language->GetString(LangId::Search));
    m_startCaption.setText(language->GetString(LangId::StartTime));
    m_endCaption.setText(language->GetString(LangId::EndTime));
    const QString dateFormat = GetDateTimeFormats().first;
    for (CTimeEdit* date : {&m_startDate, &m_endDate}) {
        date->setDisplayFormat(dateFormat);
        date->setDate(QDate::currentDate());
    }
    SetTimeCtrlFormat(&m_startTime);
    SetTimeCtrlFormat(&m_endTime);
    SetDateCtrlDayStart(&m_startTime);
    SetDateCtrlDayEnd(&m_endTime);
    return true;
}

void CDlgPanelLog::OnSize(int width, int height)
{
    m_startCaption.setGeometry(20, 22, 80, 24);
    m_startDate.setGeometry(100, 22, 110, 24);
    m_startTime.setGeometry(216, 22, 90, 24);
    m_endCaption.setGeometry(20, 58, 80, 24);
    m_endDate.setGeometry(100, 58, 110, 24);
    m_endTime.setGeometry(216, 58, 90, 24);
    m_query.setGeometry(326, 40, 90, 26);
    // Only the list stretches; max keeps its height at zero when the panel is shorter than the
    // 100-pixel band.
    m_list.setGeometry(0, kTopBand, width, std::max(0, height - kTopBand));
}

void CDlgPanelLog::OnPaint(mfcx::DC& dc)
{
    FillClientRect(dc, this, kFace);
    SetWindowRound6(this);
}

bool CDlgPanelLog::OnCommand(UINT id, UINT code)
{
    if (id != kQueryId) return mfcx::Dialog::OnCommand(id, code);
    Query();
    return true;
}

void CDlgPanelLog::Query()
{
    // The wait cursor is restored on both paths; on the error path this happens before the message
    // box, so the box is not shown under it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Old rows are cleared first, so an invalid range also leaves the list empty.
    m_list.setRowCount(0);
    SYSTEMTIME start = {};
    SYSTEMTIME end = {};
    GetDateTimeFromCtrls(this, kStartDateId, kStartTimeId, &start);
    GetDateTimeFromCtrls(this, kEndDateId, kEndTimeId, &end);
    // Only a comparison result of -1 runs the search; 0 or any other value shows the range message
    // and puts the focus on the start date.
    if (CompareSystemTime(&start, &end) == -1) {
        // With no source set, the search lists nothing.
        const std::vector<UserLogRecord> records = m_source ? m_source(start, end) : std::vector<UserLogRecord>{};
        for (const UserLogRecord& record : records) {
            const int row = m_list.rowCount();
            m_list.insertRow(row);
            // Rows are numbered from 1 in the order the source returns them.
            const QString cells[] = {QString::number(row + 1), record.user, FormatSystemTime(record.start),
                                     FormatSystemTime(record.end)};
            for (int column = 0; column < 4; ++column)
                m_list.setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    } else {
        QApplication::restoreOverrideCursor();
        ShowMessageBox(LangId::InvalidTimeRange);
        m_startDate.setFocus();
        return;
    }
    QApplication::restoreOverrideCursor();
}
