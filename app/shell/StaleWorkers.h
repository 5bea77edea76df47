#pragma once

// Worker threads whose work may be overtaken: each start makes the worker
// before it stale, and a stale worker is expected to stop at its next
// chance and to post nothing more. Nothing waits for a worker while it
// runs (a plug-in cannot be interrupted): ended workers are joined at the
// next start, and the destructor joins them all, so none outlives what
// its owner releases after it.
//
// Thread: the owner's (the user-interface thread); the bodies run on their
// own threads and read only their stale flag.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CStaleWorkers
{
public:
    // The worker's body; `stale` turns true when the owner no longer wants
    // what it does.
    using Body = std::function<void(const std::atomic<bool>& stale)>;

    CStaleWorkers() = default;
    ~CStaleWorkers();
    CStaleWorkers(const CStaleWorkers&) = delete;
    CStaleWorkers& operator=(const CStaleWorkers&) = delete;

    // The latest worker becomes stale; body starts on a new thread with the
    // name (at most 15 characters).
    void Start(const char* name, Body body);
    // The latest worker is stale from now on.
    void Stop();

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> stale; // set by the owner
        std::shared_ptr<std::atomic<bool>> done;  // set by the worker as it ends
    };
    void JoinEnded();

    std::vector<Worker> m_workers; // the latest last
};
