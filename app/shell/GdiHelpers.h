#pragma once

// Small drawing, window-shaping and text helpers the program's windows
// share. Each drawing helper leaves the device context's pen, brush, font
// and colours as it found them. Rectangles are in the device context's
// coordinates and exclude their right and bottom edges.
//
// Thread: the user-interface thread (the text helpers that only measure or
// format may run anywhere).

#include "DC.h"
#include "WndCore.h"

#include <QFont>
#include <QString>

struct _tagRecGroup;

// A font of the system's interface face at `height` pixels with the weight
// (400 regular, 700 bold).
QFont CreateUiFont(int height, int weight);

// Fills the rectangle with the colour; the background colour stays as it was.
void FillSolidRect(mfcx::DC& dc, const RECT& rect, COLORREF colour);
// A 1-pixel outline of the rectangle; the inside is left alone.
void DrawRectFrame(mfcx::DC& dc, int left, int top, int right, int bottom, COLORREF colour);
// A rounded rectangle (corners cut by an ellipse of the given size) filled
// with the colour and outlined with the current pen.
void FillRoundRect(mfcx::DC& dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight,
                   COLORREF colour);
// The outline of a rounded rectangle, 1 pixel in the colour.
void DrawRoundRectFrame(mfcx::DC& dc, int left, int top, int right, int bottom, int cornerWidth,
                        int cornerHeight, COLORREF colour);
// At each corner whose flag is non-zero, an L inside the rectangle: a bar 3
// pixels long and 1 high along the top or bottom edge and one 1 wide and 3
// high along the side.
void DrawCornerMarks(mfcx::DC& dc, int left, int top, int right, int bottom, COLORREF colour, int topLeft,
                     int topRight, int bottomLeft, int bottomRight);
// A line in the colour from the current position to the start of the arc,
// then the arc of the circle around (x, y) from startAngle over sweepAngle
// degrees, counter-clockwise from the positive x axis (negative sweeps run
// clockwise); the current position ends at the arc's end.
void DrawArc(mfcx::DC& dc, COLORREF colour, int x, int y, int radius, float startAngle, float sweepAngle);
// The picture file stretched (smoothly) over the rectangle; nothing when it
// does not load. Pictures are kept by the image library's shared cache.
void DrawBitmapFile(mfcx::DC& dc, const char* path, const RECT& rect);
// The x of the value on the rectangle's width for the range [min, max):
// left + (value - min) / ((max - min) / width), truncated; 0 when min is not
// below max or the rectangle is empty.
int ValueToX(const RECT& rect, double value, double min, double max);

// Where MoveWindowAspect puts a window: mode 1 fills the rectangle; mode 2
// gives the largest 16:9 (height 0.5625 of the width), mode 3 the largest
// 4:3 and any other mode the rectangle's own ratio, centred in it. Empty for
// an empty rectangle.
mfcx::Rect AspectRect(int left, int top, int right, int bottom, int mode);
// Moves the window there and repaints it; nothing for a null window or an
// empty rectangle.
void MoveWindowAspect(mfcx::WndCore* window, int left, int top, int right, int bottom, int mode);
// The window's region becomes the rounded rectangle (as mfcx::RoundRectRgn).
void SetRoundRectRgn(mfcx::WndCore* window, int left, int top, int right, int bottom, int cornerWidth,
                     int cornerHeight);
// SetRoundRectRgn over the window's client rectangle.
void SetWindowRoundRgn(mfcx::WndCore* window, int cornerWidth, int cornerHeight);

// The width of the first `count` characters in the current font (all of
// them for a negative count), and their line height into *height when it is
// given; 0 for an empty text.
int GetTextExtentBuf(const mfcx::DC& dc, const QString& text, int count, int* height);
int GetTextExtentStr(const mfcx::DC& dc, const QString& text, int* height);
// The same in CreateUiFont(fontHeight, 400), selected for the measurement
// only.
int GetTextExtentHeight(mfcx::DC& dc, int fontHeight, const QString& text, int count, int* height);

// Appends the separator (when the list is not empty) and the item; nothing
// for an empty item.
void AppendWithSeparator(QString& list, const QString& item, const QString& separator);
// The names of the alarm types of the group's mask: empty for no group or
// mask 0; text 40000 for mask 1; otherwise the texts of bits 1..31 that are
// set, in rising order, joined by ",".
QString AlarmTypesToText(const _tagRecGroup* group);
