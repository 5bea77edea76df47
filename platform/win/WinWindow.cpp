/*
 * Keeps a registry of windows by numeric id and one first-in, first-out queue of posted messages,
 * all under g_lock. PostMessage appends under the lock and calls the waker outside it.
 * DispatchPostedMessages pops one message at a time under the lock and runs the window's procedure
 * after releasing it. Procedures and the waker are held by shared_ptr, so a copy taken under the
 * lock stays callable after the registry changes.
 */
#include "WinWindow.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct Window
{
    void* native = nullptr;
    // Shared, so a dispatch that copied it can still call it after the window unregisters.
    std::shared_ptr<const WindowProc> proc;
    int width = 0;
    int height = 0;
};

struct Posted
{
    HWND wnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::mutex g_lock;
// Guarded by g_lock.
std::map<std::uintptr_t, Window> g_windows;
// Pre-incremented, so the first id is 1 and a null HWND never names a window.
std::uintptr_t g_lastId = 0;
std::deque<Posted> g_queue;
std::shared_ptr<const MessageWaker> g_waker;

std::uintptr_t IdOf(HWND wnd)
{
    return reinterpret_cast<std::uintptr_t>(wnd);
}

// The caller holds g_lock, and the pointer is valid only while it does.
Window* FindLocked(HWND wnd)
{
    auto it = g_windows.find(IdOf(wnd));
    return it == g_windows.end() ? nullptr : &it->second;
}

} // namespace

HWND RegisterWindow(void* native, WindowProc proc)
{
    std::lock_guard guard(g_lock);
    const std::uintptr_t id = ++g_lastId;
    g_windows[id] = Window{native, std::make_shared<const WindowProc>(std::move(proc)), 0, 0};
    return reinterpret_cast<HWND>(id);
}

void UnregisterWindow(HWND wnd)
{
    std::lock_guard guard(g_lock);
    g_windows.erase(IdOf(wnd));
    // Messages already popped by a running dispatch are no longer in the queue and still run.
    std::erase_if(g_queue, [wnd](const Posted& posted) { return posted.wnd == wnd; });
}

BOOL IsWindow(HWND wnd)
{
    std::lock_guard guard(g_lock);
    return FindLocked(wnd) != nullptr ? TRUE : FALSE;
}

void* GetWindowNative(HWND wnd)
{
    std::lock_guard guard(g_lock);
    const Window* window = FindLocked(wnd);
    return window != nullptr ? window->native : nullptr;
}

BOOL VisitWindowNative(HWND wnd, const std::function<void(void* native)>& visit)
{
    std::lock_guard guard(g_lock);
    const Window* window = FindLocked(wnd);
    if (window == nullptr) return FALSE;
    if (visit) visit(window->native);
    return TRUE;
}

BOOL GetClientRect(HWND wnd, RECT* rect)
{
    if (rect == nullptr) return FALSE;
    std::lock_guard guard(g_lock);
    const Window* window = FindLocked(wnd);
    if (window == nullptr) return FALSE;
    *rect = RECT{0, 0, window->width, window->height};
    return TRUE;
}

BOOL SetWindowClientSize(HWND wnd, int width, int height)
{
    std::lock_guard guard(g_lock);
    Window* window = FindLocked(wnd);
    if (window == nullptr) return FALSE;
    window->width = width > 0 ? width : 0;
    window->height = height > 0 ? height : 0;
    return TRUE;
}

BOOL PostMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<const MessageWaker> waker;
    {
        std::lock_guard guard(g_lock);
        if (FindLocked(wnd) == nullptr) return FALSE;
        g_queue.push_back(Posted{wnd, message, wParam, lParam});
        waker = g_waker;
    }
    // Called outside the lock, so a waker that reaches the registry cannot deadlock on it.
    if (waker && *waker) (*waker)();
    return TRUE;
}

void SetMessageWaker(MessageWaker waker)
{
    std::lock_guard guard(g_lock);
    // Replacing the waker does not disturb a poster that has already copied the old one.
    g_waker = waker ? std::make_shared<const MessageWaker>(std::move(waker)) : nullptr;
}

int DispatchPostedMessages()
{
    // Messages posted while dispatching wait for the next dispatch, so a
    // procedure that posts to itself cannot keep this loop running.
    std::size_t pending = 0;
    {
        std::lock_guard guard(g_lock);
        pending = g_queue.size();
    }
    int delivered = 0;
    for (; pending > 0; --pending) {
        Posted posted{};
        std::shared_ptr<const WindowProc> proc;
        {
            std::lock_guard guard(g_lock);
            // An unregister on another thread can shrink the queue below the counted number.
            if (g_queue.empty()) break;
            posted = g_queue.front();
            g_queue.pop_front();
            const Window* window = FindLocked(posted.wnd);
            if (window != nullptr) proc = window->proc;
        }
        // Messages for windows that are gone or that have no procedure are dropped and not
        // counted.
        if (proc && *proc) {
            (*proc)(posted.wnd, posted.message, posted.wParam, posted.lParam);
            ++delivered;
        }
    }
    return delivered;
}
