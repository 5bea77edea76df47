#pragma once

// Tools of the widget tests: running the event loop until something holds,
// pixels of a widget or picture as COLORREF values, and input events built
// and sent by hand (synthetic moves and double clicks of the test library
// do not reach hidden offscreen widgets).

#include "WinTypes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

namespace testsupport {

// Runs the application's events until the condition holds or the time is up.
// The bound is generous: a loaded two-core machine can take seconds to start
// playing, and a passing test waits only as long as its condition needs.
template <typename Condition> bool ProcessUntil(Condition condition, int milliseconds = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Runs the events already queued (and those they queue) for a short while.
inline void ProcessEvents(int milliseconds = 50)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline COLORREF PixelAt(const QImage& image, int x, int y)
{
    const QRgb rgb = image.pixel(x, y);
    return RGB(static_cast<BYTE>(qRed(rgb)), static_cast<BYTE>(qGreen(rgb)), static_cast<BYTE>(qBlue(rgb)));
}

// The widget as it paints itself (also when it was never shown).
inline QImage Grab(QWidget& widget)
{
    return widget.grab().toImage();
}

inline void SendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, QPoint pos,
                      Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, held, modifiers);
    QApplication::sendEvent(&widget, &event);
}

} // namespace testsupport
