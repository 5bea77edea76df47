#pragma once

// The read cache of one open drive: whole 512-byte sectors are loaded into
// one buffer, 1,024,000 bytes at a time (1024 bytes for requests under 512
// bytes), so the many small head reads of a walk over a unit turn into few
// device reads. Owns the drive. One user at a time.

#include "DiskDevice.h"

#include <cstdint>
#include <memory>
#include <string>

class CSectorCache
{
public:
    static constexpr uint32_t kBufferSize = 1024000;
    static constexpr uint32_t kSmallChunk = 1024;

    CSectorCache() = default;

    // Opens the drive read-only; the cache starts empty. A drive that cannot
    // be opened is reported with its reason (ReadProblemReport.h).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_device.IsOpen(); }
    CDiskDevice& Device() { return m_device; }
    const CDiskDevice& Device() const { return m_device; }

    // Exactly `length` bytes at drive offset `offset`.
    bool Read(uint64_t offset, uint32_t length, void* destination);

private:
    bool Reload(uint64_t alignedOffset, uint32_t chunk);

    CDiskDevice m_device;
    std::unique_ptr<uint8_t[]> m_buffer;
    bool m_valid = false;  // the buffer holds [m_start, m_start + m_length)
    uint64_t m_start = 0;  // a multiple of 512
    uint32_t m_length = 0; // bytes the last load delivered
};
