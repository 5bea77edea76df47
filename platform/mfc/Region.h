#pragma once

// Window regions: the shape a window keeps of its rectangle. Outside its
// region a window neither draws nor takes the mouse.

#include "Geometry.h"

#include <QRegion>

class QWidget;

namespace mfcx {

// The rounded rectangle a window region is made of: corners cut by an
// ellipse of width x height. As the shapes the windows are designed for, it
// covers one pixel less than the rectangle on the right and at the bottom,
// so a window shaped by (0, 0, width + 1, height + 1) keeps its last column
// and row.
QRegion RoundRectRgn(const RECT& rect, int width, int height);

// The window's region from now on; an empty region gives the window its
// whole rectangle back.
void SetWindowRgn(QWidget* window, const QRegion& region);

} // namespace mfcx
