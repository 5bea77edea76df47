#pragma once

// The log panel: the recorded runs of the program's users in a time range,
// asked for by start and end date and time. A child panel of the main
// window; the user-log store hands it the runs through its record source.
//
// Thread: the user-interface thread.

#include "Dialog.h"
#include "TimeEdit.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <vector>

// One recorded run: who, from when to when.
struct UserLogRecord
{
    QString user;
    SYSTEMTIME start{};
    SYSTEMTIME end{};
};

class CDlgPanelLog : public mfcx::Dialog
{
public:
    static constexpr UINT kQueryId = 1192;
    static constexpr UINT kStartCaptionId = 1197;
    static constexpr UINT kEndCaptionId = 1218;
    static constexpr UINT kListId = 1216;
    static constexpr UINT kStartDateId = 1217;
    static constexpr UINT kEndDateId = 1219;
    static constexpr UINT kStartTimeId = 1054;
    static constexpr UINT kEndTimeId = 1055;

    // The runs between two times; without one the panel lists nothing (no
    // store is open).
    using RecordSource = std::function<std::vector<UserLogRecord>(const SYSTEMTIME& start, const SYSTEMTIME& end)>;

    explicit CDlgPanelLog(QWidget* parent = nullptr);
    void SetRecordSource(RecordSource source) { m_source = std::move(source); }

protected:
    bool OnInitDialog() override;
    // A child panel: Enter and Esc do nothing.
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    bool OnCommand(UINT id, UINT code) override;

private:
    void Query();

    QLabel m_startCaption;
    QLabel m_endCaption;
    QPushButton m_query;
    QTableWidget m_list;
    CTimeEdit m_startDate;
    CTimeEdit m_endDate;
    CTimeEdit m_startTime;
    CTimeEdit m_endTime;
    RecordSource m_source;
};
