#include "DrawPulse.h"

#include "CurveMath.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"

#include <algorithm>

namespace {

constexpr COLORREF kMiddleColour = RGB(0xAE, 0xAE, 0xAE);
constexpr COLORREF kLevelColour = RGB(0x05, 0x57, 0xFF);
constexpr COLORREF kNameColour = RGB(0x00, 0x00, 0x00);

bool SameRun(const CDrawPulse::Sample& a, const CDrawPulse::Sample& b)
{
    return a.state == b.state && a.value == b.value;
}

} // namespace

void CDrawPulse::SetRange(int32_t min, int32_t max)
{
    if (!(min < max)) return;
    m_min = min;
    m_max = max;
}

void CDrawPulse::Add(const Sample& sample)
{
    if (!m_samples.empty() && sample.second < m_samples.back().second) m_sorted = false;
    // A run in time order keeps its first and its latest sample: a status
    // block per frame makes a day of two million samples per lane, of which
    // only the changes draw anything.
    const size_t count = m_samples.size();
    const bool startsLine = m_breakNext && count > 0;
    m_breakNext = false;
    if (!startsLine && m_sorted && count >= 2 && !m_samples.back().startsLine &&
        SameRun(m_samples[count - 1], sample) && SameRun(m_samples[count - 2], sample)) {
        m_samples.back().second = sample.second;
        return;
    }
    m_samples.push_back(sample);
    m_samples.back().startsLine = startsLine;
}

void CDrawPulse::Clear()
{
    m_samples.clear();
    m_sorted = true;
    m_breakNext = false;
}

void CDrawPulse::TruncateAfter(int32_t second)
{
    if (!m_sorted) {
        std::erase_if(m_samples, [second](const Sample& s) { return s.second > second; });
        return;
    }
    auto past = std::upper_bound(m_samples.begin(), m_samples.end(), second,
                                 [](int32_t cut, const Sample& s) { return cut < s.second; });
    // A run that went on past the cut ends at the cut, as its samples up to
    // there would have.
    if (past != m_samples.begin() && past != m_samples.end() && (past - 1)->second < second &&
        !past->startsLine && SameRun(*(past - 1), *past)) {
        past->second = second;
        ++past;
    }
    m_samples.erase(past, m_samples.end());
}

void CDrawPulse::Draw(mfcx::DC& dc, int left, int top, int right, int bottom, int from, int to)
{
    if (m_min >= m_max || right <= left || bottom <= top) return;
    const int mid = (top + bottom) / 2;
    DrawLine(dc, POINT{left, mid}, POINT{right, mid}, kMiddleColour, mfcx::PenStyle::Dot);

    dc.SaveDC();
    if (!m_name.isEmpty()) {
        dc.SelectFont(CreateUiFont(14, 700));
        dc.SetTextColor(kNameColour);
        dc.SetBkMode(mfcx::BkMode::Transparent);
        dc.DrawText(m_name, mfcx::Rect(left - m_nameWidth, top, left - 2, bottom),
                    mfcx::kTextSingleLine | mfcx::kTextVCenter | mfcx::kTextRight | mfcx::kTextEndEllipsis);
    }
    const int lo = from == -1 ? m_min : from;
    const int hi = to == -1 ? m_max : to;
    if (m_samples.empty() || hi <= lo) {
        dc.RestoreDC();
        return;
    }
    const int amplitude = static_cast<int>((bottom - top) * 0.33);
    const double perPixel = static_cast<double>(hi - lo) / (right - left);
    dc.SelectPen(mfcx::Pen{kLevelColour, 1, mfcx::PenStyle::Solid});

    const auto levelOf = [&](const Sample& s) { return s.state != 0 ? mid - amplitude : mid + amplitude; };
    auto sample = m_samples.begin();
    // In time order a run is its first and latest sample, so the range may
    // hold few samples or none: with a sample left of it, the line starts at
    // the left edge (at the level of the next sample, as a change is drawn at
    // the sample before it), and a run that goes on right of the range
    // reaches the right edge.
    const Sample* before = nullptr;
    if (m_sorted) {
        sample = std::lower_bound(m_samples.begin(), m_samples.end(), lo,
                                  [](const Sample& s, int second) { return s.second < second; });
        if (sample != m_samples.begin()) before = &*(sample - 1);
    }
    bool started = false;
    int level = 0;          // the level of the run being drawn
    int runEnd = 0;         // x of the run's latest sample; the line reaches it lazily
    int fullColumn = left - 1; // a column already spanned by a change
    const auto start = [&](int x, int y) {
        dc.MoveTo(x, y);
        started = true;
        level = y;
        runEnd = x;
    };
    const auto endLine = [&] {
        dc.LineTo(runEnd, level);
        started = false;
    };
    bool firstInRange = true;
    for (; sample != m_samples.end(); ++sample) {
        if (sample->second < lo) continue;
        // A sample that starts a level is not reached from the one before.
        const bool joined = !sample->startsLine;
        if (sample->second > hi) {
            if (firstInRange && before != nullptr && joined) start(left, levelOf(*sample));
            if (m_sorted && started && joined && levelOf(*sample) == level) runEnd = right;
            break;
        }
        const int x = static_cast<int>((sample->second - lo) / perPixel + left);
        const int y = levelOf(*sample);
        if (started && !joined) endLine();
        if (!started) start(firstInRange && before != nullptr && joined ? left : x, y);
        firstInRange = false;
        if (y != level) {
            if (runEnd == fullColumn) {
                dc.MoveTo(runEnd, y); // this column shows both levels already
            } else {
                dc.LineTo(runEnd, level);
                dc.LineTo(runEnd, y);
                fullColumn = runEnd;
            }
        }
        level = y;
        runEnd = x;
    }
    if (started) {
        dc.LineTo(runEnd, level);
        DrawValueDot(dc, runEnd, level);
    }
    dc.RestoreDC();
}
