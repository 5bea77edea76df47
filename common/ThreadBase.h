#pragma once

// One worker thread and its stop event. The owner holds a CThreadBase as a
// member, starts it with a static procedure and a pointer to itself, and stops
// it with StopThread(INFINITE) before it releases what the worker uses. The
// procedure polls the stop event (WaitForSingleObject(GetStopEvent(), 0 or
// 10 ms) == WAIT_TIMEOUT) and returns once it is signalled or its work ends.
//
// StartThread, StopThread and destruction are called on the owner's
// controlling thread only; the worker uses only the stop event and its
// parameter. A thread cannot be forced to end: a stop whose wait times out
// leaves the worker running detached (and says so on the debugger channel),
// with its own stop event kept alive and signalled until it returns; the
// object is idle again and gets a fresh stop event for its next start.

#include "WinTypes.h"

#include <memory>
#include <thread>

using ThreadProcedure = DWORD(__stdcall*)(void* parameter);

class CThreadBase
{
public:
    CThreadBase();
    // Does not stop a running worker (the owner stops it first); one still
    // running is left detached.
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // Runs procedure(parameter), or Run when the procedure is null. 0 when a
    // thread exists (also one that has returned by itself, until StopThread)
    // or it cannot be created; 1 when started with the stop event reset.
    int StartThread(ThreadProcedure procedure, void* parameter);
    // Signals the stop event and waits up to `milliseconds` (INFINITE: no
    // limit) for the worker to return. 0 when no thread exists; else 1, and
    // the object is idle (id 0, procedure and parameter cleared).
    int StopThread(DWORD milliseconds);

    // True from a successful StartThread until the next StopThread.
    bool HasThread() const { return m_thread.joinable(); }
    // Unique in the process and never 0 while a thread exists; 0 when idle.
    DWORD GetThreadId() const { return m_threadId; }
    // The manual-reset stop event the worker polls; valid while the object
    // lives (a detached worker keeps its own).
    HANDLE GetStopEvent() const;

protected:
    // The body used when no procedure was given; the base returns 0 at once.
    virtual DWORD Run();

private:
    struct Shared;
    static void ThreadProc(CThreadBase* self, std::shared_ptr<Shared> shared);

    // Owner's controlling thread only.
    std::thread m_thread;
    DWORD m_threadId = 0;
    // Shared with the worker, which keeps it alive until it returns.
    std::shared_ptr<Shared> m_shared;
};
