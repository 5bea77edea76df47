#pragma once

// The window manager's stacking of the desktop's windows, watched. Under
// X11 the window manager keeps it on the root window
// (_NET_CLIENT_LIST_STACKING, bottom first) and rewrites it at each
// restack. A window manager restacks a program's windows on its own: asked
// to raise a modal dialog, openbox raises the main window with the dialog
// over it and leaves the dialog's own windows below both. The watch tells
// each change, so that a window can put its own back in order.
//
// The watch reads through a connection of its own to the display; without
// X11, or under a window manager that keeps no list, nothing is told and
// the stacking is empty.
//
// Thread: the user-interface thread.

#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

class CWindowStacking
{
public:
    // `changed` is called with the new stacking, bottom first.
    using Changed = std::function<void(const std::vector<WId>& bottomFirst)>;
    explicit CWindowStacking(Changed changed);
    ~CWindowStacking();
    CWindowStacking(const CWindowStacking&) = delete;
    CWindowStacking& operator=(const CWindowStacking&) = delete;

    // The windows the window manager stacks, bottom first; empty when it
    // keeps no list.
    std::vector<WId> Get() const;

private:
    void OnReadable();
    // Takes the events the connection holds; true when one told a change
    // of the stacking.
    bool TakeEvents(bool read);

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint32_t m_atom = 0; // _NET_CLIENT_LIST_STACKING
    std::unique_ptr<QSocketNotifier> m_notifier;
    Changed m_changed;
};

// `front` stands above `back` in the stacking (bottom first); false when
// either is not in it.
bool StandsAbove(const std::vector<WId>& bottomFirst, WId front, WId back);
