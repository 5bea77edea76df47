#pragma once

// Tools of the widget tests: running the event loop until something holds,
// pixels of a widget or picture as COLORREF values, and input events built
// and sent by hand (synthetic moves and double clicks of the test library
// do not reach hidden offscreen widgets).

#include "WinTypes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <functional>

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

// Delivers every event posted to this thread so far, and what their
// handlers post in turn, `rounds` deep: a marker posted behind them goes
// round that many times (posted events are delivered in order, so each
// round passes all that was posted before it). A window's posted messages,
// queued calls, layout requests and deferred deletes are posted events;
// timers are not: wait on what a timer does. False when the markers do not
// come round in time.
inline bool ProcessPosted(int rounds = 3, int milliseconds = 15000)
{
    QObject marker;
    int seen = 0;
    std::function<void()> round = [&] {
        if (++seen < rounds) QMetaObject::invokeMethod(&marker, round, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&marker, round, Qt::QueuedConnection);
    return ProcessUntil([&] { return seen >= rounds; }, milliseconds);
}

// Runs the events until a timer of the period, started now, has ticked
// `ticks` times: by then every timer of that period or shorter that was
// running before has ticked too (timers fire in the order they fall due).
// The mark for a check that an earlier timer no longer runs.
inline bool ProcessTicks(int period, int ticks = 2, int milliseconds = 15000)
{
    QTimer marker;
    int seen = 0;
    QObject::connect(&marker, &QTimer::timeout, [&] { ++seen; });
    marker.start(period);
    return ProcessUntil([&] { return seen >= ticks; }, milliseconds);
}

// Counts the timer events an object receives: the mark that its timer has
// ticked, for a check that a tick does not do something.
class TimerTicks : public QObject
{
public:
    explicit TimerTicks(QObject& watched) : m_watched(watched) { watched.installEventFilter(this); }
    ~TimerTicks() override { m_watched.removeEventFilter(this); }
    TimerTicks(const TimerTicks&) = delete;
    TimerTicks& operator=(const TimerTicks&) = delete;

    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) ++m_count;
        return false;
    }

private:
    QObject& m_watched;
    int m_count = 0;
};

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

// Each character typed as a key press and release sent to `widget`: "\t" is
// Tab, "\r" Enter.
inline void TypeKeys(QWidget& widget, const QString& text)
{
    for (const QChar c : text) {
        const int key = c == '\t'   ? static_cast<int>(Qt::Key_Tab)
                        : c == '\r' ? static_cast<int>(Qt::Key_Return)
                                     : static_cast<int>(c.toUpper().unicode());
        const QString typed = c == '\t' || c == '\r' ? QString() : QString(c);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, typed);
            QApplication::sendEvent(&widget, &event);
        }
    }
}

// A time field clicked at the left of its text (into its first section) or
// at the right (behind its last), then typed into.
inline void ClickAndType(QWidget& field, bool atRight, const QString& text)
{
    QWidget* edit = field.findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QWidget& target = edit != nullptr && edit->inherits("QLineEdit") ? *edit : field;
    const QPoint at(atRight ? target.width() - 3 : 3, target.height() / 2);
    // The focus a click gives (a press sent by hand gives none to a window
    // that is not active).
    field.setFocus(Qt::MouseFocusReason);
    SendMouse(target, QEvent::MouseButtonPress, Qt::LeftButton, at, Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    TypeKeys(field, text);
}

// The time typed into a time field ("HH:mm:ss") as the user types it: a
// click into its first section, then the six digits.
inline void TypeTime(QWidget& field, const QTime& time)
{
    ClickAndType(field, false, time.toString("HHmmss"));
}

} // namespace testsupport
