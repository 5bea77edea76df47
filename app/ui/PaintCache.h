#pragma once

// A window's face that changes only with its size and a few states (frames,
// fills, borders): drawn once into a picture and copied at each paint, so
// that a paint costs one copy of the part Qt asks for. The picture is made
// again when the size or the state differs from the last paint.
//
// Thread: the user-interface thread.

#include "MemDC.h"

#include <QImage>

#include <functional>

class CPaintCache
{
public:
    // Copies the face of a window of `size` in `state` to dc at (0, 0),
    // first drawing it with `draw` when the cached one does not fit.
    void Paint(mfcx::DC& dc, mfcx::Size size, int state, const std::function<void(mfcx::DC&)>& draw);

private:
    QImage m_face; // null until the first paint
    mfcx::Size m_size;
    int m_state = 0;
};
