#pragma once

// The handles a family of exports handed out and has not taken back: any
// other value, a closed handle included, answers failure. Only the lookup is
// guarded: a handle is driven from one thread at a time and closed by that
// thread.

#include <mutex>
#include <set>
#include <vector>

class CAVConvert;
class CGPSDataSeparation;
class CMulPlay;

template <typename T>
class CHandleTable
{
public:
    void Add(T* handle)
    {
        std::lock_guard lock(m_lock);
        m_handles.insert(handle);
    }
    // Takes the handle out of the table; false when it was not in it.
    bool Remove(T* handle)
    {
        std::lock_guard lock(m_lock);
        return m_handles.erase(handle) != 0;
    }
    bool Holds(T* handle)
    {
        std::lock_guard lock(m_lock);
        return handle != nullptr && m_handles.count(handle) != 0;
    }
    // Empties the table and hands its handles to the caller.
    std::vector<T*> TakeAll()
    {
        std::lock_guard lock(m_lock);
        std::vector<T*> all(m_handles.begin(), m_handles.end());
        m_handles.clear();
        return all;
    }

private:
    std::mutex m_lock;
    std::set<T*> m_handles; // guarded by m_lock
};

// The core's handle families: playback groups, conversions, separations.
CHandleTable<CMulPlay>& GroupHandles();
CHandleTable<CAVConvert>& ConvertHandles();
CHandleTable<CGPSDataSeparation>& SeparationHandles();

// Closes and frees every handle still open: the conversions and separations,
// then the playback groups (before the plug-ins they read through go).
void CloseAllHandles();
