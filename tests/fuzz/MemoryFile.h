#pragma once

// A file held in memory for fuzz targets of readers that open a path: a
// memfd whose bytes each run replaces, opened through /proc/self/fd. It is a
// regular file, so readers that refuse anything else accept it, and no run
// touches the disk.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

class MemoryFile
{
public:
    MemoryFile() : m_fd(memfd_create("fuzz-input", MFD_CLOEXEC))
    {
        if (m_fd < 0) throw std::runtime_error("memfd_create failed");
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile() { close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return m_path; }

    // The file becomes `bytes` at `offset` (0 for the start), zeros before
    // them and up to `minimumSize`.
    void Set(std::span<const uint8_t> bytes, uint64_t minimumSize = 0, uint64_t offset = 0) const
    {
        Clear();
        Add(bytes, offset);
        if (offset + bytes.size() < minimumSize && ftruncate(m_fd, static_cast<off_t>(minimumSize)) != 0)
            throw std::runtime_error("cannot size the memory file");
    }
    // Empties the file.
    void Clear() const
    {
        if (ftruncate(m_fd, 0) != 0) throw std::runtime_error("cannot empty the memory file");
    }
    // Writes `bytes` at `offset`; the file grows (with zeros) to hold them.
    void Add(std::span<const uint8_t> bytes, uint64_t offset) const
    {
        while (!bytes.empty()) {
            const ssize_t written = pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (written <= 0) throw std::runtime_error("cannot write the memory file");
            bytes = bytes.subspan(static_cast<size_t>(written));
            offset += static_cast<uint64_t>(written);
        }
    }

private:
    int m_fd;
    std::string m_path;
};
