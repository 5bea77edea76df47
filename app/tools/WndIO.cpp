/*
 * Shows up to sixteen input lanes as rows of high and low levels. SetIONames or ClearRecording
 * decide how many lanes exist through SetLanes, which also sizes and shows the row slider.
 * AddIOState feeds the first eight lanes one bit each at the clock's second, and SetCurrentTime
 * cuts them back to the play position. DrawCurve draws consecutive lanes starting at m_firstLane,
 * which the row slider moves through ScrollToLane. The CCurveClock turns frame pts and play
 * seconds into seconds of the day and formats the cursor text.
 */
#include "WndIO.h"

#include "CodePage.h"
#include "CurveMath.h"
#include "Setting.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace {

// A name the recorder wrote: UTF-8 when it is valid UTF-8, else code page
// 936; at most `size` bytes, up to the first zero.
QString RecordedName(const char* bytes, size_t size)
{
    // Stops at the first zero byte or at `size` bytes, whichever comes first, so a name with no
    // terminator stays in bounds.
    const int length = static_cast<int>(strnlen(bytes, size));
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes, length, &state);
    // Text that decodes with no invalid and no left-over partial characters counts as UTF-8;
    // anything else goes through GbkToUnicode.
    if (state.invalidChars == 0 && state.remainingChars == 0) return text;
    return QString::fromStdWString(GbkToUnicode(bytes, length));
}

constexpr int kNameRoom = 96;

QString DefaultLaneName(int lane)
{
    return QStringLiteral("I/O_%1").arg(lane + 1);
}

} // namespace

CWndIO::CWndIO(QWidget* parent) : CWndCurveBase(parent)
{
    // Room for the recorders' input names (up to 20 bytes) left of the lanes.
    SetLabelWidth(kNameRoom + 4);
    for (CDrawPulse& lane : m_lanes) lane.SetNameWidth(kNameRoom);
}

int CWndIO::OnCreate()
{
    if (CWndCurveBase::OnCreate() == -1) return -1;
    for (int i = 0; i < kLaneCount; ++i) m_lanes[static_cast<size_t>(i)].SetName(DefaultLaneName(i));
    return 0;
}

void CWndIO::SetIONames(const _tagIOName* names)
{
    // A null record or a count of 0 or less leaves the lanes as they are; a count over 16 is cut
    // to 16.
    if (names == nullptr || names->count <= 0) return;
    SetLanes(std::min(names->count, kLaneCount),
             [names](int lane) { return RecordedName(names->name[lane], kIONameLength); });
}

void CWndIO::SetLanes(int count, const std::function<QString(int lane)>& nameOf)
{
    m_laneCount = count;
    for (int i = 0; i < m_laneCount; ++i) {
        const QString name = nameOf(i);
        m_lanes[static_cast<size_t>(i)].SetName(name.isEmpty() ? DefaultLaneName(i) : name);
    }
    // With 16 lanes the slider runs 0..24 and its thumb covers 4 / 16 = 0.25 of the track; it is
    // shown only for more than four lanes.
    GetRowSlider().SetRange(0, static_cast<int>(m_laneCount * 1.5));
    GetRowSlider().SetThumbRatio(static_cast<double>(m_visibleLanes) / m_laneCount);
    ShowRowSlider(m_laneCount > m_visibleLanes);
    // Fewer lanes than before: the first one shown comes back into range.
    ScrollToLane(m_firstLane);
    InvalidatePlot();
}

void CWndIO::ClearRecording()
{
    ClearStates();
    SetLanes(kShownLanes, [](int) { return QString(); });
    m_clock = CCurveClock();
    ShowWholeDay();
}

void CWndIO::ScrollToLane(int pos)
{
    if (pos < 0) return;
    // Clamped so the last page stays full: 16 lanes with 4 visible allow 0..12, and 3 lanes allow
    // only 0; a negative position is ignored.
    pos = std::min(pos, std::max(m_laneCount - m_visibleLanes, 0));
    if (pos == m_firstLane) return;
    m_firstLane = pos;
    InvalidatePlot();
}

void CWndIO::SetFileInfo(const _tagRecFileInfo* info)
{
    if (info == nullptr) return;
    // With the seek-graphs setting off, the clock still loads the recording, but the visible range
    // stays where it is.
    const bool moveView = CSetting::GetInstance()->GetSeekGraphs() != 0;
    const CCurveClock::Range range = m_clock.Load(*info, moveView);
    if (moveView) SetVisibleRange(range.begin, range.end);
    RefreshCursorText();
}

void CWndIO::ResetTimeRange()
{
    for (CDrawPulse& lane : m_lanes) lane.SetRange(0, kDaySeconds);
}

void CWndIO::AddIOState(int64_t pts, uint8_t bits, int32_t value)
{
    const int second = m_clock.SecondOf(pts);
    // Bit i goes to lane i, so lanes 9 to 16 never get samples from here.
    for (int i = 0; i < kFedLanes; ++i)
        m_lanes[static_cast<size_t>(i)].Add(CDrawPulse::Sample{static_cast<uint8_t>((bits >> i) & 1), second, value});
    InvalidatePlot();
}

void CWndIO::ClearStates()
{
    for (CDrawPulse& lane : m_lanes) lane.Clear();
    InvalidatePlot();
}

void CWndIO::SetCurrentTime(int secondsFromStart)
{
    // The play seconds become the clock's second of the day before each lane drops its later
    // samples.
    const int second = m_clock.SecondOfPlay(secondsFromStart);
    for (CDrawPulse& lane : m_lanes) lane.TruncateAfter(second);
    InvalidatePlot();
}

void CWndIO::BreakLines()
{
    for (CDrawPulse& lane : m_lanes)
        lane.BreakLine();
}

void CWndIO::DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end)
{
    if (m_laneCount <= 0 || m_visibleLanes <= 0) return;
    // A 200-pixel body with four visible lanes gives 50-pixel rows; lanes past m_laneCount are not
    // drawn, so a short list leaves rows empty.
    const double height = static_cast<double>(body.Height()) / m_visibleLanes;
    const int last = std::min(m_laneCount, m_firstLane + m_visibleLanes);
    for (int i = 0; m_firstLane + i < last && i < m_visibleLanes; ++i) {
        const int y = static_cast<int>(height * i + body.top);
        m_lanes[static_cast<size_t>(m_firstLane + i)].Draw(dc, body.left, y, body.right, static_cast<int>(y + height),
                                                           static_cast<int>(begin), static_cast<int>(end));
    }
}

void CWndIO::SetTimeRange(double begin, double end)
{
    for (CDrawPulse& lane : m_lanes) lane.SetRange(static_cast<int32_t>(begin), static_cast<int32_t>(end));
}

QString CWndIO::FormatTimeText(double second, mfcx::Point)
{
    return m_clock.FormatTime(second);
}

void CWndIO::OnScrollRows(int pos)
{
    ScrollToLane(pos);
}
