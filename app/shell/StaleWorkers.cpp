/*
 * Tracks started worker threads, latest last: each start marks the previous latest stale and joins
 * those already ended, and the destructor joins every thread still held.
 */
#include "StaleWorkers.h"

#include <pthread.h>
#include <string>

CStaleWorkers::~CStaleWorkers()
{
    Stop();
    for (Worker& worker : m_workers) worker.thread.join();
}

void CStaleWorkers::Start(const char* name, Body body)
{
    Stop();
    JoinEnded();
    // The flags are shared pointers so the running thread keeps reading stale and setting done
    // after its record moves within the vector.
    Worker worker{{}, std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false)};
    worker.thread = std::thread([name = std::string(name), body = std::move(body), stale = worker.stale,
                                 done = worker.done] {
        pthread_setname_np(pthread_self(), name.c_str());
        body(*stale);
        done->store(true);
    });
    m_workers.push_back(std::move(worker));
}

void CStaleWorkers::Stop()
{
    if (!m_workers.empty()) m_workers.back().stale->store(true);
}

void CStaleWorkers::JoinEnded()
{
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.done->load()) return false;
        worker.thread.join();
        return true;
    });
}
