#pragma once

// Small drawing and layout helpers under every skinned window: coloured
// fills, the vertical gradient, lines, moving a window and centring a row of
// buttons. Brushes are values here (a colour), so no brush is made, cached
// or freed by the callers.
//
// Thread: the user-interface thread, like the windows that call them.

#include "DC.h"
#include "WndCore.h"

class QPainter;

#include <QRect>
#include <QString>

#include <initializer_list>
#include <span>
#include <vector>

// Fills the rectangle with the colour; the colour's top byte is ignored.
void FillRectByColor(mfcx::DC& dc, const RECT& rect, COLORREF colour);
// Fills the window's client rectangle; nothing for a null window.
void FillClientRect(mfcx::DC& dc, const mfcx::WndCore* window, COLORREF colour);
// A vertical gradient from `top` at the top row to `bottom` at the last
// row; nothing for an empty rectangle.
void GradientFillV(mfcx::DC& dc, const RECT& rect, COLORREF top, COLORREF bottom);
// A 1-pixel line from `from` up to, not including, `to`.
void DrawLine(mfcx::DC& dc, POINT from, POINT to, COLORREF colour, mfcx::PenStyle style);

// The largest rectangle of the picture's proportions centred in `area`;
// `area` itself for a picture of no size.
mfcx::Rect FitPicture(const mfcx::Rect& area, int pictureWidth, int pictureHeight);
// A line of white text on a dark band across the foot of the picture's
// rectangle, in the painter's font, so that it reads over any picture. The
// band is as high as the line and cut to the rectangle.
void DrawPictureCaption(QPainter& painter, const QRect& picture, const QString& text);

// Moves the window to (x, y) of its parent's client area, keeping its size,
// and repaints it; nothing for a null window.
void MoveWindowTo(int x, int y, mfcx::WndCore* window);

// The places (top-left corners, parent client coordinates) of a row of
// buttons of the given sizes centred in the parent's client rectangle, each
// button's bottom edge `margin` pixels above the parent's bottom. The gap
// between buttons is 30 pixels for two, 15 for three and 5 for any other
// count. Empty (nothing moves) when the row does not fit.
std::vector<mfcx::Point> ButtonRowPlaces(const mfcx::Rect& parentClient, std::span<const mfcx::Size> sizes,
                                         int margin);
// Lays the buttons out as ButtonRowPlaces says; nothing for a null parent.
void CenterButtonRowArray(std::span<mfcx::WndCore* const> buttons, mfcx::WndCore* parent, int margin);
// The same with a bottom margin of 12 pixels.
void CenterButtonRow(mfcx::WndCore* parent, std::initializer_list<mfcx::WndCore*> buttons);
