#pragma once

// Opening files that come from outside (recordings, disk images, ini,
// language and theme files) so that nothing named like one can hang or
// mislead a reader: the open never blocks (a FIFO or a device is not waited
// on), and the opened descriptor is checked to be a regular file before it
// is used. Every reader of outside files opens through here.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Owns one descriptor and closes it when it goes out of scope.
class CFileDescriptor
{
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor();
    CFileDescriptor(CFileDescriptor&& other) noexcept;
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    // Gives the descriptor up to the caller, who closes it.
    int Release();
    // Closes now; false when close reported an error (a written file may
    // have lost data).
    bool Close();

private:
    int m_fd = -1;
};

// Opens an existing regular file. `flags` are the access flags (O_RDONLY or
// O_RDWR, no O_CREAT); O_NONBLOCK and O_CLOEXEC are always added, and
// O_NOFOLLOW too when `followLinks` is false. On success the descriptor is
// open and *size (when given) holds the file's size. A path that is not a
// regular file gives a closed descriptor with errno EINVAL (ELOOP for a link
// that may not be followed); other failures keep open's errno.
CFileDescriptor OpenRegularFile(const char* path, int flags, off_t* size = nullptr, bool followLinks = true);

// Up to `size` bytes at `offset` (retrying interrupted reads): fewer at the
// end of the file or on an error.
size_t ReadFileAt(int fd, int64_t offset, uint8_t* buffer, size_t size);
// Exactly `size` bytes at `offset`, else false.
bool ReadFileExactly(int fd, int64_t offset, void* buffer, size_t size);
