#pragma once

// One row of the recording strip: coloured cells (start second, end
// second, colour) in start order, drawn clipped to a time range, with the
// row's label at its left.
//
// Thread: the cells are guarded by the row's lock (adding, clearing,
// replacing and drawing); the label and range belong to the user-interface
// thread.

#include "DC.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

class CDrawColorCell
{
public:
    struct Cell
    {
        int32_t start;
        int32_t end;
        COLORREF colour;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    CDrawColorCell() = default;
    virtual ~CDrawColorCell() = default;

    // Ignored unless max > min.
    void SetRange(double min, double max);
    void SetLabel(const QString& label) { m_label = label; }
    const QString& GetLabel() const { return m_label; }

    bool IsEmpty() const;
    // Before the first cell that starts later, else at the end.
    void AddCell(int32_t start, int32_t end, COLORREF colour);
    void Clear();
    // All cells at once (sorted by start, as AddCell would leave them).
    void SetCells(std::vector<Cell> cells);
    std::vector<Cell> GetCells() const;

    // The label, then the cells of [from, to] (-1: the row's range), each
    // clipped to it, as filled rectangles.
    void Draw(mfcx::DC& dc, int left, int top, int right, int bottom, int from = -1, int to = -1);

private:
    mutable std::mutex m_lock; // guards m_cells
    std::vector<Cell> m_cells;
    QString m_label;
    double m_min = 0;
    double m_max = 100;
};
