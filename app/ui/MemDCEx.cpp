/*
 * BufferTarget is a base listed before mfcx::DC, so it picks the painter the DC is built on. When
 * buffering, drawing goes into an offscreen MemDC the size of the rectangle. The destructor copies
 * that buffer back onto the target.
 */
#include "MemDCEx.h"

#include <QPaintDevice>
#include <QPainter>

namespace detail {

BufferTarget::BufferTarget(mfcx::DC& target, const RECT* given) : target(target)
{
    QPainter& onTarget = target.Painter();
    buffered = onTarget.device() == nullptr || onTarget.device()->devType() != QInternal::Printer;
    if (given != nullptr && !mfcx::Rect(*given).IsEmpty()) {
        rect = *given;
    } else {
        const QRect clip = onTarget.hasClipping() ? onTarget.clipBoundingRect().toAlignedRect()
                                                  : QRect(0, 0, onTarget.device()->width(), onTarget.device()->height());
        // QRect's right and bottom are inclusive; +1 makes them exclusive RECT edges.
        rect = mfcx::Rect(clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1);
    }
    if (!buffered) {
        painter = &onTarget;
        return;
    }
    buffer = std::make_unique<mfcx::MemDC>(rect.GetSize());
    painter = &buffer->Painter();
}

} // namespace detail

CMemDCEx::CMemDCEx(mfcx::DC& target, const RECT* given) : detail::BufferTarget(target, given), mfcx::DC(painter)
{
    // The origin shift makes target point (rect.left, rect.top) land on buffer pixel (0, 0).
    if (buffered) SetWindowOrg(rect.left, rect.top);
}

CMemDCEx::~CMemDCEx()
{
    if (!buffered) return;
    // The whole buffer goes back at the rectangle's place on the target.
    target.BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), *buffer, 0, 0);
}
