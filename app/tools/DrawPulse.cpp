#include "DrawPulse.h"

#include "CurveMath.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"

#include <algorithm>

namespace {

constexpr COLORREF kMiddleColour = RGB(0xAE, 0xAE, 0xAE);
constexpr COLORREF kLevelColour = RGB(0x05, 0x57, 0xFF);
constexpr COLORREF kNameColour = RGB(0x00, 0x00, 0x00);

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
    m_samples.push_back(sample);
}

void CDrawPulse::Clear()
{
    m_samples.clear();
    m_sorted = true;
}

void CDrawPulse::TruncateAfter(int32_t second)
{
    std::erase_if(m_samples, [second](const Sample& s) { return s.second > second; });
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

    auto sample = m_samples.begin();
    if (m_sorted)
        sample = std::lower_bound(m_samples.begin(), m_samples.end(), lo,
                                  [](const Sample& s, int second) { return s.second < second; });
    bool started = false;
    int level = 0;          // the level of the run being drawn
    int runEnd = 0;         // x of the run's latest sample; the line reaches it lazily
    int fullColumn = left - 1; // a column already spanned by a change
    for (; sample != m_samples.end(); ++sample) {
        if (sample->second < lo) continue;
        if (sample->second > hi) break;
        const int x = static_cast<int>((sample->second - lo) / perPixel + left);
        const int y = sample->state != 0 ? mid - amplitude : mid + amplitude;
        if (!started) {
            dc.MoveTo(x, y);
            started = true;
        } else if (y != level) {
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
