#include "FennardQt.h"
#include "Presenter.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTextOption>
#include <QWidget>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Paints one drawing handle over the whole of its window: the composed
// picture, the text lines, then the display callback with the painter as the
// device context. Transparent for the mouse, so the window keeps its input.
// Until its first picture it draws nothing and the window's own look shows
// through; from then on the picture covers it whole, so the surface is
// opaque and a new picture repaints neither the window nor those behind it.
class CVideoSurface final : public QWidget
{
public:
    CVideoSurface(QWidget* window, std::weak_ptr<CDrawHandle> draw) : QWidget(window), m_draw(std::move(draw))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        const std::shared_ptr<CDrawHandle> draw = m_draw.lock();
        if (!draw) return;
        const DrawFrame frame = draw->Frame();
        if (!frame.picture) return;
        const ComposedPicture& shown = *frame.picture;
        QPainter painter(this);
        const QImage image(shown.pixels.data(), shown.width, shown.height, shown.stride,
                           QImage::Format_RGB32);
        painter.drawImage(rect(), image);
        if (!testAttribute(Qt::WA_OpaquePaintEvent)) setAttribute(Qt::WA_OpaquePaintEvent);
        for (const OsdLine& line : frame.osd) {
            if (line.text.empty()) continue;
            const QString text = QString::fromUtf8(line.text.data(), static_cast<int>(line.text.size()));
            painter.setPen(QColor(GetRValue(line.colour), GetGValue(line.colour), GetBValue(line.colour)));
            DrawOsdLine(painter, line, text);
        }
        CallDisplayCallback(frame, reinterpret_cast<HDC>(&painter));
    }

private:
    // Neither form reads markup: recorded texts stay plain. A line placed
    // from the right edge that is wider than the pane less its margin on
    // both sides wraps within them, so that its start is not cut off. The
    // text stands on a dark backing, so that it reads over a bright picture
    // as well as over a dark one.
    void DrawOsdLine(QPainter& painter, const OsdLine& line, const QString& text) const
    {
        const QFontMetrics metrics = painter.fontMetrics();
        const int advance = metrics.horizontalAdvance(text);
        const int room = std::max(0, width() - 2 * line.x);
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::NoWrap);
        QRectF place(line.x, line.y, advance, metrics.height());
        if (line.position == 1 && advance <= room) {
            place.moveLeft(width() - line.x - advance);
        } else if (line.position == 1) {
            option = QTextOption(Qt::AlignRight | Qt::AlignTop);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            place = QRectF(line.x, line.y, room, std::max(0, height() - line.y));
        }
        const int pad = std::max(1, metrics.height() / 8);
        painter.fillRect(painter.boundingRect(place, text, option).adjusted(-2 * pad, -pad, 2 * pad, pad),
                         QColor(0, 0, 0, 150));
        painter.drawText(place, text, option);
    }

    std::weak_ptr<CDrawHandle> m_draw;
};

// The user-interface side of the presenter; lives on the application's
// thread and is only touched there, except for the pending set.
class CQtDisplay final : public QObject
{
public:
    void Attach(int handle, std::weak_ptr<CDrawHandle> draw, HWND wnd)
    {
        Detach(handle);
        auto* window = static_cast<QWidget*>(GetWindowNative(wnd));
        if (window != nullptr) m_surfaces[handle] = new CVideoSurface(window, std::move(draw));
    }

    void Detach(int handle)
    {
        auto it = m_surfaces.find(handle);
        if (it == m_surfaces.end()) return;
        delete it->second.data();
        m_surfaces.erase(it);
    }

    void Repaint(int handle)
    {
        {
            std::lock_guard guard(m_pendingLock);
            m_pending.erase(handle);
        }
        auto it = m_surfaces.find(handle);
        if (it != m_surfaces.end() && it->second) it->second->update();
    }

    // Any thread: true when no repaint of the handle is queued yet.
    bool MarkPending(int handle)
    {
        std::lock_guard guard(m_pendingLock);
        return m_pending.insert(handle).second;
    }

private:
    std::map<int, QPointer<CVideoSurface>> m_surfaces; // application thread only
    std::mutex m_pendingLock;
    std::set<int> m_pending; // guarded by m_pendingLock: repaints queued, not yet run
};

class CQtPresenter final : public CPresenter
{
public:
    CQtPresenter() : m_display(new CQtDisplay) { m_display->moveToThread(qApp->thread()); }
    ~CQtPresenter() override { m_display->deleteLater(); }

    void WindowChanged(int handle, const std::shared_ptr<CDrawHandle>& draw, HWND wnd) override
    {
        std::weak_ptr<CDrawHandle> weak = draw;
        Post([handle, weak, wnd](CQtDisplay* display) { display->Attach(handle, weak, wnd); });
    }

    void Show(int handle, const std::shared_ptr<CDrawHandle>&, bool) override
    {
        if (m_display->MarkPending(handle)) Post([handle](CQtDisplay* display) { display->Repaint(handle); });
    }

    void Closed(int handle) override
    {
        Post([handle](CQtDisplay* display) { display->Detach(handle); });
    }

private:
    // Queued to the application's thread; never waits for it.
    template <typename Fn> void Post(Fn fn)
    {
        CQtDisplay* display = m_display;
        QMetaObject::invokeMethod(
            display, [display, fn] { fn(display); }, Qt::QueuedConnection);
    }

    CQtDisplay* m_display; // lives until deleteLater runs on its thread
};

// Keeps a registered widget's id: its client size follows the widget, and
// the id ends with the widget (this object is the widget's child).
class CWindowIdKeeper final : public QObject
{
public:
    CWindowIdKeeper(QWidget* widget, HWND wnd) : QObject(widget), m_wnd(wnd)
    {
        SetWindowClientSize(m_wnd, widget->width(), widget->height());
        widget->installEventFilter(this);
    }
    ~CWindowIdKeeper() override { UnregisterWindow(m_wnd); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            const auto* widget = static_cast<QWidget*>(watched);
            SetWindowClientSize(m_wnd, widget->width(), widget->height());
        }
        return false;
    }

private:
    HWND m_wnd;
};

} // namespace

std::shared_ptr<CPresenter> MakeQtPresenter()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return std::make_shared<CQtPresenter>();
}

HWND FennardRegisterWidget(QWidget* widget, WindowProc proc)
{
    if (widget == nullptr) return nullptr;
    const HWND wnd = RegisterWindow(widget, std::move(proc));
    new CWindowIdKeeper(widget, wnd);
    return wnd;
}

void FennardInstallMessageDelivery()
{
    SetMessageWaker([] {
        QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr)
            QMetaObject::invokeMethod(
                app, [] { DispatchPostedMessages(); }, Qt::QueuedConnection);
    });
}
