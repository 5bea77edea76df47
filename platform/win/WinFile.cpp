/*
 * Implements file deletion and copying with POSIX calls, converting wide paths to UTF-8 first. A
 * copy streams the source in 64 KiB pieces and reports each piece to the calling thread's
 * CCopyProgress watch. The watches form a per-thread stack through t_watch and m_outer.
 */
#include "WinFile.h"

#include "RegularFile.h"
#include "UnicodeText.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The newest live watch on this thread, or null when there is none; each watch links to the one it
// replaced.
thread_local CCopyProgress* t_watch = nullptr;

bool CopyBytes(int from, int to, uint64_t total)
{
    char chunk[65536];
    uint64_t copied = 0;
    for (;;) {
        const ssize_t n = read(from, chunk, sizeof chunk);
        // A read interrupted by a signal is retried instead of failing the copy.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAllBytes(to, chunk, static_cast<size_t>(n))) return false;
        copied += static_cast<uint64_t>(n);
        // total is the size seen when the copy began, so copied can exceed it if the source grows
        // during the copy.
        if (!CCopyProgress::Report(copied, total)) {
            errno = ECANCELED;
            return false;
        }
    }
}

BOOL Delete(const char* path)
{
    struct stat info;
    // Uses lstat rather than stat, so a link is judged and unlinked as itself.
    if (path == nullptr || lstat(path, &info) != 0 || S_ISDIR(info.st_mode)) return FALSE;
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return FALSE;
    return unlink(path) == 0 ? TRUE : FALSE;
}

BOOL Copy(const char* existing, const char* destination, BOOL failIfExists)
{
    if (existing == nullptr || destination == nullptr) return FALSE;
    const CFileDescriptor source = OpenRegularFile(existing, O_RDONLY);
    struct stat info, target;
    if (!source.IsOpen() || fstat(source.Get(), &info) != 0) return FALSE;
    // Comparing device and inode refuses a copy onto the source, even when the destination is
    // another name or a link to it.
    if (stat(destination, &target) == 0 && target.st_dev == info.st_dev && target.st_ino == info.st_ino) {
        return FALSE;
    }
    // Access and modification times, in the order futimens takes them.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (failIfExists != FALSE) {
        CFileDescriptor copy = CreateOutputFile(destination, O_WRONLY, info.st_mode & 0777);
        if (!copy.IsOpen()) return FALSE;
        // A copy cut short (a full disk) is removed, never left looking whole.
        const bool written = CopyBytes(source.Get(), copy.Get(), static_cast<uint64_t>(info.st_size)) &&
                             futimens(copy.Get(), times) == 0;
        return FinishOutputFile(copy, destination, written) ? TRUE : FALSE;
    }
    // Replacing: the destination is the old file or the whole copy.
    CReplacementFile copy;
    if (!copy.Open(destination, info.st_mode & 0777) ||
        !CopyBytes(source.Get(), copy.Get(), static_cast<uint64_t>(info.st_size)))
        return FALSE;
    futimens(copy.Get(), times);
    return copy.Commit() ? TRUE : FALSE;
}

} // namespace

BOOL DeleteFileA(LPCSTR path)
{
    return Delete(path);
}

BOOL DeleteFileW(LPCWSTR path)
{
    return path != nullptr ? Delete(WideToUtf8(path).c_str()) : FALSE;
}

BOOL CopyFileA(LPCSTR existing, LPCSTR destination, BOOL failIfExists)
{
    return Copy(existing, destination, failIfExists);
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR destination, BOOL failIfExists)
{
    if (existing == nullptr || destination == nullptr) return FALSE;
    return Copy(WideToUtf8(existing).c_str(), WideToUtf8(destination).c_str(), failIfExists);
}

// The constructor pushes this watch in front of the thread's current one, and the destructor
// restores that one. Watches must therefore end in the reverse order of their creation.
CCopyProgress::CCopyProgress(Progress progress) : m_progress(std::move(progress)), m_outer(t_watch)
{
    t_watch = this;
}

CCopyProgress::~CCopyProgress()
{
    t_watch = m_outer;
}

bool CCopyProgress::Report(uint64_t copied, uint64_t total)
{
    // An empty function counts as no watch and lets the copy continue.
    return t_watch == nullptr || !t_watch->m_progress || t_watch->m_progress(copied, total);
}
