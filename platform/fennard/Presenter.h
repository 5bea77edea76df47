#pragma once

// How composed pictures reach the screen. The off-screen presenter keeps them
// for inspection and logs every call; the window presenter (Qt) paints them
// into the registered windows on the user-interface thread. One presenter
// serves the process, chosen by AVSHOW_Initialize.

#include "DrawHandle.h"

#include <memory>
#include <string>
#include <vector>

class CPresenter
{
public:
    virtual ~CPresenter() = default;
    // The handle now draws into wnd (null: nowhere). Any thread.
    virtual void WindowChanged(int handle, const std::shared_ptr<CDrawHandle>& draw, HWND wnd) = 0;
    // The handle has a new picture (picture true) or its window changed size.
    // Any thread, no lock of the library held; never waits for the
    // user-interface thread.
    virtual void Show(int handle, const std::shared_ptr<CDrawHandle>& draw, bool picture) = 0;
    virtual void Closed(int handle) = 0;
    // A line of the call log; only the off-screen presenter keeps one.
    virtual bool KeepsLog() const { return false; }
    virtual void Log(std::string /*line*/) {}
    virtual std::vector<std::string> LogLines() const { return {}; }
    virtual void ClearLog() {}
};

std::shared_ptr<CPresenter> CurrentPresenter();
void SetPresenter(std::shared_ptr<CPresenter> presenter);
std::shared_ptr<CPresenter> MakeOffscreenPresenter();
// Null unless a QApplication runs in this process.
std::shared_ptr<CPresenter> MakeQtPresenter();
// Calls the handle's display callback for its current picture, if both exist.
void CallDisplayCallback(const DrawFrame& frame, HDC dc);
