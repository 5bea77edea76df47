/*
 * Implements small drawing, window-shaping and text helpers on the mfcx device context and window
 * wrappers. Each drawing helper selects its own pen or brush, draws, and then selects back the
 * object it replaced. AspectRect does the layout arithmetic that MoveWindowAspect applies, and
 * SetWindowRoundRgn reuses SetRoundRectRgn. Every text measurement goes through GetTextExtentBuf,
 * and AlarmTypesToText builds its list from CLanguage texts with AppendWithSeparator.
 */
#include "GdiHelpers.h"

#include "AVFileContract.h"
#include "BindImage.h"
#include "Language.h"
#include "QtConvert.h"
#include "Region.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

QFont CreateUiFont(int height, int weight)
{
    QFont font = QApplication::font();
    // A zero or negative height becomes 1 pixel, because Qt only accepts a positive pixel size.
    font.setPixelSize(height > 0 ? height : 1);
    font.setWeight(mfcx::ToQtWeight(weight));
    return font;
}

void FillSolidRect(mfcx::DC& dc, const RECT& rect, COLORREF colour)
{
    // The background colour is saved here and put back after the fill, so the fill does not change
    // the caller's background colour.
    const COLORREF background = dc.GetBkColor();
    dc.FillSolidRect(rect, colour);
    dc.SetBkColor(background);
}

void DrawRectFrame(mfcx::DC& dc, int left, int top, int right, int bottom, COLORREF colour)
{
    dc.FrameRect(mfcx::Rect(left, top, right, bottom), colour);
}

void FillRoundRect(mfcx::DC& dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight,
                   COLORREF colour)
{
    // The brush is swapped in only for this RoundRect and then swapped back, so the caller's
    // current brush is restored.
    const mfcx::Brush previous = dc.SelectBrush(mfcx::Brush{colour});
    dc.RoundRect(mfcx::Rect(left, top, right, bottom), cornerWidth, cornerHeight);
    dc.SelectBrush(previous);
}

void DrawRoundRectFrame(mfcx::DC& dc, int left, int top, int right, int bottom, int cornerWidth,
                        int cornerHeight, COLORREF colour)
{
    const mfcx::Pen pen = dc.SelectPen(mfcx::Pen{colour, 1, mfcx::PenStyle::Solid});
    // The hollow brush leaves the inside unpainted.
    const mfcx::Brush brush = dc.SelectBrush(mfcx::Brush::Hollow());
    dc.RoundRect(mfcx::Rect(left, top, right, bottom), cornerWidth, cornerHeight);
    dc.SelectBrush(brush);
    dc.SelectPen(pen);
}

void DrawCornerMarks(mfcx::DC& dc, int left, int top, int right, int bottom, COLORREF colour, int topLeft,
                     int topRight, int bottomLeft, int bottomRight)
{
    // For the top-left corner at (10, 20), the horizontal bar covers x 10..12 on row 20 and the
    // vertical bar covers rows 20..22 in column 10. For the bottom-right corner at (49, 39), the
    // bars cover x 47..49 and rows 37..39.
    const auto mark = [&](int x, int y, int dx, int dy) {
        // (x, y) is the corner pixel; dx and dy point into the rectangle.
        const int barLeft = dx > 0 ? x : x - 2;
        const int barTop = dy > 0 ? y : y - 2;
        FillSolidRect(dc, mfcx::Rect(barLeft, y, barLeft + 3, y + 1), colour);
        FillSolidRect(dc, mfcx::Rect(x, barTop, x + 1, barTop + 3), colour);
    };
    if (topLeft != 0) mark(left, top, 1, 1);
    // Right and bottom are exclusive, so the corner pixel sits at right - 1 and bottom - 1.
    if (topRight != 0) mark(right - 1, top, -1, 1);
    if (bottomLeft != 0) mark(left, bottom - 1, 1, -1);
    if (bottomRight != 0) mark(right - 1, bottom - 1, -1, -1);
}

void DrawArc(mfcx::DC& dc, COLORREF colour, int x, int y, int radius, float startAngle, float sweepAngle)
{
    const mfcx::Pen previous = dc.SelectPen(mfcx::Pen{colour, 1, mfcx::PenStyle::Solid});
    // Enough points that neighbours lie at most a pixel apart.
    const double sweep = sweepAngle * std::numbers::pi / 180.0;
    // For a 90° sweep and radius 10, the count is ceil(π/2 × 10) = 16 steps, which gives 17 arc
    // points. The minimum of 1 keeps a zero sweep or zero radius from dividing by zero.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) * radius)));
    std::vector<POINT> points;
    const mfcx::Point from = dc.GetCurrentPosition();
    // Starting the polyline at the current position draws the connecting line to the arc's start.
    points.push_back(from);
    for (int i = 0; i <= steps; ++i) {
        const double angle = startAngle * std::numbers::pi / 180.0 + sweep * i / steps;
        // Device y grows downward, so sin is subtracted to make positive angles run
        // counter-clockwise on screen.
        points.push_back(POINT{static_cast<LONG>(std::lround(x + radius * std::cos(angle))),
                               static_cast<LONG>(std::lround(y - radius * std::sin(angle)))});
    }
    // The arc keeps its last pixel: a line leaves out its end.
    const POINT end = points.back();
    points.push_back(POINT{end.x + 1, end.y});
    dc.Polyline(points);
    // This leaves the current position on the arc's end, not on the extra point added after it.
    dc.MoveTo(end.x, end.y);
    dc.SelectPen(previous);
}

void DrawBitmapFile(mfcx::DC& dc, const char* path, const RECT& rect)
{
    CImgBase* picture = path != nullptr ? LoadImgByFileA(path, 1) : nullptr;
    if (picture != nullptr) picture->Draw(&dc.Painter(), rect, nullptr);
}

int ValueToX(const RECT& rect, double value, double min, double max)
{
    const int width = rect.right - rect.left;
    // Writing the test as !(min < max) also rejects NaN bounds. For a rectangle with left 100 and
    // width 200, min 0, max 50 and value 25, the result is 100 + 25 / (50 / 200) = 200.
    if (!(min < max) || width <= 0 || rect.bottom <= rect.top) return 0;
    return static_cast<int>(rect.left + (value - min) / ((max - min) / width));
}

mfcx::Rect AspectRect(int left, int top, int right, int bottom, int mode)
{
    const mfcx::Rect area(left, top, right, bottom);
    if (area.IsEmpty()) return {};
    if (mode == 1) return area;
    const double width = area.Width();
    const double height = area.Height();
    // In modes other than 2 and 3 the ratio equals the area's own ratio, so the else branch keeps
    // the full width and height.
    double ratio = height / width;
    if (mode == 2) ratio = 0.5625;
    if (mode == 3) ratio = 0.75;
    double w = width;
    double h = height;
    // A 400×300 area in mode 2 is taller than 0.5625 of its width. Its height becomes 225 and it
    // is centred 37 pixels down.
    if (height / width > ratio) {
        h = width * ratio;
    } else {
        w = height / ratio;
    }
    const int x = static_cast<int>(left + (width - w) / 2);
    const int y = static_cast<int>(top + (height - h) / 2);
    // The position and size are truncated toward zero, which can leave up to a pixel of the area
    // unused.
    return mfcx::Rect(mfcx::Point(x, y), mfcx::Size(static_cast<int>(w), static_cast<int>(h)));
}

void MoveWindowAspect(mfcx::WndCore* window, int left, int top, int right, int bottom, int mode)
{
    const mfcx::Rect place = AspectRect(left, top, right, bottom, mode);
    if (window != nullptr && !place.IsEmpty()) window->MoveWindow(place);
}

void SetRoundRectRgn(mfcx::WndCore* window, int left, int top, int right, int bottom, int cornerWidth,
                     int cornerHeight)
{
    if (window == nullptr) return;
    mfcx::SetWindowRgn(window->Widget(),
                       mfcx::RoundRectRgn(mfcx::Rect(left, top, right, bottom), cornerWidth, cornerHeight));
}

void SetWindowRoundRgn(mfcx::WndCore* window, int cornerWidth, int cornerHeight)
{
    if (window == nullptr) return;
    const mfcx::Rect client = window->GetClientRect();
    SetRoundRectRgn(window, client.left, client.top, client.right, client.bottom, cornerWidth, cornerHeight);
}

int GetTextExtentBuf(const mfcx::DC& dc, const QString& text, int count, int* height)
{
    // text.left returns the whole text for a count past its end.
    const QString part = count < 0 ? text : text.left(count);
    // For an empty text, *height is left untouched.
    if (part.isEmpty()) return 0;
    const mfcx::Size extent = dc.GetTextExtent(part);
    if (height != nullptr) *height = extent.cy;
    return extent.cx;
}

int GetTextExtentStr(const mfcx::DC& dc, const QString& text, int* height)
{
    return GetTextExtentBuf(dc, text, -1, height);
}

int GetTextExtentHeight(mfcx::DC& dc, int fontHeight, const QString& text, int count, int* height)
{
    // The font is only selected for the measurement, and the caller's font is selected back
    // afterwards.
    const QFont previous = dc.SelectFont(CreateUiFont(fontHeight, 400));
    const int width = GetTextExtentBuf(dc, text, count, height);
    dc.SelectFont(previous);
    return width;
}

void AppendWithSeparator(QString& list, const QString& item, const QString& separator)
{
    if (item.isEmpty()) return;
    if (!list.isEmpty()) list += separator;
    list += item;
}

QString AlarmTypesToText(const _tagRecGroup* group)
{
    // Mask 1 has its own text. Bit 0 is never listed, so a mask such as 3 names only bit 1.
    if (group == nullptr || group->alarm == 0) return {};
    CLanguage* language = CLanguage::GetInstance();
    if (group->alarm == 1) return language->GetString(LangId::AlarmTypeAny);
    QString names;
    // Converting to unsigned lets bit 31 of a negative mask be tested like any other bit.
    const auto mask = static_cast<uint32_t>(group->alarm);
    for (int bit = 1; bit < 32; ++bit) {
        // AppendWithSeparator skips empty texts, so a bit with no name adds no stray comma.
        if ((mask >> bit) & 1u) AppendWithSeparator(names, language->GetString(AlarmTypeText(bit)), ",");
    }
    return names;
}
