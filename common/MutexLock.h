#pragma once

// The lock that objects shared between threads hold, one per object, taken
// with a scoped CAutoLock at the head of each method. It is re-entrant: the
// thread that holds it may take it again (compound operations rely on this)
// and must release it as often. No try-lock and no time-out.

#include <mutex>

class CMutexLock
{
public:
    CMutexLock() = default;
    virtual ~CMutexLock() = default;
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    void Lock();
    void Unlock();

private:
    std::recursive_mutex m_mutex;
};
