#pragma once

// A device context over a QPainter that draws by the pixel rules the
// program's windows are designed for:
// - rectangles exclude their right and bottom edges: an outlined
//   Rectangle(0, 0, 10, 5) touches x 0..9 and y 0..4;
// - a line (LineTo, Polyline) includes its start pixel and leaves out its
//   end pixel, in whichever direction it runs;
// - TextOut places the top-left corner of the text cell at (x, y): the
//   baseline lies at y + ascent;
// - colours are COLORREF values (0x00BBGGRR);
// - no anti-aliasing: every drawn pixel has exactly the pen's, brush's or
//   text's colour, except the edges of glyphs;
// - the starting state is a black solid 1-pixel pen, a white solid brush,
//   black text on an opaque white background, the painter's font and the
//   current position (0, 0).
// A DC is used on the thread that made it and lives inside one paint (of a
// widget, a memory picture or a painter handed over as an HDC).

#include "Geometry.h"
#include "WinWindow.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <memory>
#include <span>
#include <vector>

class QPaintDevice;
class QPainter;

namespace mfcx {

class MemDC;

enum class PenStyle
{
    Solid,
    Dash,
    Dot,
    Null
};

struct Pen
{
    COLORREF colour = RGB(0, 0, 0);
    int width = 1;
    PenStyle style = PenStyle::Solid;
};

struct Brush
{
    COLORREF colour = RGB(255, 255, 255);
    bool hollow = false; // draws nothing (the hollow stock brush)

    static Brush Hollow() { return Brush{RGB(0, 0, 0), true}; }
};

enum class BkMode
{
    Transparent = 1,
    Opaque = 2
};

// DrawText formats; combine with |. Horizontal: left (0), centre, right.
// Vertical placement (centre, bottom) needs kTextSingleLine.
enum TextFormat : UINT
{
    kTextLeft = 0x0,
    kTextCenter = 0x1,
    kTextRight = 0x2,
    kTextVCenter = 0x4,
    kTextBottom = 0x8,
    kTextWordBreak = 0x10,
    kTextSingleLine = 0x20,
    kTextNoClip = 0x100,
    kTextCalcRect = 0x400,
    kTextNoPrefix = 0x800,
    kTextEndEllipsis = 0x8000,
};

class DC
{
public:
    // Paints on the device until the DC ends (a widget only inside its
    // paint event).
    explicit DC(QPaintDevice* device);
    // Draws with a painter that someone else owns; the painter's own state
    // is restored when the DC ends.
    explicit DC(QPainter* painter);
    // A painter handed across a library boundary as an HDC (the display
    // callback's device context). Null gives an unusable DC (IsValid false).
    static DC FromHandle(HDC dc);
    virtual ~DC();
    DC(DC&& other) noexcept;
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;
    DC& operator=(DC&&) = delete;

    bool IsValid() const { return m_painter != nullptr; }
    // The painter as an HDC, for handing to a library that draws with it.
    HDC GetHandle() const { return reinterpret_cast<HDC>(m_painter); }
    QPainter& Painter() const { return *m_painter; }

    // State. Each setter returns the previous value.
    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    QFont SelectFont(const QFont& font);
    QFont GetFont() const;
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_state.textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_state.bkColour; }
    BkMode SetBkMode(BkMode mode);
    // Logical (x, y) is drawn at the device's (0, 0) from now on.
    Point SetWindowOrg(int x, int y);
    Point GetWindowOrg() const { return m_state.origin; }
    // Drawing outside the rectangle is discarded until RestoreDC.
    void IntersectClipRect(const RECT& rect);
    // Pushes the whole state (pen, brush, font, colours, mode, position,
    // origin, clip); RestoreDC pops the last push.
    void SaveDC();
    void RestoreDC();

    // Lines with the current pen.
    Point MoveTo(int x, int y);
    Point GetCurrentPosition() const { return m_state.position; }
    // From the current position to (x, y), which becomes the current position.
    void LineTo(int x, int y);
    // Each segment as LineTo draws it; the current position is not used.
    void Polyline(std::span<const POINT> points);

    // Shapes: outlined with the pen, filled with the brush. With the null
    // pen the filled area ends one pixel short on the right and bottom.
    void Rectangle(const RECT& rect);
    // Corners rounded by an ellipse of width x height.
    void RoundRect(const RECT& rect, int width, int height);

    // Fills without outline.
    void FillRect(const RECT& rect, const Brush& brush);
    // Fills with the colour, which also becomes the background colour.
    void FillSolidRect(const RECT& rect, COLORREF colour);
    // A one-pixel frame just inside the rectangle.
    void FrameRect(const RECT& rect, COLORREF colour);
    // Top and left edges in one colour, bottom and right in the other.
    void Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
    // A dotted one-pixel frame inside the rectangle.
    void DrawFocusRect(const RECT& rect);
    // From `from` at the top (or left) edge towards `to` at the far edge.
    void GradientFill(const RECT& rect, COLORREF from, COLORREF to, bool vertical);

    // Text in the text colour; with an opaque background the text cell is
    // first filled with the background colour.
    void TextOut(int x, int y, const QString& text);
    // Text laid out in the rectangle by the format. Returns the height of the
    // text; with kTextCalcRect nothing is drawn and the rectangle is set to
    // what the text needs (its width grows or shrinks for a single line,
    // its bottom follows the wrapped lines). Without kTextNoPrefix an '&'
    // marks the next character and "&&" shows one '&'.
    int DrawText(const QString& text, RECT& rect, UINT format);
    int DrawText(const QString& text, const RECT& rect, UINT format);
    // The width of the text and the height of one line in the current font.
    Size GetTextExtent(const QString& text) const;

    // Pictures, copied pixel for pixel (stretched without smoothing).
    void DrawImage(int x, int y, const QImage& image);
    void StretchImage(const RECT& target, const QImage& image, const RECT& source);
    void BitBlt(int x, int y, int width, int height, const MemDC& source, int sourceX, int sourceY);

private:
    struct State
    {
        Pen pen;
        Brush brush;
        COLORREF textColour = RGB(0, 0, 0);
        COLORREF bkColour = RGB(255, 255, 255);
        BkMode bkMode = BkMode::Opaque;
        Point position;
        Point origin;
    };

    void Init();
    void PlotSegment(Point from, Point to, std::vector<QPoint>& pixels) const;
    void DrawPixels(const std::vector<QPoint>& pixels);
    void StrokeSegments(std::span<const POINT> points);

    std::unique_ptr<QPainter> m_ownPainter; // set when the DC made the painter
    QPainter* m_painter = nullptr;          // the painter in use
    State m_state;
    std::vector<State> m_saved; // pushed by SaveDC
};

} // namespace mfcx
