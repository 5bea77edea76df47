/*
 * Implements the drawing and layout helpers over mfcx::DC and QPainter. Fills pass value brushes,
 * and DrawLine restores the previous pen. FitPicture computes a centred rectangle with the
 * picture's proportions, using 64-bit arithmetic. DrawPictureCaption paints a clipped, elided text
 * band. For button rows, ButtonRowPlaces does the arithmetic, CenterButtonRowArray measures each
 * button, asks for the places and moves each button.
 */
#include "DrawHelpers.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kButtonRowMargin = 12;

int ButtonGap(size_t count)
{
    // Two buttons are spaced 30 apart, three 15 apart, and any other count, including one or none,
    // 5 apart.
    if (count == 2) return 30;
    if (count == 3) return 15;
    return 5;
}

} // namespace

void FillRectByColor(mfcx::DC& dc, const RECT& rect, COLORREF colour)
{
    // Masking keeps the low 24 bits, the RGB, and drops the top byte.
    dc.FillRect(rect, mfcx::Brush{colour & 0xFFFFFFu});
}

void FillClientRect(mfcx::DC& dc, const mfcx::WndCore* window, COLORREF colour)
{
    if (window != nullptr) FillRectByColor(dc, window->GetClientRect(), colour);
}

void GradientFillV(mfcx::DC& dc, const RECT& rect, COLORREF top, COLORREF bottom)
{
    dc.GradientFill(rect, top, bottom, true);
}

void DrawLine(mfcx::DC& dc, POINT from, POINT to, COLORREF colour, mfcx::PenStyle style)
{
    // SelectPen hands back the previous pen, which is put back below so the caller's pen survives.
    const mfcx::Pen previous = dc.SelectPen(mfcx::Pen{colour, 1, style});
    dc.MoveTo(from.x, from.y);
    dc.LineTo(to.x, to.y);
    dc.SelectPen(previous);
}

mfcx::Rect FitPicture(const mfcx::Rect& area, int pictureWidth, int pictureHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || area.IsEmpty()) return area;
    const int64_t w = area.Width();
    const int64_t h = area.Height();
    int64_t width = w;
    int64_t height = h;
    // Aspect ratios are compared as truncated percentages; e.g. area 200x100 (200) against picture
    // 100x100 (100) takes the first branch: width 100, x = left + 50.
    if (static_cast<int>(w * 100.0 / h) > static_cast<int>(pictureWidth * 100.0 / pictureHeight)) {
        // The min keeps integer rounding from exceeding the area.
        width = std::min<int64_t>(pictureWidth * h / pictureHeight, w);
    } else {
        height = std::min<int64_t>(pictureHeight * w / pictureWidth, h);
    }
    const int x = area.left + static_cast<int>((w - width) / 2);
    const int y = area.top + static_cast<int>((h - height) / 2);
    return mfcx::Rect(x, y, x + static_cast<int>(width), y + static_cast<int>(height));
}

void DrawPictureCaption(QPainter& painter, const QRect& picture, const QString& text)
{
    if (text.isEmpty() || picture.isEmpty()) return;
    const QFontMetrics metrics = painter.fontMetrics();
    // The pad is at least 1; a 16-pixel line gives pad 2 and a band 20 high, capped at the
    // picture's height.
    const int pad = std::max(1, metrics.height() / 8);
    const int bandHeight = std::min(picture.height(), metrics.height() + 2 * pad);
    // QRect's bottom is inclusive, so +1 puts the band's last row on the picture's last row.
    const QRect band(picture.left(), picture.bottom() + 1 - bandHeight, picture.width(), bandHeight);
    painter.save();
    painter.setClipRect(picture);
    painter.fillRect(band, QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    painter.drawText(band.adjusted(2 * pad, 0, -2 * pad, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideRight, std::max(0, band.width() - 4 * pad)));
    painter.restore();
}

void MoveWindowTo(int x, int y, mfcx::WndCore* window)
{
    if (window == nullptr) return;
    const mfcx::Size size = window->GetWindowRect().GetSize();
    window->MoveWindow(mfcx::Rect(mfcx::Point(x, y), size));
}

std::vector<mfcx::Point> ButtonRowPlaces(const mfcx::Rect& parentClient, std::span<const mfcx::Size> sizes,
                                         int margin)
{
    const int gap = ButtonGap(sizes.size());
    int sum = 0;
    for (const mfcx::Size& size : sizes) sum += size.cx + gap;
    // sum counts a gap after every button, one more than lie between them, so the gap is added
    // back; e.g. width 300, two 80-pixel buttons: sum 220, free (330 - 220) / 2 = 55, x at 55 and
    // 165.
    const int free = (parentClient.Width() + gap - sum) / 2;
    // Zero also returns empty, so a row that exactly fills the width is not placed.
    if (free <= 0) return {};
    std::vector<mfcx::Point> places;
    int x = parentClient.left + free;
    for (const mfcx::Size& size : sizes) {
        places.emplace_back(x, parentClient.bottom - margin - size.cy);
        x += size.cx + gap;
    }
    return places;
}

void CenterButtonRowArray(std::span<mfcx::WndCore* const> buttons, mfcx::WndCore* parent, int margin)
{
    if (parent == nullptr) return;
    std::vector<mfcx::Size> sizes;
    for (mfcx::WndCore* button : buttons) sizes.push_back(button->GetClientRect().GetSize());
    const std::vector<mfcx::Point> places = ButtonRowPlaces(parent->GetClientRect(), sizes, margin);
    // places is either empty or as long as buttons, so all the buttons move or none do.
    for (size_t i = 0; i < places.size(); ++i) MoveWindowTo(places[i].x, places[i].y, buttons[i]);
}

void CenterButtonRow(mfcx::WndCore* parent, std::initializer_list<mfcx::WndCore*> buttons)
{
    CenterButtonRowArray(std::span<mfcx::WndCore* const>(buttons.begin(), buttons.size()), parent,
                         kButtonRowMargin);
}
