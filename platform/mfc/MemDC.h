#pragma once

// A device context over a picture of its own (the memory DC with a
// compatible bitmap selected): drawn into like any DC, then copied into a
// window's DC with BitBlt, or taken as a picture. The picture starts black.
// Any thread may own one (pictures are not widgets).

#include "DC.h"

#include <QImage>

namespace mfcx {

namespace detail {
// Built before the DC that paints on it, destroyed after it.
struct PictureHolder
{
    QImage picture;
};
} // namespace detail

class MemDC : private detail::PictureHolder, public DC
{
public:
    // A width or height below 1 counts as 1.
    MemDC(int width, int height);
    explicit MemDC(Size size) : MemDC(size.cx, size.cy) {}

    const QImage& Image() const { return picture; }
    Size GetSize() const { return Size(picture.width(), picture.height()); }
};

} // namespace mfcx
