/*
 * Runs one worker thread against a Shared block holding the stop event, the procedure and its
 * parameter, and a finished flag guarded by a mutex and condition variable. StartThread fills the
 * block and gives ThreadProc its own shared_ptr to it. StopThread signals the event and waits for
 * finished, then joins the worker or detaches it; after a detach it swaps in a fresh block.
 */
#include "ThreadBase.h"

#include "DebugTrace.h"
#include "WinEvent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

struct CThreadBase::Shared
{
    // Manual reset (TRUE) and initially unsignalled (FALSE), so once set the event stays signalled
    // for every later poll until StartThread resets it.
    Shared() : stopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Shared() { CloseHandle(stopEvent); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    const HANDLE stopEvent;
    // Set by the owner before the worker starts; read by the worker.
    ThreadProcedure procedure = nullptr;
    void* parameter = nullptr;
    // Guarded by lock: set by the worker when its body has returned.
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
};

namespace {

// Never reused, so a stale id never names a later worker.
DWORD NextThreadId()
{
    static std::atomic<DWORD> counter{0};
    DWORD id = ++counter;
    while (id == 0) id = ++counter;
    return id;
}

} // namespace

CThreadBase::CThreadBase() : m_shared(std::make_shared<Shared>()) {}

CThreadBase::~CThreadBase()
{
    // A std::thread still joinable at destruction would call std::terminate; detaching avoids
    // that.
    if (m_thread.joinable()) m_thread.detach();
}

HANDLE CThreadBase::GetStopEvent() const
{
    return m_shared->stopEvent;
}

DWORD CThreadBase::Run()
{
    return 0;
}

void CThreadBase::ThreadProc(CThreadBase* self, std::shared_ptr<Shared> shared)
{
    if (shared->procedure != nullptr) {
        shared->procedure(shared->parameter);
    } else {
        self->Run();
    }
    {
        // finished is set under the lock, so StopThread's wait predicate cannot miss it between
        // its check and its sleep.
        std::lock_guard guard(shared->lock);
        shared->finished = true;
    }
    shared->ended.notify_all();
}

int CThreadBase::StartThread(ThreadProcedure procedure, void* parameter)
{
    if (m_thread.joinable()) return 0;
    m_shared->procedure = procedure;
    m_shared->parameter = parameter;
    m_shared->finished = false;
    // Clears the signal left by the previous StopThread; otherwise the new worker would see a stop
    // at its first poll.
    ResetEvent(m_shared->stopEvent);
    try {
        m_thread = std::thread(ThreadProc, this, m_shared);
    } catch (const std::system_error&) {
        return 0;
    }
    m_threadId = NextThreadId();
    return 1;
}

int CThreadBase::StopThread(DWORD milliseconds)
{
    if (!m_thread.joinable()) return 0;
    SetEvent(m_shared->stopEvent);
    bool ended = true;
    if (milliseconds != INFINITE) {
        std::unique_lock guard(m_shared->lock);
        ended = m_shared->ended.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                         [this] { return m_shared->finished; });
    }
    if (ended) {
        m_thread.join();
        m_shared->procedure = nullptr;
        m_shared->parameter = nullptr;
    } else {
        DebugTrace("CThreadBase::StopThread: thread %u did not end within %u ms; left running detached",
                   m_threadId, milliseconds);
        m_thread.detach();
        // The old block lives on through the worker's own shared_ptr, with its event still
        // signalled; the new block gives the next start an unsignalled event.
        m_shared = std::make_shared<Shared>();
    }
    m_threadId = 0;
    return 1;
}
