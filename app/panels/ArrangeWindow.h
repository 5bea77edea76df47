#pragma once

// The arrangement of the video view's channel panes inside a rectangle: a
// grid of equal cells, a grid whose cells are joined into larger windows by
// a cell map, or one window alone. Layouts are named by codes:
//
//   code  grid  windows        code  grid  windows
//   10    1x1    1             52    5x5   17 (map)
//   20    2x2    4             53    5x5   17 (map)
//   30    3x3    9             54    5x5   13 (map)
//   31    3x3    6 (map)       55    5x5   14 (map)
//   40    4x4   16             56    5x5   19 (map)
//   41    4x4    8 (map)       57    5x5   22 (map)
//   42    4x4   10 (map)       71    7x7   32 (map)
//   50    5x5   25             80    8x8   64
//   51    5x5   10 (map)
//
// Any other code is a 1x1 grid of one window. Every cell is inset by one
// pixel on each side; a window of a cell map covers the bounding box of its
// cells.
//
// The windows are not owned. Thread: the user-interface thread.

#include "Geometry.h"

#include <cstdint>
#include <vector>

namespace mfcx {
class WndCore;
}

class CArrangeWindow
{
public:
    static constexpr int kMaxGrid = 8;

    CArrangeWindow() = default;
    virtual ~CArrangeWindow() = default;

    // Appends the window; with `unique`, one already in the list is not
    // added again.
    void AddWindow(mfcx::WndCore* window, bool unique);

    // The number of windows the layout shows, and its cell map (one byte
    // per cell, rows from the top; null for a plain grid), columns and rows.
    static int GetLayout(int code, const uint8_t** map = nullptr, int* columns = nullptr, int* rows = nullptr);
    // Where each window of the layout goes in the area: one rectangle per
    // window of a cell map, else one per cell in rows from the top, each
    // row from the left. A custom grid has no cell map; columns and rows
    // are held to 1..8. Empty for an empty area.
    static std::vector<mfcx::Rect> LayoutRects(const RECT& area, int code, bool custom = false,
                                               int customColumns = 0, int customRows = 0);

    // 1 while one window is shown alone, else the count of the current
    // layout.
    int GetLayoutCount() const;
    int GetCurrentLayout() const { return m_layout; }
    const mfcx::Rect& GetLayoutRect() const { return m_layoutRect; }
    int GetSingleIndex() const { return m_singleIndex; }
    bool IsGridMode() const { return m_gridMode; }

    // Lays the windows out on the layout's grid in the area and shows those
    // that got a place (all are hidden first); without `moveWindows` only
    // the layout is recorded. Nothing for an empty area, for no windows to
    // move, or (unless `custom`) for the layout and area already in place.
    void Arrange(const RECT* area, int code, bool moveWindows, bool custom = false, int customColumns = 0,
                 int customRows = 0);
    // Shows the window alone in the area (inset by one pixel) and hides the
    // others; the current layout becomes 10. Nothing without an area or for
    // an index outside the list.
    void ShowSingle(const RECT* area, int index);
    // The same layout in a new area: the window shown alone stays alone.
    void Relayout(const RECT* area);
    // Between the window alone (in the last layout rectangle) and the last
    // grid layout.
    void ToggleSingle(int index);

private:
    void Place(mfcx::WndCore* window, const mfcx::Rect& rect);

    mfcx::Rect m_layoutRect;                 // the area of the last grid layout
    int m_layout = 20;                       // the current layout code
    int m_lastGrid = 10;                     // the last code other than 10
    int m_singleIndex = 0;                   // the window shown alone last
    std::vector<mfcx::WndCore*> m_windows;   // in the order added
    bool m_gridMode = true;                  // false while ToggleSingle shows one window
};

// The layout that shows n windows: 2..4 20, 5..9 30, 10..16 40, 17..25 50,
// 26..32 71, 33..64 80, any other count 10.
int LayoutCodeForCount(int n);
