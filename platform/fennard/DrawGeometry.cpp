/*
 * Pure integer arithmetic that places a picture in its window. VisiblePart applies the play
 * rectangle and then the split quarter; SourceRect zooms around the centre within that part; PanTo
 * and ClampZoomCentre move that centre. PictureToWindow and WindowToPicture convert between
 * picture and window pixels for the chosen source rectangle.
 */
#include "DrawGeometry.h"

#include <algorithm>

namespace {

// When the rectangles do not overlap, or only touch at an edge, the answer is the all-zero
// rectangle.
ViewRect Intersect(const ViewRect& a, const ViewRect& b)
{
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.w, b.x + b.w);
    const int bottom = std::min(a.y + a.h, b.y + b.h);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// For an odd size, the right or bottom quarter gets the extra pixel: width 5 gives a left part of
// 2 and a right part of 3.
ViewRect Quarter(const ViewRect& area, int split)
{
    if (split < 1 || split > 4 || area.w < 2 || area.h < 2) return area;
    const int halfW = area.w / 2;
    const int halfH = area.h / 2;
    const bool right = split == 2 || split == 4;
    const bool bottom = split == 3 || split == 4;
    return {area.x + (right ? halfW : 0), area.y + (bottom ? halfH : 0), right ? area.w - halfW : halfW,
            bottom ? area.h - halfH : halfH};
}

// Half the zoomed part's size, per mille of the visible part.
int HalfSpan(int zoom)
{
    // Zoom 200 gives 250, so the centre stays within 250..750; zoom 100 gives 500, which pins the
    // centre to the middle.
    return 500 * kNoZoom / std::clamp(zoom, kNoZoom, kMaxZoom);
}

// Window pixels to picture pixels along one axis (64-bit: sizes multiply).
int Scale(long long value, int to, int from)
{
    // A zero or negative from answers 0 instead of dividing; the result truncates toward zero.
    return from > 0 ? static_cast<int>(value * to / from) : 0;
}

} // namespace

ViewRect VisiblePart(int width, int height, const ViewSettings& view)
{
    const ViewRect whole{0, 0, std::max(width, 0), std::max(height, 0)};
    ViewRect area = whole;
    if (view.hasPlayRect) {
        const RECT& r = view.playRect;
        const ViewRect wanted{r.left, r.top, r.right - r.left, r.bottom - r.top};
        if (wanted.w > 0 && wanted.h > 0) {
            const ViewRect clipped = Intersect(wanted, whole);
            // A play rectangle that misses the picture intersects to width 0, and the whole
            // picture is kept.
            if (clipped.w > 0) area = clipped;
        }
    }
    return Quarter(area, view.split);
}

ViewRect SourceRect(int width, int height, const ViewSettings& view)
{
    const ViewRect area = VisiblePart(width, height, view);
    const int zoom = std::clamp(view.zoom, kNoZoom, kMaxZoom);
    ViewRect source = area;
    // For an area of 640x480 at zoom 200 the source is 320x240; with zoomX 500 the centre is x
    // 320, so x is 160.
    source.w = std::max(1, area.w * kNoZoom / zoom);
    source.h = std::max(1, area.h * kNoZoom / zoom);
    const int centreX = area.x + Scale(area.w, std::clamp(view.zoomX, 0, 1000), 1000);
    const int centreY = area.y + Scale(area.h, std::clamp(view.zoomY, 0, 1000), 1000);
    // The clamp keeps the source inside the area. zoom is at least 100, so source.w never exceeds
    // area.w.
    source.x = std::clamp(centreX - source.w / 2, area.x, area.x + area.w - source.w);
    source.y = std::clamp(centreY - source.h / 2, area.y, area.y + area.h - source.h);
    // Down to even, growing the size so the right and bottom edges stay put.
    source.w += source.x & 1;
    source.h += source.y & 1;
    source.x &= ~1;
    source.y &= ~1;
    return source;
}

void ClampZoomCentre(ViewSettings& view)
{
    const int half = HalfSpan(view.zoom);
    // At zoom 400 the half span is 125, so each centre coordinate stays within 125..875.
    view.zoomX = std::clamp(view.zoomX, half, 1000 - half);
    view.zoomY = std::clamp(view.zoomY, half, 1000 - half);
}

void PanTo(ViewSettings& view, const PanState& pan, int x, int y)
{
    if (!pan.active) return;
    const int zoom = std::clamp(view.zoom, kNoZoom, kMaxZoom);
    // The window shows 100/zoom of the visible part: a move across the whole
    // window moves the centre by that share, against the pointer.
    const int moveX = (x - pan.startX) * kNoZoom / zoom;
    const int moveY = (y - pan.startY) * kNoZoom / zoom;
    view.zoomX = pan.startZoomX + (view.mirrored ? moveX : -moveX);
    view.zoomY = pan.startZoomY - moveY;
    ClampZoomCentre(view);
}

ViewRect PictureToWindow(const ViewRect& picture, const ViewRect& source, int windowWidth, int windowHeight,
                         bool mirrored)
{
    const ViewRect inside = Intersect(picture, source);
    if (inside.w <= 0 || source.w <= 0 || source.h <= 0) return {};
    int left = Scale(inside.x - source.x, windowWidth, source.w);
    int right = Scale(inside.x + inside.w - source.x, windowWidth, source.w);
    const int top = Scale(inside.y - source.y, windowHeight, source.h);
    const int bottom = Scale(inside.y + inside.h - source.y, windowHeight, source.h);
    // Mirroring reflects the span: left 10 and right 50 in a width of 200 become 150 and 190.
    if (mirrored) {
        const int mirroredLeft = windowWidth - right;
        right = windowWidth - left;
        left = mirroredLeft;
    }
    return Intersect({left, top, right - left, bottom - top}, {0, 0, windowWidth, windowHeight});
}

POINT WindowToPicture(int x, int y, const ViewRect& source, int windowWidth, int windowHeight, bool mirrored)
{
    // Using windowWidth - 1 - x makes column 0 of a mirrored window map to the source's last
    // column.
    const int fromLeft = mirrored ? windowWidth - 1 - x : x;
    return POINT{source.x + Scale(fromLeft, source.w, windowWidth),
                 source.y + Scale(y, source.h, windowHeight)};
}
