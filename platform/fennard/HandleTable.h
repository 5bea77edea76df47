#pragma once

// The ids the library hands out for its objects. Ids start at 1 and are not
// reused; a lookup hands out shared ownership, so an object closed while a
// call still uses it lives until that call ends.

#include <map>
#include <memory>
#include <mutex>

template <typename T> class CHandleTable
{
public:
    int Add(std::shared_ptr<T> object)
    {
        std::lock_guard guard(m_lock);
        const int id = ++m_lastId;
        m_objects[id] = std::move(object);
        return id;
    }

    std::shared_ptr<T> Find(int id) const
    {
        std::lock_guard guard(m_lock);
        auto it = m_objects.find(id);
        return it == m_objects.end() ? nullptr : it->second;
    }

    std::shared_ptr<T> Remove(int id)
    {
        std::lock_guard guard(m_lock);
        auto it = m_objects.find(id);
        if (it == m_objects.end()) return nullptr;
        std::shared_ptr<T> object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    mutable std::mutex m_lock;
    // Guarded by m_lock.
    std::map<int, std::shared_ptr<T>> m_objects;
    int m_lastId = 0;
};

// Runs fn on the object of the id and answers its result; 1 for an unknown
// id. Nothing thrown leaves: the library's callers get 1 instead.
template <typename T, typename Fn> int WithHandle(const CHandleTable<T>& table, int id, Fn&& fn)
{
    try {
        const std::shared_ptr<T> object = table.Find(id);
        return object ? fn(object) : 1;
    } catch (...) {
        return 1;
    }
}
