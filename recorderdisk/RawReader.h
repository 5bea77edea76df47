#pragma once

// Reads through a drive's cache, bounded to one region of the drive: a
// partition, or one storage unit of it. Offsets are from the region's
// start; a read that would cross the region's end fails.

#include "SectorCache.h"

#include <algorithm>
#include <cstdint>
#include <string>

class CRawReader
{
public:
    CRawReader(CSectorCache& cache, uint64_t base, uint64_t length)
        : m_cache(cache), m_base(base), m_length(length)
    {
    }

    bool Read(uint64_t offset, uint32_t length, void* destination) const
    {
        if (offset > m_length || length > m_length - offset) return false;
        if (m_base > UINT64_MAX - offset - length) return false;
        return m_cache.Read(m_base + offset, length, destination);
    }

    // Bytes of the region that the drive holds: fewer than its length where
    // the drive (a disk image cut short) ends inside it.
    uint64_t HeldLength() const
    {
        const uint64_t size = m_cache.Device().Size();
        return size <= m_base ? 0 : std::min(m_length, size - m_base);
    }

    // Where the region starts on its drive, and the drive's path: what a
    // report of damage names.
    uint64_t Base() const { return m_base; }
    uint64_t Length() const { return m_length; }
    const std::string& DevicePath() const { return m_cache.Device().Path(); }

    // The reader of [offset, offset + length) of this region, or an empty
    // region when that does not lie inside.
    CRawReader Sub(uint64_t offset, uint64_t length) const
    {
        if (offset > m_length || length > m_length - offset) return CRawReader(m_cache, m_base, 0);
        return CRawReader(m_cache, m_base + offset, length);
    }

private:
    CSectorCache& m_cache;
    uint64_t m_base;
    uint64_t m_length;
};
