/*
 * Both calls forward to the recursive mutex; pair each Lock with one Unlock.
 */
#include "MutexLock.h"

void CMutexLock::Lock()
{
    m_mutex.lock();
}

void CMutexLock::Unlock()
{
    m_mutex.unlock();
}
