#include "PositionedRead.h"

#include <cerrno>
#include <unistd.h>

// Keeps calling pread until all bytes have arrived, resuming after EINTR. It stops early at end of
// file or on any other error.
size_t ReadUpTo(int fd, int64_t offset, uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, buffer + done, size - done, offset + static_cast<int64_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool ReadAt(int fd, int64_t offset, void* buffer, size_t size)
{
    return ReadUpTo(fd, offset, static_cast<uint8_t*>(buffer), size) == size;
}
