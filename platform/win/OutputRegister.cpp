/*
 * Keeps one process-wide map from a file's identity (device, inode) to the path it was noted at,
 * behind one timed mutex. Note, Forget and Holds only read or change the map under that lock.
 * RemoveAll alone checks and unlinks files while it holds the lock.
 */
#include "OutputRegister.h"

#include <chrono>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using Key = std::pair<dev_t, ino_t>;

std::timed_mutex& Lock()
{
    static std::timed_mutex lock;
    return lock;
}

// Guarded by Lock(). Never destroyed: the end of the process may still ask.
std::map<Key, std::string>& Notes()
{
    static auto* notes = new std::map<Key, std::string>;
    return *notes;
}

Key KeyOf(FileIdentity file)
{
    return {file.device, file.inode};
}

} // namespace

void COutputRegister::Note(const std::string& path, FileIdentity file)
{
    // An inode of 0 is never noted, so Holds is false for such a file.
    if (file.inode == 0) return;
    std::lock_guard guard(Lock());
    Notes()[KeyOf(file)] = path;
}

void COutputRegister::Forget(FileIdentity file)
{
    std::lock_guard guard(Lock());
    Notes().erase(KeyOf(file));
}

bool COutputRegister::Holds(const std::string& path, FileIdentity file)
{
    std::lock_guard guard(Lock());
    const auto found = Notes().find(KeyOf(file));
    return found != Notes().end() && found->second == path;
}

int COutputRegister::RemoveAll()
{
    std::unique_lock guard(Lock(), std::chrono::seconds(1));
    if (!guard.owns_lock()) return -1;
    int removed = 0;
    for (const auto& [key, path] : Notes()) {
        struct stat info;
        // lstat, not stat: a link now at the path has its own identity, so it does not match and
        // neither it nor its target is unlinked.
        if (lstat(path.c_str(), &info) == 0 && info.st_dev == key.first && info.st_ino == key.second &&
            unlink(path.c_str()) == 0)
            ++removed;
    }
    Notes().clear();
    return removed;
}
