#include "ReadProblems.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace {

// Reports hold the lock shared while they call the listeners, so a removal
// waits for calls under way and a removed listener is never called again.
std::shared_mutex g_listenersLock;
std::map<int, ReadProblemListener> g_listeners; // guarded by g_listenersLock
int g_nextId = 1;                               // guarded by g_listenersLock

} // namespace

std::string ReadErrorText(int error)
{
    // The shared open answers EINVAL for what is not a regular file.
    if (error == EINVAL) return "not a regular file (a folder, device, pipe or socket)";
    if (error == ENAMETOOLONG) return "the path is longer than 259 bytes";
    return std::strerror(error);
}

std::string DescribeReadProblem(const ReadProblem& problem)
{
    if (problem.kind == ReadProblemKind::Unreadable) {
        std::string text = problem.path + ": cannot be read: " + ReadErrorText(problem.error);
        if (!problem.reason.empty()) text += " (" + problem.reason + ")";
        return text;
    }
    if (problem.kind == ReadProblemKind::LeftOut) return problem.path + ": not listed: " + problem.reason;
    std::string text = "damaged data in " + problem.path + " at offset " + std::to_string(problem.offset) + ": " +
                       std::to_string(problem.bytes) + " bytes skipped";
    if (!problem.reason.empty()) text += " (" + problem.reason + ")";
    return text;
}

int AddReadProblemListener(ReadProblemListener listener)
{
    std::unique_lock lock(g_listenersLock);
    const int id = g_nextId++;
    g_listeners.emplace(id, std::move(listener));
    return id;
}

void RemoveReadProblemListener(int id)
{
    std::unique_lock lock(g_listenersLock);
    g_listeners.erase(id);
}

void NotifyReadProblem(const ReadProblem& problem)
{
    std::shared_lock lock(g_listenersLock);
    for (const auto& entry : g_listeners) {
        if (entry.second) entry.second(problem);
    }
}
