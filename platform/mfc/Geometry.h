#pragma once

// Points, sizes and rectangles of the window layer, over the platform's
// POINT, SIZE and RECT records. A rectangle is {left, top, right, bottom}
// with right and bottom outside it, as the windows and the drawing code
// count them: Rect(0, 0, 10, 5) is 10 pixels wide and holds x 0..9.
// Pure values: no toolkit type appears here, so layouts are plain functions
// that tests call without a window.

#include "WinTypes.h"

#include <algorithm>

namespace mfcx {

struct Point : POINT
{
    constexpr Point() : POINT{0, 0} {}
    constexpr Point(int x, int y) : POINT{x, y} {}
    constexpr Point(const POINT& p) : POINT(p) {}

    constexpr Point Offset(int dx, int dy) const { return {x + dx, y + dy}; }
    friend constexpr bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
};

struct Size : SIZE
{
    constexpr Size() : SIZE{0, 0} {}
    constexpr Size(int width, int height) : SIZE{width, height} {}
    constexpr Size(const SIZE& s) : SIZE(s) {}

    friend constexpr bool operator==(const Size& a, const Size& b) { return a.cx == b.cx && a.cy == b.cy; }
};

struct Rect : RECT
{
    constexpr Rect() : RECT{0, 0, 0, 0} {}
    constexpr Rect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    constexpr Rect(const RECT& r) : RECT(r) {}
    constexpr Rect(Point topLeft, Size size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy}
    {
    }

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr Size GetSize() const { return {Width(), Height()}; }
    constexpr Point TopLeft() const { return {left, top}; }
    constexpr Point BottomRight() const { return {right, bottom}; }
    constexpr Point CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Empty when it holds no pixel (a width or height of 0 or less).
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    // Left and top edges belong to the rectangle, right and bottom do not.
    constexpr bool Contains(Point p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }

    constexpr Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    // Grows every edge outwards by dx and dy (shrinks for negative values).
    constexpr Rect Inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    constexpr Rect Deflate(int dx, int dy) const { return Inflate(-dx, -dy); }
    // The common part; an empty Rect() when there is none.
    constexpr Rect Intersect(const Rect& other) const
    {
        const Rect common(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                          std::min(bottom, other.bottom));
        return common.IsEmpty() ? Rect() : common;
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    constexpr Rect Union(const Rect& other) const
    {
        if (IsEmpty()) return other;
        if (other.IsEmpty()) return *this;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }

    friend constexpr bool operator==(const Rect& a, const Rect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

} // namespace mfcx
