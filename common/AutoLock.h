#pragma once

// Holds a CMutexLock locked for the length of a scope. A null lock is
// accepted and then nothing is locked. Unlock releases early; the destructor
// then does nothing more.

#include "MutexLock.h"

class CAutoLock
{
public:
    CAutoLock() = default;
    explicit CAutoLock(CMutexLock* lock) : m_lock(lock)
    {
        if (m_lock != nullptr) m_lock->Lock();
    }
    virtual ~CAutoLock() { Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

    void Unlock()
    {
        if (m_lock == nullptr) return;
        m_lock->Unlock();
        m_lock = nullptr;
    }

private:
    CMutexLock* m_lock = nullptr; // held locked while not null; owner's thread only
};
