/*
 * Turns a list of recording groups into coloured time cells for a summary row and one row per
 * channel, and draws them under the base class's time axis. SetRecordList and ResetRows bump a
 * generation counter. LoadRecords copies the list into compact ChannelRecordGroup values and runs
 * ComputeCells on a private thread pool. The result is posted back to the window, where OnMessage
 * applies it only if its generation is still current. Without a window handle the cells are
 * computed and applied at once. The live instance is published through s_instance.
 */
#include "WndChannelRecord.h"

#include "CurveMath.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "Message.h"
#include "Setting.h"
#include "TimeHelpers.h"
#include "WinTime.h"
#include "WindowMessages.h"

#include <QThreadPool>

#include <algorithm>

namespace {

constexpr COLORREF kSummaryBand = RGB(0xDD, 0xE4, 0xEA);
constexpr COLORREF kOddBand = RGB(0xE3, 0xE3, 0xE3);
constexpr COLORREF kEvenBand = RGB(0xFA, 0xFA, 0xFA);
constexpr COLORREF kFrame = RGB(0x7F, 0x7F, 0x7F);

bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

} // namespace

// Channels are packed into a 16-bit mask, so there can be no more rows than the mask has bits.
static_assert(CWndChannelRecord::kChannelRows <= 16, "a row per bit of ChannelRecordGroup::channels");

ChannelRecordGroup::ChannelRecordGroup(const _tagRecGroupItem& group)
    : start(group.start), durationMs(group.durationMs), alarm(group.alarm)
{
    // The count is clamped before group.channel is indexed. A channel outside 0..kChannelRows-1
    // sets no bit, so such a group reaches only the summary.
    const int count = std::clamp(group.count, 0, kMaxGroupChannels);
    for (int i = 0; i < count; ++i) {
        const int channel = group.channel[i];
        if (channel >= 0 && channel < CWndChannelRecord::kChannelRows) channels |= static_cast<uint16_t>(1u << channel);
    }
}

CWndChannelRecord* CWndChannelRecord::s_instance = nullptr;

CWndChannelRecord* CWndChannelRecord::GetInstance()
{
    return s_instance;
}

CWndChannelRecord::CWndChannelRecord(QWidget* parent) : CWndCurveBase(parent)
{
    s_instance = this;
    // Every row starts with the whole-day range, the same 0..kDaySeconds the base gives its time
    // slider.
    for (CDrawColorCell& row : m_rows) row.SetRange(0, kDaySeconds);
    m_summary.SetRange(0, kDaySeconds);
}

CWndChannelRecord::~CWndChannelRecord()
{
    // Only the published instance clears the pointer, so destroying an older strip after a newer
    // one was built keeps the newer one published.
    if (s_instance == this) s_instance = nullptr;
}

int CWndChannelRecord::OnCreate()
{
    if (CWndCurveBase::OnCreate() == -1) return -1;
    m_summary.SetLabel(CLanguage::GetInstance()->GetString(LangId::All));
    LabelRows();
    // For this language setting value the label column widens to 80 pixels; SetLabelWidth lays out
    // again only if the width changes.
    if (CSetting::GetInstance()->GetLanguage() == 2) SetLabelWidth(80);
    return 0;
}

void CWndChannelRecord::LabelRows()
{
    const QString word = CLanguage::GetInstance()->GetString(LangId::ChannelWord);
    // Labels are 1-based: row 0 shows the channel word followed by 1.
    for (int i = 0; i < m_rowCount && i < kChannelRows; ++i) m_rows[static_cast<size_t>(i)].SetLabel(word + QString::number(i + 1));
}

void CWndChannelRecord::SetRecordList(const std::vector<_tagRecGroupItem>* list)
{
    m_list = list;
    // Bumping the generation makes any cells still being computed for the previous list stale.
    ++m_generation;
}

void CWndChannelRecord::ResetRows()
{
    ++m_generation;
    for (CDrawColorCell& row : m_rows) row.Clear();
    m_summary.Clear();
    InvalidatePlot();
}

void CWndChannelRecord::ClearRecords()
{
    ResetRows();
    // A zero year makes FormatTimeText return empty, so no cursor text is drawn.
    m_day = {};
    SetRowCount(kVisibleRows);
    ShowWholeDay();
}

CDrawColorCell::Cell CWndChannelRecord::CellOf(const ChannelRecordGroup& group, const SYSTEMTIME& day)
{
    int start = StartSecondOfDay(group.start);
    // Negative durations count as zero, and milliseconds truncate, e.g. 2999 ms adds 2 seconds.
    int end = start + std::max(0, group.durationMs) / 1000;
    if (!SameDate(group.start, day)) {
        // A group of the day before shows from midnight to its end.
        start = 0;
        // Example: a group starting 3600 s before the end of the day and lasting 7200 s gets end =
        // kDaySeconds + 3600, wrapped to 3600, so its cell spans 0..3600.
        end %= kDaySeconds;
    }
    // Any nonzero alarm value picks the alarm colour.
    return CDrawColorCell::Cell{start, end, group.alarm == 0 ? kNormalColour : kAlarmColour};
}

ChannelRecordCells CWndChannelRecord::ComputeCells(const std::vector<ChannelRecordGroup>& groups)
{
    ChannelRecordCells cells;
    if (groups.empty()) return cells;
    // The day is the last group's start; every group on another date is laid out by CellOf from
    // second 0.
    cells.day = groups.back().start;
    int highest = -1;
    for (const ChannelRecordGroup& group : groups) {
        const CDrawColorCell::Cell cell = CellOf(group, cells.day);
        cells.summary.push_back(cell);
        for (int channel = 0; channel < kChannelRows; ++channel) {
            if ((group.channels & (1u << channel)) == 0) continue;
            cells.rows[static_cast<size_t>(channel)].push_back(cell);
            highest = std::max(highest, channel);
        }
    }
    // highest stays -1 when no group names a channel in range, giving one row; groups on channels
    // 2 and 5 give 6 rows.
    cells.rowCount = std::clamp(highest + 1, 1, kChannelRows);
    return cells;
}

int CWndChannelRecord::LoadRecords()
{
    // For a null or empty list nothing happens, and the rows keep their current cells.
    if (m_list == nullptr || m_list->empty()) return 0;
    const HWND self = GetSafeHwnd();
    // The worker gets its own compact copy, so it never reads m_list.
    std::vector<ChannelRecordGroup> groups(m_list->begin(), m_list->end());
    if (self == nullptr) {
        // Without a window handle there is nowhere to post, so the cells are computed and applied
        // synchronously.
        ApplyCells(ComputeCells(groups));
        return 0;
    }
    // A pool of its own: the global pool's threads may be the map's, which
    // run at idle priority.
    static QThreadPool pool;
    // The generation is captured now; a ResetRows or SetRecordList before the post arrives makes
    // OnMessage drop the result.
    pool.start([groups = std::move(groups), generation = m_generation, self] {
        ChannelRecordCells cells = ComputeCells(groups);
        cells.generation = generation;
        mfcx::PostMsgWith(self, WM_CHANNEL_RECORD_CELLS, 0, 0, std::move(cells));
    });
    return 0;
}

void CWndChannelRecord::ApplyCells(ChannelRecordCells cells)
{
    m_day = cells.day;
    // The cursor goes to the first recording, so that the wheel zooms in on
    // the recordings rather than on midnight.
    int first = -1;
    // The summary holds one cell per group, so first is the earliest group start; -1 means there
    // are no groups.
    for (const CDrawColorCell::Cell& cell : cells.summary)
        if (first < 0 || cell.start < first) first = cell.start;
    for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i].SetCells(std::move(cells.rows[i]));
    m_summary.SetCells(std::move(cells.summary));
    // Changing only on a difference avoids relabelling, resizing the slider and rescrolling for
    // nothing.
    if (cells.rowCount != m_rowCount) SetRowCount(cells.rowCount);
    if (first >= 0) {
        SetCursorSecond(first);
    } else {
        // With no cells the cursor stays where it is, but its text is formatted again for the new
        // day.
        RefreshCursorText();
    }
    InvalidatePlot();
}

LRESULT CWndChannelRecord::OnMessage(mfcx::Msg& msg)
{
    if (msg.message == WM_CHANNEL_RECORD_CELLS) {
        // Stale or missing payloads are ignored, but the message is still consumed.
        if (auto* cells = msg.Payload<ChannelRecordCells>(); cells != nullptr && cells->generation == m_generation)
            ApplyCells(std::move(*cells));
        return 0;
    }
    return CWndCurveBase::OnMessage(msg);
}

void CWndChannelRecord::SetRowCount(int n)
{
    if (n <= 0) return;
    m_rowCount = std::min(n, kChannelRows);
    LabelRows();
    // The thumb is the visible share, e.g. 4 shown of 10 rows gives 0.4. The slider appears only
    // when the rows exceed a page.
    GetRowSlider().SetThumbRatio(static_cast<double>(m_visibleRows) / m_rowCount);
    GetRowSlider().SetRange(0, m_rowCount);
    ShowRowSlider(m_visibleRows < m_rowCount);
    // Rescrolling clamps the first row to the new count, e.g. first row 8 with 6 rows becomes 2.
    ScrollToRow(m_firstRow);
    InvalidatePlot();
}

void CWndChannelRecord::ScrollToRow(int pos)
{
    // Fewer rows than a page: all of them, from the first.
    if (pos + m_visibleRows > m_rowCount) pos = std::max(0, m_rowCount - m_visibleRows);
    if (pos < 0 || pos >= m_rowCount) return;
    m_firstRow = pos;
    InvalidatePlot();
}

void CWndChannelRecord::OnScrollRows(int pos)
{
    const int max = GetRowSlider().GetRangeMax();
    // Within three of the slider's maximum the position snaps to the maximum, which ScrollToRow
    // pulls back to the last full page: 7 of 10 becomes 10, then 6.
    if (pos + 3 >= max) pos = max;
    ScrollToRow(pos);
}

void CWndChannelRecord::DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end)
{
    // The summary and the rows shown share the body.
    const double h = static_cast<double>(body.Height()) / (std::min(m_visibleRows, m_rowCount) + 1);
    const int from = static_cast<int>(begin);
    const int to = static_cast<int>(end);
    const mfcx::Rect summary(body.left, body.top, body.right, static_cast<int>(body.top + h));
    FillSolidRect(dc, summary, kSummaryBand);
    m_summary.Draw(dc, summary.left, summary.top, summary.right, summary.bottom, from, to);
    int top = summary.bottom;
    // last bounds the row index and shown bounds the count, so at most one page is drawn from
    // m_firstRow.
    const int last = std::min(m_firstRow + m_visibleRows, m_rowCount - 1);
    for (int i = m_firstRow, shown = 0; i <= last && shown < m_visibleRows; ++i, ++shown) {
        const int bottom = static_cast<int>(top + h);
        // Bands alternate by absolute row index, so a row keeps its shade while scrolling.
        FillSolidRect(dc, mfcx::Rect(body.left, top, body.right, bottom), i % 2 != 0 ? kOddBand : kEvenBand);
        m_rows[static_cast<size_t>(i)].Draw(dc, body.left, top, body.right, bottom, from, to);
        top = bottom;
    }
}

void CWndChannelRecord::SetTimeRange(double begin, double end)
{
    for (CDrawColorCell& row : m_rows) row.SetRange(begin, end);
    m_summary.SetRange(begin, end);
    if (IsCreated()) InvalidateBody();
}

QString CWndChannelRecord::FormatTimeText(double second, mfcx::Point)
{
    if (m_day.wYear == 0) return {}; // no recordings: no day to name
    SYSTEMTIME day = m_day;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    // The second is rounded to nearest, then added to the day's midnight.
    return FormatSystemTime(AddSecondsToSystemTime(day, static_cast<int>(second + 0.5)));
}

void CWndChannelRecord::DrawBackground(mfcx::DC& dc, const mfcx::Rect& client)
{
    CWndCurveBase::DrawBackground(dc, client);
    DrawRoundRectFrame(dc, client.left, client.top, client.right, client.bottom, 7, 7, kFrame);
}

void CWndChannelRecord::OnDblClkTime(double second, mfcx::Point)
{
    // Without cells there is no day to seek in.
    if (m_summary.IsEmpty()) return;
    SYSTEMTIME day = m_day;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    // The seek time is the day's midnight as 64-bit seconds plus the cursor second, truncated.
    const int64_t time = SystemTimeToTime64(day, 1) + static_cast<int64_t>(second);
    if (m_notify != nullptr) mfcx::PostMsg(m_notify, WM_CHANNEL_RECORD_CLICK, kClickSeek, static_cast<LPARAM>(time));
}
