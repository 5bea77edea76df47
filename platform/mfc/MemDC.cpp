/*
 * Makes the black picture a MemDC owns, at least 1 by 1 pixel, before its DC base paints on it.
 */
#include "MemDC.h"

#include <algorithm>

namespace mfcx {

namespace {

QImage BlackPicture(int width, int height)
{
    QImage picture(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

} // namespace

MemDC::MemDC(int width, int height) : PictureHolder{BlackPicture(width, height)}, DC(&picture) {}

} // namespace mfcx
