#pragma once

// A write that does not end, as on a stick that hangs: the first write of a
// thread of a child process into a file under a folder is held at its start
// (a ptrace stop at the system call's entry) until Release(), while every
// other thread runs on untraced. Only threads the child's main thread makes
// after Hold() began are watched, so the child is told to start its work
// from Hold() (`start`), once its main thread is traced.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

class StalledWrite
{
public:
    StalledWrite() = default;
    ~StalledWrite() { Release(); }
    StalledWrite(const StalledWrite&) = delete;
    StalledWrite& operator=(const StalledWrite&) = delete;

    // Holds the first write, into a file whose path begins with `folder`, of
    // a thread that the process `pid` makes once `start` was called. False,
    // with the reason, when the machine does not let the test trace the
    // child or no such write came within a minute.
    bool Hold(pid_t pid, const std::string& folder, const std::function<void()>& start, std::string& problem)
    {
        if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACECLONE | PTRACE_O_TRACESYSGOOD) != 0) {
            problem = std::string("this machine does not let the test trace a process: ") + std::strerror(errno);
            return false;
        }
        std::set<pid_t> traced{pid};
        start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t tid = waitpid(-1, &status, __WALL | WNOHANG);
            if (tid == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            if (tid < 0) break;
            // A new thread may stop before the clone that made it is told.
            traced.insert(tid);
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                traced.erase(tid);
                if (tid == pid) {
                    problem = "the child ended before it wrote";
                    return false;
                }
                continue;
            }
            if (!WIFSTOPPED(status)) continue;
            // The main thread runs on plainly; the threads it makes stop at
            // each system call.
            const auto resume = [&](int signal) {
                ptrace(tid == pid ? PTRACE_CONT : PTRACE_SYSCALL, tid, nullptr, signal);
            };
            const int event = status >> 16;
            if (event == PTRACE_EVENT_CLONE) {
                unsigned long made = 0;
                if (ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &made) == 0) traced.insert(static_cast<pid_t>(made));
                resume(0);
            } else if (event == PTRACE_EVENT_STOP) {
                resume(0);
            } else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
                if (IsWriteUnder(pid, tid, folder)) {
                    m_held = tid;
                    traced.erase(tid);
                    for (const pid_t other : traced) Detach(other);
                    return true;
                }
                resume(0);
            } else {
                resume(WSTOPSIG(status));
            }
        }
        problem = "no write came into " + folder;
        return false;
    }

    // The held thread, 0 when none is held.
    pid_t Held() const { return m_held; }

    // The write goes on, and the thread is no longer traced.
    void Release()
    {
        if (m_held != 0) ptrace(PTRACE_DETACH, m_held, nullptr, 0);
        m_held = 0;
    }

    // The wait status of the process once it has ended, or -1 after
    // `seconds`. A held thread is reaped too: the process's end shows only
    // once its tracer has seen that thread end.
    int WaitForEnd(pid_t pid, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (m_held != 0 && waitpid(m_held, &status, __WALL | WNOHANG) == m_held &&
                (WIFEXITED(status) || WIFSIGNALED(status)))
                m_held = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Whether the thread `tid` of `pid` waits for the held thread to end
    // (a join waits on a futex that holds the thread's id).
    bool WaitsForHeld(pid_t pid, pid_t tid) const
    {
        std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
        long call = -1;
        std::string address, operation, value;
        return m_held != 0 && file >> call >> address >> operation >> value && call == SYS_futex &&
               std::stoul(value, nullptr, 16) == static_cast<unsigned long>(m_held);
    }

private:
    static bool IsWriteUnder(pid_t pid, pid_t tid, const std::string& folder)
    {
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY)
            return false;
        const auto call = static_cast<long>(info.entry.nr);
        if (call != SYS_write && call != SYS_pwrite64 && call != SYS_writev && call != SYS_pwritev &&
            call != SYS_pwritev2)
            return false;
        char path[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(info.entry.args[0]);
        const ssize_t length = readlink(link.c_str(), path, sizeof path);
        return length > 0 && std::string(path, static_cast<size_t>(length)).rfind(folder, 0) == 0;
    }

    // Lets a traced thread go: stopped first, as detaching asks.
    static void Detach(pid_t tid)
    {
        if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) return;
        for (;;) {
            int status = 0;
            if (waitpid(tid, &status, __WALL) != tid || !WIFSTOPPED(status)) return;
            const int signal = (status >> 16) == 0 && WSTOPSIG(status) != (SIGTRAP | 0x80) ? WSTOPSIG(status) : 0;
            if (ptrace(PTRACE_DETACH, tid, nullptr, signal) == 0) return;
        }
    }

    pid_t m_held = 0;
};

} // namespace testsupport
