#pragma once

// Another program flooding a port on loopback with idle connections, for
// the tile gateway's tests and benchmark.

#include <QtGlobal>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace testsupport {

// Another program flooding a port on loopback with idle connections: a
// child process that keeps `count` of them open or on their way,
// connecting again each one the other side closes, until the object goes.
class ConnectionFlood
{
public:
    ConnectionFlood(quint16 port, int count) : m_polls(static_cast<size_t>(count) + 1)
    {
        int ready[2] = {-1, -1};
        int control[2] = {-1, -1};
        if (pipe2(ready, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(control, O_CLOEXEC) != 0) return;
        m_child = fork();
        if (m_child == 0) Run(port, ready[1], control[0]);
        close(ready[1]);
        close(control[0]);
        m_ready = ready[0];
        m_control = control[1];
    }
    ~ConnectionFlood()
    {
        close(m_control);
        if (m_child > 0) waitpid(m_child, nullptr, 0);
        close(m_ready);
    }
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;

    // Whether as many connections were made as the flood holds, and it
    // goes on.
    bool Connected()
    {
        char byte = 0;
        if (read(m_ready, &byte, 1) == 1) m_connected = true;
        return m_connected && m_child > 0 && kill(m_child, 0) == 0;
    }

private:
    // The child: system calls only, on memory the parent allocated. It never
    // blocks but in poll, so that it ends as soon as the test closes the
    // control pipe.
    [[noreturn]] void Run(quint16 port, int ready, int control)
    {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        // The test's descriptors (the gateway's connections among them) must
        // close when the test closes them.
        for (int fd = 3; fd < static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)); ++fd)
            if (fd != ready && fd != control) close(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A connection on its way (POLLOUT once made), or -1 to try again.
        const auto open = [&address](pollfd& entry) {
            entry = {socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0), POLLOUT, 0};
            if (entry.fd >= 0 && connect(entry.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                errno != EINPROGRESS) {
                close(entry.fd);
                entry.fd = -1;
            }
        };
        // A few connections on their way at once, as a program connecting
        // one after another does: many at once would mostly stay half made
        // (the listener's queue full), holding nothing on the other side.
        constexpr int kOnTheirWay = 8;
        const size_t count = m_polls.size() - 1;
        for (size_t i = 0; i < count; ++i) m_polls[i] = {-1, 0, 0};
        m_polls[count] = {control, POLLIN, 0};
        size_t made = 0;
        int onTheirWay = 0;
        for (;;) {
            for (size_t i = 0; i < count && onTheirWay < kOnTheirWay; ++i) {
                if (m_polls[i].fd >= 0) continue;
                open(m_polls[i]);
                if (m_polls[i].fd >= 0) ++onTheirWay;
            }
            if (poll(m_polls.data(), m_polls.size(), 1000) < 0 && errno != EINTR) _exit(1);
            if (m_polls[count].revents != 0) _exit(0);
            for (size_t i = 0; i < count; ++i) {
                pollfd& entry = m_polls[i];
                if (entry.fd < 0 || entry.revents == 0) continue;
                if (entry.events == POLLOUT) {
                    --onTheirWay;
                    int error = 0;
                    socklen_t length = sizeof error;
                    if ((entry.revents & POLLOUT) != 0 &&
                        getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                        // Made: from now on it only waits to be closed.
                        entry.events = POLLIN;
                        if (++made == count && write(ready, "r", 1) != 1) _exit(1);
                        continue;
                    }
                } else {
                    char bytes[256];
                    if ((entry.revents & POLLIN) != 0 && read(entry.fd, bytes, sizeof bytes) > 0) continue;
                }
                close(entry.fd);
                entry.fd = -1;
            }
        }
    }

    std::vector<pollfd> m_polls;
    pid_t m_child = -1;
    int m_ready = -1;
    int m_control = -1;
    bool m_connected = false;
};

} // namespace testsupport
