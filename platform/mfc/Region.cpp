/*
 * Builds rounded-rectangle regions one pixel row at a time and applies a region to a widget as its
 * mask, with an empty region clearing the mask.
 */
#include "Region.h"

#include "QtConvert.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace mfcx {

QRegion RoundRectRgn(const RECT& rect, int width, int height)
{
    const Rect r(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
    if (r.IsEmpty()) return {};
    // The radii are half the ellipse size after it is clamped to the rectangle, so a corner never
    // reaches past the middle of a side.
    const double rx = std::clamp(width, 0, r.Width()) / 2.0;
    const double ry = std::clamp(height, 0, r.Height()) / 2.0;
    const int cornerRows = static_cast<int>(std::ceil(ry));
    if (rx < 1.0 || cornerRows == 0) return QRegion(ToQRect(r));

    QRegion region(ToQRect(Rect(r.left, r.top + cornerRows, r.right, r.bottom - cornerRows)));
    for (int row = 0; row < cornerRows; ++row) {
        // How far the ellipse keeps the row in from each side, measured at
        // the middle of the row.
        const double dy = (ry - row - 0.5) / ry;
        const double inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        // Example: rx = ry = 4. Row 0 gives dy 0.875, inset 2.06 and cut 2. Row 3 gives an inset
        // of about 0.03 and cut 0.
        const int cut = static_cast<int>(inset + 0.7);
        const int left = r.left + cut;
        const int right = r.right - cut;
        if (right <= left) continue;
        region += ToQRect(Rect(left, r.top + row, right, r.top + row + 1));
        region += ToQRect(Rect(left, r.bottom - 1 - row, right, r.bottom - row));
    }
    return region;
}

void SetWindowRgn(QWidget* window, const QRegion& region)
{
    if (window == nullptr) return;
    if (region.isEmpty()) {
        window->clearMask();
    } else {
        window->setMask(region);
    }
}

} // namespace mfcx
