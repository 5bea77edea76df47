#pragma once

// The listeners of a model (the search session, a group list): each added
// with an id that removes it, all told of every change in the order they
// were added. A listener may remove itself or another while it is told; one
// removed meanwhile is not told.
//
// Thread: the thread of the model that owns it.

#include <functional>
#include <map>

template <typename... Args> class CListenerSet
{
public:
    using Listener = std::function<void(Args...)>;

    int Add(Listener listener)
    {
        m_listeners.emplace(m_nextId, std::move(listener));
        return m_nextId++;
    }
    void Remove(int id) { m_listeners.erase(id); }

    void Tell(Args... args)
    {
        const std::map<int, Listener> listeners = m_listeners;
        for (const auto& [id, listener] : listeners) {
            if (m_listeners.count(id) != 0) listener(args...);
        }
    }

private:
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
};
