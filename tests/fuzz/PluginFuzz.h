#pragma once

// Tools of the format plug-ins' fuzz targets: a recording file in memory
// that a plug-in opens by path, and a touch of every delivered frame's ends.

#include "AVFileContract.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace pluginfuzz {

// A file in memory, named through /proc so a plug-in opens it by path.
class MemoryFile
{
public:
    MemoryFile()
        : m_fd(memfd_create("fuzz-recording", MFD_CLOEXEC)), m_path("/proc/self/fd/" + std::to_string(m_fd))
    {
        if (m_fd < 0) throw std::runtime_error("memfd_create failed");
    }
    ~MemoryFile() { close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

inline volatile uint8_t g_touched;

// Reads the first and last delivered byte, so the sanitizer sees a range
// that does not hold them.
inline void Touch(const _tagFrameInfo& frame)
{
    if (frame.length > 0) g_touched = static_cast<uint8_t>(frame.data[0] + frame.data[frame.length - 1]);
}

} // namespace pluginfuzz
