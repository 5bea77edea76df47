/*
 * Serves byte reads of one open drive through a single buffer that always starts on a 512-byte
 * boundary. Read copies from the buffer while the wanted bytes lie in it, and otherwise calls
 * Reload for a fresh aligned load at the current position. Open must succeed first, since without
 * a buffer every read fails.
 */
#include "SectorCache.h"

#include "ReadProblemReport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

bool CSectorCache::Open(const std::string& path)
{
    Close();
    if (!m_device.Open(path)) {
        ReportUnreadable(path.c_str(), errno);
        return false;
    }
    m_buffer.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (m_buffer == nullptr) {
        m_device.Close();
        return false;
    }
    return true;
}

void CSectorCache::Close()
{
    m_device.Close();
    m_buffer.reset();
    m_valid = false;
}

bool CSectorCache::Reload(uint64_t alignedOffset, uint32_t chunk)
{
    // Cleared first, so a failed device read leaves no stale range marked as loaded.
    m_valid = false;
    const uint64_t size = m_device.Size();
    if (alignedOffset >= size) return false;
    // The last load of a drive may be short; the cache then holds what the
    // drive has.
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(chunk, size - alignedOffset));
    if (!m_device.Read(alignedOffset, m_buffer.get(), length)) return false;
    m_start = alignedOffset;
    m_length = length;
    m_valid = true;
    return true;
}

bool CSectorCache::Read(uint64_t offset, uint32_t length, void* destination)
{
    // Rejects any read before Open, and any range whose end would wrap past 2^64.
    if (m_buffer == nullptr || offset > UINT64_MAX - length) return false;
    // A 12-byte head summary loads only 1024 bytes, while any request of 512 bytes or more loads
    // the full buffer.
    const uint32_t chunk = length < 512 ? kSmallChunk : kBufferSize;
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t position = offset;
    uint32_t remaining = length;
    while (remaining > 0) {
        if (!m_valid || position < m_start || position >= m_start + m_length) {
            // Rounded down to a sector: position 1000 loads from 512.
            if (!Reload(position / 512 * 512, chunk)) return false;
        }
        const uint64_t inside = position - m_start;
        // A request that crosses the buffer's end copies what is loaded, and the loop reloads at
        // the next position for the rest.
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(remaining, m_length - inside));
        std::memcpy(out, m_buffer.get() + inside, take);
        out += take;
        position += take;
        remaining -= take;
    }
    return true;
}
