/*
 * Owns descriptors so that each is closed once, opens existing files without blocking while
 * rejecting non-regular ones, and reads at an offset with pread. OpenRegularFile's CFileDescriptor
 * supplies, through Get, the descriptor that ReadFileAt and ReadFileExactly read.
 */
#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

CFileDescriptor::~CFileDescriptor()
{
    if (m_fd >= 0) close(m_fd);
}

// The moved-from object gets -1, so its destructor leaves the moved descriptor open.
CFileDescriptor::CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    if (this != &other) {
        // The held descriptor is closed before the other's is taken; the self check keeps a
        // self-move from closing it.
        if (m_fd >= 0) close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int CFileDescriptor::Release()
{
    return std::exchange(m_fd, -1);
}

bool CFileDescriptor::Close()
{
    const int fd = std::exchange(m_fd, -1);
    // Set to -1 first, so the object counts as closed even when close fails; an already closed
    // object answers true.
    return fd < 0 || close(fd) == 0;
}

CFileDescriptor OpenRegularFile(const char* path, int flags, off_t* size, bool followLinks)
{
    if (path == nullptr || (flags & O_CREAT) != 0) {
        errno = EINVAL;
        return {};
    }
    const int extra = O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    CFileDescriptor file(open(path, flags | extra));
    if (!file.IsOpen()) return {};
    struct stat info;
    // Each early return closes the descriptor through the destructor of file.
    if (fstat(file.Get(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return {};
    }
    if (size != nullptr) *size = info.st_size;
    return file;
}

size_t ReadFileAt(int fd, int64_t offset, uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, buffer + done, size - done, offset + static_cast<int64_t>(done));
        // Interrupted reads are retried; end of file or an error stops with the bytes read so far,
        // so 10 bytes asked where 6 remain gives 6.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool ReadFileExactly(int fd, int64_t offset, void* buffer, size_t size)
{
    return ReadFileAt(fd, offset, static_cast<uint8_t*>(buffer), size) == size;
}
