#pragma once

// The recording strip of the file panel: for one day, when recordings
// exist. The top row (the summary) holds a cell per found recording group;
// below it a row per camera channel holds a cell per group that recorded
// that channel, up to four rows at a time with a row slider when there are
// more.
// Cells are green for normal recordings and red for alarm recordings. A
// double click on a time asks the video view to play from that moment
// (WM_CHANNEL_RECORD_CLICK to the notify window, wParam 1034, lParam the
// time as seconds since 1970 of the local clock, 64 bits).
//
// How the program feeds it, on the user-interface thread, after each search
// or filter: SetRecordList (the list the panels show, kept by the caller),
// ResetRows, then LoadRecords. LoadRecords takes a copy of what it draws
// of each group, computes the cells on a worker thread and applies them
// here when they arrive; a ResetRows or a new list in between makes the
// late cells stale, and they are dropped. A worker of the caller's own may
// instead compute the cells with ComputeCells from its own copy and hand
// them to ApplyCells on this thread.
//
// There is one strip in the program (GetInstance).
//
// Thread: the user-interface thread, except ComputeCells (any thread).

#include "DrawColorCell.h"
#include "RecGroupItem.h"
#include "WndCurveBase.h"

#include <array>
#include <cstdint>
#include <vector>

// What the strip draws of a group: its time, its kind and the channels it
// recorded. The worker gets a list of these, as a group's entry is nearly
// 5 KB. Made from the entry wherever one is given.
struct ChannelRecordGroup
{
    ChannelRecordGroup(const _tagRecGroupItem& group);

    SYSTEMTIME start{};
    int durationMs = 0;
    int alarm = 0;
    uint16_t channels = 0; // bit c: channel c (0..15) recorded
};

// The cells of a list of groups.
struct ChannelRecordCells
{
    SYSTEMTIME day{}; // the strip's day: the last group's start
    std::array<std::vector<CDrawColorCell::Cell>, 16> rows;
    std::vector<CDrawColorCell::Cell> summary;
    int rowCount = 4; // channel rows worth showing: 1..16
    uint64_t generation = 0;
};

class CWndChannelRecord : public CWndCurveBase
{
public:
    static constexpr int kChannelRows = 16;
    static constexpr int kVisibleRows = 4;
    static constexpr WPARAM kClickSeek = 1034;
    static constexpr COLORREF kNormalColour = RGB(0x7B, 0xC9, 0x42);
    static constexpr COLORREF kAlarmColour = RGB(0xFB, 0x14, 0x0A);

    // The strip, or null.
    static CWndChannelRecord* GetInstance();

    explicit CWndChannelRecord(QWidget* parent = nullptr);
    ~CWndChannelRecord() override;

    // Where a double click's seek request goes (the video view).
    void SetNotifyWindow(HWND window) { m_notify = window; }
    // The list is remembered, not copied; null forgets it.
    void SetRecordList(const std::vector<_tagRecGroupItem>* list);
    // Empties every row and repaints.
    void ResetRows();
    // No groups to show: the rows empty, no day (the needle at midnight
    // without a time), the four rows of an empty list, the whole day in
    // view.
    void ClearRecords();
    // Fills the rows from the remembered list (see above). Always 0.
    int LoadRecords();
    // The cells of the groups: the day is the last group's start; a group
    // of the day before starts at 0 and keeps its end past midnight; channel
    // numbers above 15 add to the summary only. The row count is the highest
    // channel with a cell + 1 (at least 1): a lane for a channel that
    // recorded nothing only below one that did.
    static ChannelRecordCells ComputeCells(const std::vector<ChannelRecordGroup>& groups);
    // The cell of one group on the day.
    static CDrawColorCell::Cell CellOf(const ChannelRecordGroup& group, const SYSTEMTIME& day);
    // The rows take the cells.
    void ApplyCells(ChannelRecordCells cells);

    // Rows 1..n labelled and the row slider set for them (up to four shown
    // at a time); nothing for n <= 0.
    void SetRowCount(int n);
    // The first row shown, held so that the last page stays full.
    void ScrollToRow(int pos);

    int GetRowCount() const { return m_rowCount; }
    int GetFirstRow() const { return m_firstRow; }
    const SYSTEMTIME& GetDay() const { return m_day; }
    const CDrawColorCell& GetRow(int i) const { return m_rows[static_cast<size_t>(i)]; }
    const CDrawColorCell& GetSummary() const { return m_summary; }

protected:
    int OnCreate() override;
    void DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end) override;
    void SetTimeRange(double begin, double end) override;
    QString FormatTimeText(double second, mfcx::Point point) override;
    void DrawBackground(mfcx::DC& dc, const mfcx::Rect& client) override;
    void OnDblClkTime(double second, mfcx::Point point) override;
    void OnScrollRows(int pos) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    void LabelRows();

    static CWndChannelRecord* s_instance;

    const std::vector<_tagRecGroupItem>* m_list = nullptr; // the caller's
    SYSTEMTIME m_day{}; // year 0: no groups
    std::array<CDrawColorCell, kChannelRows> m_rows;
    CDrawColorCell m_summary;
    int m_rowCount = 8;
    int m_firstRow = 0;
    int m_visibleRows = kVisibleRows;
    uint64_t m_generation = 0; // cells of an older generation are dropped
    HWND m_notify = nullptr;
};
