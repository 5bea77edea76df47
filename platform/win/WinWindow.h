#pragma once

// Window ids and posted messages. A window registers itself once and gets an
// HWND: an opaque id, never a pointer to anything, valid until the window
// unregisters (ids are not reused within the process). Posting a message to
// an id queues it; the user-interface side installs a waker and drains the
// queue on its own thread with DispatchPostedMessages, so a poster never
// waits for the user-interface thread. No toolkit type appears here.

#include "WinExport.h"
#include "WinTypes.h"

#include <functional>

using HWND = struct HWND__*;
// A device context handed to drawing callbacks; what it points to is the
// business of the library that hands it out.
using HDC = struct HDC__*;

// A window's size changed (posted by a child that needs its parent to lay
// it out again: wParam and lParam 0).
inline constexpr UINT WM_SIZE = 0x0005;
// A command: wParam's low word the command id, its high word the
// notification code.
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_USER = 0x0400;

// Receives a posted message on the thread that dispatches.
using WindowProc = std::function<void(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)>;

// native: the window's toolkit object (a QWidget* in the program), handed
// back by GetWindowNative; proc may be empty (posted messages are dropped).
// Any thread.
WINPORT_API HWND RegisterWindow(void* native, WindowProc proc);
// Forgets the id and drops the messages still queued to it. Any thread; a
// message being dispatched at that moment still completes.
WINPORT_API void UnregisterWindow(HWND wnd);
WINPORT_API BOOL IsWindow(HWND wnd);
// The native object given at registration, or null for an unknown id. The
// pointer is only as alive as the window: use it on the thread that
// unregisters windows (the user-interface thread).
WINPORT_API void* GetWindowNative(HWND wnd);
// Runs visit(native) while the registry is held, so the window cannot
// unregister until it returns: the way to hand something to a window that
// may be closing on another thread. FALSE (visit not run) for an unknown id.
// visit must be short and must not call the registry. Any thread.
WINPORT_API BOOL VisitWindowNative(HWND wnd, const std::function<void(void* native)>& visit);

// The client size as the window last reported it (0 x 0 until it does).
// FALSE for an unknown id or a null rect.
WINPORT_API BOOL GetClientRect(HWND wnd, RECT* rect);
WINPORT_API BOOL SetWindowClientSize(HWND wnd, int width, int height);

// Queues the message for the window and wakes the dispatcher; FALSE for an
// unknown id. Any thread; never blocks on the dispatching thread.
WINPORT_API BOOL PostMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessageA(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(wnd, message, wParam, lParam);
}

// Called on the posting thread after each post; it must only schedule a
// DispatchPostedMessages on the dispatching thread, never block. An empty
// function removes it (messages then wait for an explicit dispatch).
using MessageWaker = std::function<void()>;
WINPORT_API void SetMessageWaker(MessageWaker waker);
// Runs the window procedures of the messages queued so far, oldest first,
// with no registry lock held (a procedure may post or unregister). Answers
// the number delivered. Call it on one thread only.
WINPORT_API int DispatchPostedMessages();
