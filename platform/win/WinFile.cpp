#include "WinFile.h"

#include "UnicodeText.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // The close result of a written file: a failed close may mean lost data.
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyBytes(int from, int to)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(from, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, chunk, static_cast<size_t>(n))) return false;
    }
}

BOOL Delete(const char* path)
{
    struct stat info;
    if (path == nullptr || lstat(path, &info) != 0 || S_ISDIR(info.st_mode)) return FALSE;
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return FALSE;
    return unlink(path) == 0 ? TRUE : FALSE;
}

BOOL Copy(const char* existing, const char* destination, BOOL failIfExists)
{
    if (existing == nullptr || destination == nullptr) return FALSE;
    Descriptor source(open(existing, O_RDONLY | O_CLOEXEC));
    struct stat info, target;
    if (source.Get() < 0 || fstat(source.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return FALSE;
    // Opening the source itself with O_TRUNC would empty it.
    if (stat(destination, &target) == 0 && target.st_dev == info.st_dev && target.st_ino == info.st_ino) {
        return FALSE;
    }
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists != FALSE ? O_EXCL : 0);
    Descriptor copy(open(destination, flags, info.st_mode & 0777));
    if (copy.Get() < 0 || !CopyBytes(source.Get(), copy.Get())) return FALSE;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(copy.Get(), times);
    return copy.Close() ? TRUE : FALSE;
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
