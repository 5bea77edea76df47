/*
 * Emulates Windows events with a heap-allocated Event that holds a mutex, a condition variable and
 * a flag; the HANDLE is the Event pointer itself. SetEvent and ResetEvent change the flag under
 * the lock. WaitForSingleObject waits on the condition until the flag is set, and CloseHandle
 * frees the Event.
 */
#include "WinEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

struct Event
{
    std::mutex lock;
    std::condition_variable changed;
    bool manualReset = true;
    bool signalled = false; // guarded by lock
};

Event* AsEvent(HANDLE handle)
{
    return static_cast<Event*>(handle);
}

BOOL SetSignal(HANDLE handle, bool signalled)
{
    Event* event = AsEvent(handle);
    if (event == nullptr) return FALSE;
    {
        std::lock_guard guard(event->lock);
        event->signalled = signalled;
    }
    // Only setting the event wakes waiters, since a reset gives them nothing to see. All waiters
    // are woken; for an auto-reset event, the first one to reacquire the lock clears the flag and
    // the rest wait again.
    if (signalled) event->changed.notify_all();
    return TRUE;
}

} // namespace

HANDLE CreateEventA(const void* /*security*/, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    if (name != nullptr) return nullptr;
    Event* event = new (std::nothrow) Event;
    if (event == nullptr) return nullptr;
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return event;
}

BOOL SetEvent(HANDLE handle)
{
    return SetSignal(handle, true);
}

BOOL ResetEvent(HANDLE handle)
{
    return SetSignal(handle, false);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    Event* event = AsEvent(handle);
    if (event == nullptr) return WAIT_FAILED;
    std::unique_lock guard(event->lock);
    const auto isSet = [event] { return event->signalled; };
    // A poll tests the flag alone: a timed wait of zero still reads the
    // clock and may sleep, and workers poll once per frame.
    if (milliseconds == 0) {
        if (!isSet()) return WAIT_TIMEOUT;
    } else if (milliseconds == INFINITE) {
        event->changed.wait(guard, isSet);
    } else if (!event->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), isSet)) {
        return WAIT_TIMEOUT;
    }
    // Clearing the flag under the same lock as the wait means only one waiter can consume an
    // auto-reset signal.
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == nullptr) return FALSE;
    delete AsEvent(handle);
    return TRUE;
}
