/*
 * Computes and applies pane layouts. A layout code is looked up in kLayouts for its grid size,
 * window count and optional cell map, and LayoutRects turns that into one rectangle per window.
 * Arrange, ShowSingle, Relayout and ToggleSingle then move and show the registered windows. They
 * share the state m_layout, m_lastGrid, m_layoutRect, m_singleIndex and m_gridMode. ToggleSingle
 * reuses m_layoutRect and m_lastGrid, so Arrange must have recorded an area before a toggle can
 * show anything.
 */
#include "ArrangeWindow.h"

#include "WndCore.h"

#include <algorithm>
#include <array>

namespace {

// One row of the layout table. Every row with a null map has count equal to columns times columns,
// since each cell is its own window.
struct LayoutEntry
{
    int code;
    // With a map, only map bytes below this count name windows.
    int columns;
    int count;
    const uint8_t* map; // columns * columns bytes, or null
};

// Cell maps, rows from the top: the byte is the window covering the cell.
constexpr uint8_t kMap31[] = {0, 0, 1, 0, 0, 2, 3, 4, 5};
constexpr uint8_t kMap41[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6, 7};
constexpr uint8_t kMap42[] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t kMap51[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 5, 6, 7, 8, 9};
constexpr uint8_t kMap52[] = {0, 0, 0, 1,  2,  0,  0,  0,  3,  4,  0,  0, 0,
                              5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint8_t kMap53[] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 7, 8, 6, 6, 6, 9, 10, 6, 6, 6, 11, 12, 13, 14, 15, 16};
constexpr uint8_t kMap54[] = {0, 0, 1, 1, 2, 0, 0, 1, 1, 3, 4, 4, 5, 5, 6, 4, 4, 5, 5, 7, 8, 9, 10, 11, 12};
constexpr uint8_t kMap55[] = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr uint8_t kMap56[] = {0, 0, 1,  1,  2,  0,  0,  1,  1,  3,  4,  5,  6,
                              7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr uint8_t kMap57[] = {0,  0,  1,  2,  3,  0,  0,  4,  5,  6,  7,  8, 9,
                              10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
constexpr uint8_t kMap71[] = {0,  0,  1,  1,  4,  5,  6,  0,  0,  1,  1,  7,  8,  9,  2,  2,  3,
                              3,  3,  10, 11, 2,  2,  3,  3,  3,  12, 13, 14, 15, 3,  3,  3,  16,
                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// Searched linearly by code. A code that is not here is treated by GetLayout as one window in a
// 1x1 grid.
constexpr std::array kLayouts = {
    LayoutEntry{10, 1, 1, nullptr},  LayoutEntry{20, 2, 4, nullptr},  LayoutEntry{30, 3, 9, nullptr},
    LayoutEntry{31, 3, 6, kMap31},   LayoutEntry{40, 4, 16, nullptr}, LayoutEntry{41, 4, 8, kMap41},
    LayoutEntry{42, 4, 10, kMap42},  LayoutEntry{50, 5, 25, nullptr}, LayoutEntry{51, 5, 10, kMap51},
    LayoutEntry{52, 5, 17, kMap52},  LayoutEntry{53, 5, 17, kMap53},  LayoutEntry{54, 5, 13, kMap54},
    LayoutEntry{55, 5, 14, kMap55},  LayoutEntry{56, 5, 19, kMap56},  LayoutEntry{57, 5, 22, kMap57},
    LayoutEntry{71, 7, 32, kMap71},  LayoutEntry{80, 8, 64, nullptr},
};

} // namespace

void CArrangeWindow::AddWindow(mfcx::WndCore* window, bool unique)
{
    // Duplicates are searched for only when unique is asked. Otherwise the same window can be
    // listed twice and then takes two places.
    if (unique && std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end()) return;
    m_windows.push_back(window);
}

int CArrangeWindow::GetLayout(int code, const uint8_t** map, int* columns, int* rows)
{
    const auto found =
        std::find_if(kLayouts.begin(), kLayouts.end(), [code](const LayoutEntry& e) { return e.code == code; });
    // An unknown code falls back to a single cell with no map.
    const LayoutEntry entry = found != kLayouts.end() ? *found : LayoutEntry{code, 1, 1, nullptr};
    if (map != nullptr) *map = entry.map;
    if (columns != nullptr) *columns = entry.columns;
    // Rows is given the column count, because every grid in the table is square.
    if (rows != nullptr) *rows = entry.columns;
    return entry.count;
}

std::vector<mfcx::Rect> CArrangeWindow::LayoutRects(const RECT& area, int code, bool custom, int customColumns,
                                                    int customRows)
{
    const mfcx::Rect box(area);
    // An empty area gives no rectangles, so Arrange places nothing.
    if (box.IsEmpty()) return {};
    const uint8_t* map = nullptr;
    int columns = 1;
    int rows = 1;
    // The table's count is used only with a cell map. A plain grid yields columns times rows cells
    // whatever count says.
    int count = GetLayout(code, &map, &columns, &rows);
    if (custom) {
        columns = customColumns;
        rows = customRows;
        map = nullptr;
    }
    // Clamped after the custom override, so a custom 0 becomes 1 and a custom 20 becomes 8.
    columns = std::clamp(columns, 1, kMaxGrid);
    rows = std::clamp(rows, 1, kMaxGrid);
    // Integer division leaves the remainder unused at the right and bottom. At least one pixel is
    // kept so a tiny area still gives cells. For example, a 400x300 area with code 20 gives w 200
    // and h 150.
    const int w = std::max(1, box.Width() / columns);
    const int h = std::max(1, box.Height() / rows);
    // Cell i lies in row i / columns and column i % columns, inset by one pixel. In the 400x300
    // 2x2 example, cell 3 is (201, 151, 399, 299).
    auto cell = [&](int i) {
        const int left = box.left + 1 + (i % columns) * w;
        const int top = box.top + 1 + (i / columns) * h;
        return mfcx::Rect(left, top, left + w - 2, top + h - 2);
    };
    std::vector<mfcx::Rect> rects;
    if (map == nullptr) {
        for (int i = 0; i < columns * rows; ++i) rects.push_back(cell(i));
        return rects;
    }
    // One slot per window. A window whose index appears in no cell keeps a default rectangle.
    rects.resize(count);
    std::vector<bool> seen(count, false);
    for (int i = 0; i < columns * rows; ++i) {
        const int k = map[i];
        // Map bytes at or above count are skipped rather than indexing past rects.
        if (k >= count) continue;
        const mfcx::Rect r = cell(i);
        // A window's first cell sets its rectangle, and each later cell widens it to the bounding
        // box of both.
        rects[k] = seen[k] ? mfcx::Rect(std::min(rects[k].left, r.left), std::min(rects[k].top, r.top),
                                        std::max(rects[k].right, r.right), std::max(rects[k].bottom, r.bottom))
                           : r;
        seen[k] = true;
    }
    return rects;
}

int CArrangeWindow::GetLayoutCount() const
{
    if (!m_gridMode && m_layout == 10) return 1;
    return GetLayout(m_layout);
}

void CArrangeWindow::Arrange(const RECT* area, int code, bool moveWindows, bool custom, int customColumns,
                             int customRows)
{
    if (area == nullptr || mfcx::Rect(*area).IsEmpty()) return;
    if (moveWindows && m_windows.empty()) return;
    // The same code in the same area needs no work, so a repeated Relayout moves nothing. A custom
    // grid always lays out again, since its columns and rows are not recorded.
    if (!custom && code == m_layout && mfcx::Rect(*area) == m_layoutRect) return;
    // Recorded even when only recording, so a later ToggleSingle returns to this grid.
    if (code != 10) m_lastGrid = code;
    m_layout = code;
    m_layoutRect = *area;
    // Without moving, only the code and area are stored. m_gridMode and the windows stay as they
    // are.
    if (!moveWindows) return;
    // A grid shows now, however it came to (a group opened while a window
    // stood alone): the next toggle shows one window alone.
    m_gridMode = true;
    const std::vector<mfcx::Rect> rects = LayoutRects(*area, code, custom, customColumns, customRows);
    // All windows are hidden first, so any beyond the layout's count stay hidden. Rectangles
    // beyond the window count go unused.
    for (mfcx::WndCore* window : m_windows) window->ShowWindow(false);
    for (size_t i = 0; i < rects.size() && i < m_windows.size(); ++i) Place(m_windows[i], rects[i]);
}

void CArrangeWindow::ShowSingle(const RECT* area, int index)
{
    if (area == nullptr || index < 0 || index >= static_cast<int>(m_windows.size())) return;
    const mfcx::Rect box(*area);
    // The whole area less one pixel on each side, not a grid cell.
    Place(m_windows[index], mfcx::Rect(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1));
    m_layout = 10;
    // Remembered for Relayout and GetSingleIndex. Neither m_layoutRect nor m_gridMode is changed
    // here.
    m_singleIndex = index;
    for (int i = 0; i < static_cast<int>(m_windows.size()); ++i) {
        // Place has already shown the chosen window, so only the others are hidden.
        if (i != index) m_windows[i]->ShowWindow(false);
    }
}

void CArrangeWindow::Relayout(const RECT* area)
{
    // A window shown alone stays alone, however it came to be alone.
    if (m_layout == 10) {
        ShowSingle(area, m_singleIndex);
        // ShowSingle does not store the area, so it is kept here for a later toggle back to the
        // grid.
        if (area != nullptr) m_layoutRect = *area;
        return;
    }
    // Arrange returns at once when the area has not changed.
    Arrange(area, m_layout, true);
}

void CArrangeWindow::ToggleSingle(int index)
{
    if (m_gridMode) {
        if (m_windows.empty()) return;
        for (mfcx::WndCore* window : m_windows) window->ShowWindow(false);
        // Uses the area of the last arrangement, so the lone window fills the space the grid had.
        ShowSingle(&m_layoutRect, index);
        m_gridMode = false;
        return;
    }
    // Back to the last grid code, in the same area.
    Arrange(&m_layoutRect, m_lastGrid, true);
    // Set here as well because Arrange records nothing when it returns early, for instance with no
    // windows.
    m_layout = m_lastGrid;
    m_gridMode = true;
}

void CArrangeWindow::Place(mfcx::WndCore* window, const mfcx::Rect& rect)
{
    // Moved before being shown, so the window appears in its new place.
    window->MoveWindow(rect);
    window->ShowWindow(true);
}

// Picks the smallest table grid that holds n. For example, 12 windows give 40 (16 cells), and 26
// to 32 windows use the 7x7 map of 32. A count of 1 or less, or above 64, gives 10.
int LayoutCodeForCount(int n)
{
    if (n >= 2 && n <= 4) return 20;
    if (n >= 5 && n <= 9) return 30;
    if (n >= 10 && n <= 16) return 40;
    if (n >= 17 && n <= 25) return 50;
    if (n >= 26 && n <= 32) return 71;
    if (n >= 33 && n <= 64) return 80;
    return 10;
}
