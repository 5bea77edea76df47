#pragma once

// A window made of a Qt widget class: WndT<QWidget> and the like route the
// widget's events to the WndCore hooks. Wnd is the plain window the
// program's custom-drawn windows derive from.

#include "WndCore.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace mfcx {

template <typename QtBase> class WndT : public QtBase, public WndCore
{
public:
    explicit WndT(QWidget* parent = nullptr) : QtBase(parent), WndCore(this) { this->setMouseTracking(true); }
    ~WndT() override { ReleaseBeforeDelete(); }

protected:
    bool event(QEvent* event) override { return RouteLayerEvent(event) || QtBase::event(event); }
    void paintEvent(QPaintEvent*) override { RoutePaint(); }
    void resizeEvent(QResizeEvent* event) override
    {
        QtBase::resizeEvent(event);
        RouteResize(this->width(), this->height());
    }
    // A press the window leaves to its default stays with it, as a window
    // keeps its clicks: it is not passed on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (RouteMousePress(event)) QtBase::mousePressEvent(event);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (RouteMouseRelease(event)) QtBase::mouseReleaseEvent(event);
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (RouteMouseDoubleClick(event)) QtBase::mouseDoubleClickEvent(event);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (RouteMouseMove(event)) QtBase::mouseMoveEvent(event);
        event->accept();
    }
    void wheelEvent(QWheelEvent* event) override
    {
        if (RouteWheel(event)) PassWheelToParent(event);
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (RouteKeyPress(event)) {
            QtBase::keyPressEvent(event);
        } else {
            event->accept();
        }
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (RouteKeyRelease(event)) {
            QtBase::keyReleaseEvent(event);
        } else {
            event->accept();
        }
    }
    void enterEvent(QEvent* event) override
    {
        QtBase::enterEvent(event);
        OnMouseEnter();
    }
    void leaveEvent(QEvent* event) override
    {
        QtBase::leaveEvent(event);
        OnMouseLeave();
    }
};

class Wnd : public WndT<QWidget>
{
public:
    explicit Wnd(QWidget* parent = nullptr) : WndT<QWidget>(parent) {}
};

} // namespace mfcx
