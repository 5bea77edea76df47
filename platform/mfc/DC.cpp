/*
 * DC offers a GDI-style device context on top of a QPainter. The pen, brush, text and background
 * colours, background mode, current position and window origin live in m_state, while the font,
 * transform and clip live in the painter. SaveDC and RestoreDC push and pop both together. A DC
 * either owns a painter it opens on a device or borrows one; Init saves the painter once, and the
 * destructor restores everything, so a borrowed painter is handed back as it came. Thin solid
 * lines and frames are plotted pixel by pixel, rectangles leave out their right and bottom edges,
 * and text format flags are mapped onto Qt flags.
 */
#include "DC.h"

#include "MemDC.h"
#include "QtConvert.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>
#include <utility>

namespace mfcx {

namespace {

// Orders each pair of coordinates, so (10,5)-(2,8) becomes left 2, top 5, right 10, bottom 8;
// mirrored rectangles draw like ordinary ones.
Rect Normalized(const RECT& r)
{
    return Rect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom));
}

Qt::PenStyle ToQtPenStyle(PenStyle style)
{
    switch (style) {
    case PenStyle::Dash:
        return Qt::DashLine;
    case PenStyle::Dot:
        return Qt::DotLine;
    case PenStyle::Null:
        return Qt::NoPen;
    case PenStyle::Solid:
        break;
    }
    return Qt::SolidLine;
}

QPen ToQPen(const Pen& pen)
{
    // A pen width of 0 or less is raised to 1. Flat caps with miter joins keep the line ends from
    // reaching past their end points.
    if (pen.style == PenStyle::Null) return QPen(Qt::NoPen);
    QPen qpen(ToQColor(pen.colour), std::max(1, pen.width), ToQtPenStyle(pen.style), Qt::FlatCap,
              Qt::MiterJoin);
    return qpen;
}

QBrush ToQBrush(const Brush& brush)
{
    return brush.hollow ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.colour));
}

// The characters a single line shows: without kTextNoPrefix a lone '&' is
// a mark and "&&" one '&'.
QString ShownText(const QString& text, UINT format)
{
    // A lone '&' is skipped and the character after it is kept, so "&&" gives "&" and "&File"
    // gives "File"; a trailing '&' is dropped.
    if (format & kTextNoPrefix) return text;
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && ++i == text.size()) break;
        shown += text[i];
    }
    return shown;
}

int Blend(int from, int to, int step, int steps)
{
    // Linear steps that reach the end colour on the last step: 0 to 255 in 3 steps gives 0, 127,
    // 255. With one step only the start colour is used.
    return steps <= 1 ? from : from + (to - from) * step / (steps - 1);
}

} // namespace

// Opens a painter on the device; the DC owns it and ends it in the destructor.
DC::DC(QPaintDevice* device) : m_ownPainter(std::make_unique<QPainter>(device)), m_painter(m_ownPainter.get())
{
    Init();
}

DC::DC(QPainter* painter) : m_painter(painter)
{
    Init();
}

// The HDC is taken to be a QPainter pointer, and the DC borrows it without owning it.
DC DC::FromHandle(HDC dc)
{
    return DC(reinterpret_cast<QPainter*>(dc));
}

// The moved-from DC keeps a null painter, so its destructor and Init do nothing.
DC::DC(DC&& other) noexcept
    : m_ownPainter(std::move(other.m_ownPainter)), m_painter(std::exchange(other.m_painter, nullptr)),
      m_state(other.m_state), m_saved(std::move(other.m_saved))
{
}

DC::~DC()
{
    if (m_painter == nullptr) return;
    // Pops what SaveDC pushed and Init's own save, leaving a borrowed
    // painter as it came.
    for (size_t i = 0; i <= m_saved.size(); ++i)
        m_painter->restore();
    // An owned painter is ended only after every restore, so its state stack is empty when it
    // finishes.
    if (m_ownPainter) m_ownPainter->end();
}

void DC::Init()
{
    if (m_painter == nullptr) return;
    m_painter->save();
    // Antialiasing and smooth scaling are off so that lines, frames and stretched images land on
    // whole pixels.
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
}

Pen DC::SelectPen(const Pen& pen)
{
    // Pens and brushes are only recorded here; each drawing call applies them to the painter
    // itself.
    return std::exchange(m_state.pen, pen);
}

Brush DC::SelectBrush(const Brush& brush)
{
    return std::exchange(m_state.brush, brush);
}

QFont DC::SelectFont(const QFont& font)
{
    // The font is set on the painter, not in m_state, so only the painter's save stack brings an
    // earlier font back.
    QFont old = m_painter->font();
    m_painter->setFont(font);
    return old;
}

QFont DC::GetFont() const
{
    return m_painter->font();
}

COLORREF DC::SetTextColor(COLORREF colour)
{
    return std::exchange(m_state.textColour, colour);
}

COLORREF DC::SetBkColor(COLORREF colour)
{
    return std::exchange(m_state.bkColour, colour);
}

BkMode DC::SetBkMode(BkMode mode)
{
    return std::exchange(m_state.bkMode, mode);
}

Point DC::SetWindowOrg(int x, int y)
{
    const Point old = m_state.origin;
    // Translates by the change of origin, so logical (x, y) maps to device (0, 0). Moving from
    // (0,0) to (10,20) translates by (-10,-20), and a later call only adds the difference.
    m_painter->translate(old.x - x, old.y - y);
    m_state.origin = Point(x, y);
    return old;
}

void DC::IntersectClipRect(const RECT& rect)
{
    // The first clip replaces the painter's unclipped state, and later clips intersect with it. A
    // clip is undone only by RestoreDC or the destructor.
    m_painter->setClipRect(ToQRect(Normalized(rect)),
                           m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void DC::SaveDC()
{
    // m_state and the painter are saved together, so RestoreDC pops both and keeps their depths
    // equal.
    m_saved.push_back(m_state);
    m_painter->save();
}

void DC::RestoreDC()
{
    // An unmatched RestoreDC is ignored, so Init's save on the painter is never popped here.
    if (m_saved.empty()) return;
    m_painter->restore();
    m_state = m_saved.back();
    m_saved.pop_back();
}

Point DC::MoveTo(int x, int y)
{
    return std::exchange(m_state.position, Point(x, y));
}

// The pixels of a line from `from` towards `to`, the start included and the
// end left out, stepping along the longer axis (Bresenham).
void DC::PlotSegment(Point from, Point to, std::vector<QPoint>& pixels) const
{
    const int dx = std::abs(to.x - from.x);
    const int dy = std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    // The Bresenham error term. From (0,0) to (3,1) it plots (0,0), (1,0) and (2,1), and stops
    // before (3,1).
    int error = dx - dy;
    int x = from.x;
    int y = from.y;
    while (x != to.x || y != to.y) {
        pixels.emplace_back(x, y);
        const int twice = 2 * error;
        if (twice > -dy) {
            error -= dy;
            x += sx;
        }
        if (twice < dx) {
            error += dx;
            y += sy;
        }
    }
}

void DC::DrawPixels(const std::vector<QPoint>& pixels)
{
    if (pixels.empty()) return;
    m_painter->setPen(QPen(ToQColor(m_state.pen.colour), 1));
    m_painter->drawPoints(pixels.data(), static_cast<int>(pixels.size()));
}

void DC::StrokeSegments(std::span<const POINT> points)
{
    if (points.size() < 2 || m_state.pen.style == PenStyle::Null) return;
    // Thin solid pens are plotted by hand, so each segment leaves out its end pixel. A joint is
    // then drawn once, as the start of the next segment.
    if (m_state.pen.style == PenStyle::Solid && m_state.pen.width <= 1) {
        std::vector<QPoint> pixels;
        for (size_t i = 1; i < points.size(); ++i)
            PlotSegment(points[i - 1], points[i], pixels);
        DrawPixels(pixels);
        return;
    }
    // Wide and patterned pens are drawn by the painter; flat caps keep the
    // end of each segment open as well as the painter allows.
    m_painter->setPen(ToQPen(m_state.pen));
    for (size_t i = 1; i < points.size(); ++i)
        m_painter->drawLine(ToQPoint(points[i - 1]), ToQPoint(points[i]));
}

void DC::LineTo(int x, int y)
{
    // The current position moves to (x, y) even when a null pen draws nothing.
    const POINT segment[] = {m_state.position, POINT{x, y}};
    StrokeSegments(segment);
    m_state.position = Point(x, y);
}

void DC::Polyline(std::span<const POINT> points)
{
    StrokeSegments(points);
}

void DC::Rectangle(const RECT& rect)
{
    const Rect r = Normalized(rect);
    const bool noPen = m_state.pen.style == PenStyle::Null;
    if (!m_state.brush.hollow) {
        // Without a pen the fill is one pixel narrower and shorter: (0,0,10,10) fills 9 x 9. With
        // a pen the whole rectangle is filled and the frame is drawn over it.
        const Rect area = noPen ? Rect(r.left, r.top, r.right - 1, r.bottom - 1) : r;
        if (!area.IsEmpty()) m_painter->fillRect(ToQRect(area), ToQColor(m_state.brush.colour));
    }
    if (noPen || r.IsEmpty()) return;
    if (m_state.pen.style == PenStyle::Solid && m_state.pen.width <= 1) {
        FrameRect(r, m_state.pen.colour);
        return;
    }
    m_painter->setPen(ToQPen(m_state.pen));
    m_painter->setBrush(Qt::NoBrush);
    // With a 1-pixel pen, Qt's outline of width - 1 by height - 1 covers exactly width by height
    // pixels.
    m_painter->drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

void DC::RoundRect(const RECT& rect, int width, int height)
{
    const Rect r = Normalized(rect);
    if (r.IsEmpty()) return;
    m_painter->setPen(ToQPen(m_state.pen));
    m_painter->setBrush(ToQBrush(m_state.brush));
    // The corner ellipse's width and height are halved to give Qt's radii.
    m_painter->drawRoundedRect(QRectF(r.left, r.top, r.Width() - 1, r.Height() - 1), width / 2.0,
                               height / 2.0);
}

void DC::FillRect(const RECT& rect, const Brush& brush)
{
    const Rect r = Normalized(rect);
    if (brush.hollow || r.IsEmpty()) return;
    m_painter->fillRect(ToQRect(r), ToQColor(brush.colour));
}

void DC::FillSolidRect(const RECT& rect, COLORREF colour)
{
    // Also makes the colour the background colour, so later opaque text fills with it.
    m_state.bkColour = colour;
    FillRect(rect, Brush{colour});
}

void DC::FrameRect(const RECT& rect, COLORREF colour)
{
    const Rect r = Normalized(rect);
    if (r.IsEmpty()) return;
    const QColor c = ToQColor(colour);
    // Four 1-pixel strips, all inside the rectangle, so the frame never reaches past right - 1 or
    // bottom - 1.
    m_painter->fillRect(QRect(r.left, r.top, r.Width(), 1), c);
    m_painter->fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), c);
    m_painter->fillRect(QRect(r.left, r.top, 1, r.Height()), c);
    m_painter->fillRect(QRect(r.right - 1, r.top, 1, r.Height()), c);
}

void DC::Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight)
{
    const Rect r = Normalized(rect);
    if (r.IsEmpty()) return;
    const int w = r.Width();
    const int h = r.Height();
    // The far edges run the full length, the near ones stop a pixel short.
    FillSolidRect(Rect(r.left, r.top, r.left + w - 1, r.top + 1), topLeft);
    FillSolidRect(Rect(r.left, r.top, r.left + 1, r.top + h - 1), topLeft);
    FillSolidRect(Rect(r.right - 1, r.top, r.right, r.bottom), bottomRight);
    FillSolidRect(Rect(r.left, r.bottom - 1, r.right, r.bottom), bottomRight);
}

void DC::DrawFocusRect(const RECT& rect)
{
    const Rect r = Normalized(rect);
    if (r.IsEmpty()) return;
    // Every other pixel of the frame is inverted, so it shows on any colour
    // and a second call takes it away again.
    std::vector<QPoint> pixels;
    for (int x = r.left; x < r.right; ++x) {
        for (int y : {r.top, r.bottom - 1})
            if ((x + y) % 2 == 0) pixels.emplace_back(x, y);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        for (int x : {r.left, r.right - 1})
            if ((x + y) % 2 == 0) pixels.emplace_back(x, y);
    }
    m_painter->save();
    // XOR with white inverts each pixel. The surrounding save and restore keep this composition
    // mode out of later drawing.
    m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    m_painter->setPen(QPen(Qt::white, 1));
    m_painter->drawPoints(pixels.data(), static_cast<int>(pixels.size()));
    m_painter->restore();
}

void DC::GradientFill(const RECT& rect, COLORREF from, COLORREF to, bool vertical)
{
    const Rect r = Normalized(rect);
    if (r.IsEmpty()) return;
    // One fill per pixel row for a vertical gradient, or per column for a horizontal one, so each
    // colour step is a line one pixel thick.
    const int steps = vertical ? r.Height() : r.Width();
    for (int i = 0; i < steps; ++i) {
        const QColor c(Blend(GetRValue(from), GetRValue(to), i, steps),
                       Blend(GetGValue(from), GetGValue(to), i, steps),
                       Blend(GetBValue(from), GetBValue(to), i, steps));
        const QRect line =
            vertical ? QRect(r.left, r.top + i, r.Width(), 1) : QRect(r.left + i, r.top, 1, r.Height());
        m_painter->fillRect(line, c);
    }
}

void DC::TextOut(int x, int y, const QString& text)
{
    const QFontMetrics metrics = m_painter->fontMetrics();
    // In opaque mode the background covers the text's advance by the line height, with (x, y) as
    // the top-left corner.
    if (m_state.bkMode == BkMode::Opaque)
        m_painter->fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()),
                            ToQColor(m_state.bkColour));
    m_painter->setPen(ToQColor(m_state.textColour));
    // A point-placed text is never read as markup or mnemonics.
    m_painter->drawText(QPoint(x, y + metrics.ascent()), text);
}

int DC::DrawText(const QString& text, const RECT& rect, UINT format)
{
    RECT copy = rect;
    // The rectangle is const here, so the measuring flag is cleared and the call always draws.
    return DrawText(text, copy, format & ~kTextCalcRect);
}

int DC::DrawText(const QString& text, RECT& rect, UINT format)
{
    int flags = 0;
    // Centre takes precedence over right; with neither, text is aligned left.
    if (format & kTextCenter) {
        flags |= Qt::AlignHCenter;
    } else if (format & kTextRight) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    const bool singleLine = (format & kTextSingleLine) != 0;
    // Vertical centring and bottom alignment apply only to single-line text; everything else is
    // aligned to the top.
    if (singleLine && (format & kTextVCenter)) {
        flags |= Qt::AlignVCenter;
    } else if (singleLine && (format & kTextBottom)) {
        flags |= Qt::AlignBottom;
    } else {
        flags |= Qt::AlignTop;
    }
    if (singleLine) flags |= Qt::TextSingleLine;
    if (format & kTextWordBreak) flags |= Qt::TextWordWrap;
    if (format & kTextNoClip) flags |= Qt::TextDontClip;
    flags |= (format & kTextNoPrefix) ? 0 : Qt::TextShowMnemonic;

    const QFontMetrics metrics = m_painter->fontMetrics();
    const Rect box = Normalized(rect);
    QString shown = text;
    // Eliding happens only when the text does not wrap, and it is cut to the box width.
    if ((format & kTextEndEllipsis) && !(format & kTextWordBreak))
        shown = metrics.elidedText(text, Qt::ElideRight, box.Width(), flags);

    if (format & kTextCalcRect) {
        // A single line is as wide as its characters' advances; wrapped
        // text keeps at most the box's width.
        const bool wraps = !singleLine && (format & kTextWordBreak);
        // Alignment bits are dropped so the measured box starts at (0,0). Unless the text wraps,
        // the layout width is 1 << 20, so nothing breaks.
        const int layoutFlags = flags & ~(Qt::AlignVertical_Mask | Qt::AlignHorizontal_Mask);
        const QRect needed = metrics.boundingRect(
            QRect(0, 0, wraps ? std::max(1, box.Width()) : 1 << 20, 1 << 20), layoutFlags, shown);
        // A single line is measured from its advance after the '&' markers are removed, so "&&A"
        // measures as "&A".
        const int width = singleLine ? metrics.horizontalAdvance(ShownText(shown, format)) : needed.width();
        // Only the right and bottom edges are moved; left and top stay where the caller put them.
        rect.right = rect.left + width;
        rect.bottom = rect.top + needed.height();
        return needed.height();
    }

    const QRect area = ToQRect(box);
    const QRect used = m_painter->boundingRect(area, flags, shown);
    if (m_state.bkMode == BkMode::Opaque) {
        // The background fill is clipped to the box unless kTextNoClip lets the text spill over.
        const QRect fill = (format & kTextNoClip) ? used : used.intersected(area);
        m_painter->fillRect(fill, ToQColor(m_state.bkColour));
    }
    m_painter->setPen(ToQColor(m_state.textColour));
    m_painter->drawText(area, flags, shown);
    return used.height();
}

Size DC::GetTextExtent(const QString& text) const
{
    const QFontMetrics metrics = m_painter->fontMetrics();
    return Size(metrics.horizontalAdvance(text), metrics.height());
}

void DC::DrawImage(int x, int y, const QImage& image)
{
    m_painter->drawImage(QPoint(x, y), image);
}

void DC::StretchImage(const RECT& target, const QImage& image, const RECT& source)
{
    m_painter->drawImage(ToQRect(target), image, ToQRect(source));
}

void DC::BitBlt(int x, int y, int width, int height, const MemDC& source, int sourceX, int sourceY)
{
    const Point origin = source.GetWindowOrg();
    // The source coordinates are logical in the memory DC's window origin. With origin (100,0), a
    // sourceX of 110 reads image column 10. The source and target sizes are equal, so nothing is
    // scaled.
    m_painter->drawImage(QRect(x, y, width, height), source.Image(),
                         QRect(sourceX - origin.x, sourceY - origin.y, width, height));
}

} // namespace mfcx
