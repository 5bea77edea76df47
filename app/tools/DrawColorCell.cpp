/*
 * Keeps a row's cells sorted by start under m_lock, whether they are added one by one or replaced
 * all at once. Draw puts the label right-aligned in a 100-pixel strip left of the row, then fills
 * a rectangle for each cell that overlaps [from, to], scaled from [m_min, m_max] across the row's
 * width.
 */
#include "DrawColorCell.h"

#include "GdiHelpers.h"

#include <algorithm>

namespace {

constexpr COLORREF kLabelColour = RGB(0x00, 0x00, 0x00);

bool StartsBefore(const CDrawColorCell::Cell& a, const CDrawColorCell::Cell& b)
{
    return a.start < b.start;
}

} // namespace

void CDrawColorCell::SetRange(double min, double max)
{
    // Written as a negation so that a NaN bound is refused too.
    if (!(max > min)) return;
    m_min = min;
    m_max = max;
}

bool CDrawColorCell::IsEmpty() const
{
    std::lock_guard lock(m_lock);
    return m_cells.empty();
}

void CDrawColorCell::AddCell(int32_t start, int32_t end, COLORREF colour)
{
    std::lock_guard lock(m_lock);
    const Cell cell{start, end, colour};
    // upper_bound puts a cell after any cells with the same start, so equal starts keep their
    // insertion order, as stable_sort does in SetCells.
    m_cells.insert(std::upper_bound(m_cells.begin(), m_cells.end(), cell, StartsBefore), cell);
}

void CDrawColorCell::Clear()
{
    std::lock_guard lock(m_lock);
    m_cells.clear();
}

void CDrawColorCell::SetCells(std::vector<Cell> cells)
{
    // Sorting before taking the lock keeps the lock held only for the move.
    std::stable_sort(cells.begin(), cells.end(), StartsBefore);
    std::lock_guard lock(m_lock);
    m_cells = std::move(cells);
}

std::vector<CDrawColorCell::Cell> CDrawColorCell::GetCells() const
{
    std::lock_guard lock(m_lock);
    return m_cells;
}

void CDrawColorCell::Draw(mfcx::DC& dc, int left, int top, int right, int bottom, int from, int to)
{
    if (!m_label.isEmpty()) {
        dc.SaveDC();
        // Low bands (a small window) take a smaller font, so that the
        // labels of neighbouring rows stay apart.
        dc.SelectFont(CreateUiFont(std::clamp(bottom - top - 3, 9, 14), 700));
        dc.SetTextColor(kLabelColour);
        dc.SetBkMode(mfcx::BkMode::Transparent);
        dc.DrawText(m_label, mfcx::Rect(left - 102, top - 3, left - 2, bottom + 3),
                    mfcx::kTextSingleLine | mfcx::kTextVCenter | mfcx::kTextRight);
        dc.RestoreDC();
    }
    std::lock_guard lock(m_lock);
    if (m_cells.empty() || !(m_min < m_max) || right <= left || bottom <= top) return;
    // For example, a range of 0 to 3600 over 720 pixels gives 5 seconds per pixel, so a cell from
    // 100 to 110 fills from left+20 to left+22.
    const double perPixel = (m_max - m_min) / (right - left);
    const double lo = from == -1 ? m_min : from;
    const double hi = to == -1 ? m_max : to;
    for (const Cell& cell : m_cells) {
        if (cell.end < lo) continue;
        // Because the cells are in start order, the first cell that starts after hi ends the loop.
        if (cell.start > hi) break;
        const double start = std::max<double>(cell.start, lo);
        const double end = std::min<double>(cell.end, hi);
        const int x1 = std::max(left, static_cast<int>(left + (start - m_min) / perPixel));
        // A recording shorter than a pixel still shows as one.
        const int x2 = std::min(right, std::max(x1 + 1, static_cast<int>(left + (end - m_min) / perPixel)));
        FillSolidRect(dc, mfcx::Rect(x1, top, x2, bottom), cell.colour);
    }
}
