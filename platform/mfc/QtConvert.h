#pragma once

// Between the layer's values and Qt's. Colours are COLORREF (0x00BBGGRR)
// everywhere in the program; they become QColor only when they are drawn.

#include "Geometry.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace mfcx {

inline QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

inline COLORREF ToColorRef(const QColor& colour)
{
    return RGB(static_cast<BYTE>(colour.red()), static_cast<BYTE>(colour.green()),
               static_cast<BYTE>(colour.blue()));
}

// QRect counts its right and bottom edges inside; Rect does not.
inline QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

inline Rect ToRect(const QRect& r)
{
    return Rect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
}

inline QPoint ToQPoint(const POINT& p)
{
    return QPoint(p.x, p.y);
}

inline Point ToPoint(const QPoint& p)
{
    return Point(p.x(), p.y());
}

inline Size ToSize(const QSize& s)
{
    return Size(s.width(), s.height());
}

// A font weight on the 100..900 scale the windows give (400 regular, 700
// bold) as Qt's weight.
inline int ToQtWeight(int weight)
{
    if (weight <= 150) return QFont::Thin;
    if (weight <= 250) return QFont::ExtraLight;
    if (weight <= 350) return QFont::Light;
    if (weight <= 450) return QFont::Normal;
    if (weight <= 550) return QFont::Medium;
    if (weight <= 650) return QFont::DemiBold;
    if (weight <= 750) return QFont::Bold;
    if (weight <= 850) return QFont::ExtraBold;
    return QFont::Black;
}

} // namespace mfcx
