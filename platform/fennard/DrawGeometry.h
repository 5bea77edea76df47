#pragma once

// Where a picture lands in its window: the pure arithmetic of the drawing
// handles, kept apart from any conversion so it can be checked by itself.

#include "AVShow.h"

struct ViewRect
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const ViewRect&) const = default;
};

inline constexpr int kNoZoom = 100;
inline constexpr int kMaxZoom = 1600;

// What the user chose to see of a picture.
struct ViewSettings
{
    bool hasPlayRect = false;
    RECT playRect{};    // picture pixels, right and bottom exclusive
    int split = 0;      // 0 all, 1..4 a quarter
    int zoom = kNoZoom; // per cent
    int zoomX = 500;    // centre, per mille of the part shown before zooming
    int zoomY = 500;
    bool mirrored = false; // left to right
};

// A drag that moves a zoomed picture.
struct PanState
{
    bool active = false;
    int startX = 0; // per mille of the window where the drag began
    int startY = 0;
    int startZoomX = 0; // the zoom centre at that moment
    int startZoomY = 0;
};

// The part of the picture shown before zooming: the play rectangle clipped to
// the picture (the whole picture when it misses), then the split quarter.
FENNARD_API ViewRect VisiblePart(int width, int height, const ViewSettings& view);
// The part of the picture that fills the window: the visible part zoomed
// around its centre, kept inside the visible part, with even x and y (the
// colour planes have half the resolution).
FENNARD_API ViewRect SourceRect(int width, int height, const ViewSettings& view);
// Keeps the zoom centre where the zoomed part stays inside the visible part.
FENNARD_API void ClampZoomCentre(ViewSettings& view);
// Moves the zoom centre for the pointer at (x, y) per mille of the window.
FENNARD_API void PanTo(ViewSettings& view, const PanState& pan, int x, int y);
// A rectangle of picture pixels in window pixels, for the source rectangle
// drawn over the whole window; clipped to the window.
FENNARD_API ViewRect PictureToWindow(const ViewRect& picture, const ViewRect& source, int windowWidth,
                                     int windowHeight, bool mirrored);
// A window point in picture pixels.
FENNARD_API POINT WindowToPicture(int x, int y, const ViewRect& source, int windowWidth, int windowHeight,
                                  bool mirrored);
