#pragma once

// Tells when the computer's mounted file systems change (a stick plugged
// in and mounted, a disk unmounted): the kernel marks the process's mount
// table, and the watcher calls back on the user-interface thread's event
// loop. A change is told once however many mounts it made.
//
// Thread: the user-interface thread (the callback runs there).

#include <functional>
#include <memory>

class QSocketNotifier;

class CMountWatcher
{
public:
    // Watches from now on; without a readable mount table it never calls.
    explicit CMountWatcher(std::function<void()> changed);
    ~CMountWatcher();
    CMountWatcher(const CMountWatcher&) = delete;
    CMountWatcher& operator=(const CMountWatcher&) = delete;

    bool IsWatching() const { return m_notifier != nullptr; }

private:
    int m_fd = -1; // the mount table, open while watching
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_changed;
};
