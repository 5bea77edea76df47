/*
 * Keeps one rendered face per window and redraws it only when the size or state key changes.
 */
#include "PaintCache.h"

#include <QPainter>

void CPaintCache::Paint(mfcx::DC& dc, mfcx::Size size, int state, const std::function<void(mfcx::DC&)>& draw)
{
    if (m_face.isNull() || !(m_size == size) || m_state != state) {
        mfcx::MemDC mem(size);
        draw(mem);
        // copy() keeps the image valid after mem is destroyed.
        m_face = mem.Image().copy();
        m_size = size;
        m_state = state;
    }
    dc.Painter().drawImage(0, 0, m_face);
}
