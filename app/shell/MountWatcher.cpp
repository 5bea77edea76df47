#include "MountWatcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

CMountWatcher::CMountWatcher(std::function<void()> changed) : m_changed(std::move(changed))
{
    // The mount table reports a change as an exceptional condition (POLLPRI)
    // at the next poll; the poll itself clears it.
    m_fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        if (m_changed) m_changed();
    });
}

CMountWatcher::~CMountWatcher()
{
    m_notifier.reset();
    if (m_fd >= 0) close(m_fd);
}
