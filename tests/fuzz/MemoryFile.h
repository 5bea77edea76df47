#pragma once

// A file in memory with a path that readers open like any other
// (/proc/self/fd/N), so a fuzz target hands each input to a reader without
// writing to a disk. One per process, rewritten for every input.

#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

class MemoryFile
{
public:
    explicit MemoryFile(const char* name) : m_fd(memfd_create(name, MFD_CLOEXEC))
    {
        if (m_fd < 0) throw std::runtime_error("memfd_create failed");
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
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
