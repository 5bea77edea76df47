#pragma once

// One drive opened for reading: a whole disk (block device) or a disk-image
// file. The open never blocks and accepts only those two kinds of file, so
// nothing else named like a drive (a FIFO, a socket, a character device) is
// ever read. Reads are plain pread calls at 64-bit offsets; a read that
// cannot deliver every byte fails.

#include "RegularFile.h"

#include <cstdint>
#include <string>

class CDiskDevice
{
public:
    CDiskDevice() = default;

    // Opens `path` read-only. False (and closed) when it cannot be opened or
    // is neither a regular file nor a block device.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    bool IsBlockDevice() const { return m_blockDevice; }
    // Bytes of the drive.
    uint64_t Size() const { return m_size; }
    // Bytes per logical sector: the device's own, 512 for an image.
    uint32_t SectorSize() const { return m_sectorSize; }

    // Exactly `length` bytes at `offset` into `destination`.
    bool Read(uint64_t offset, void* destination, size_t length);
    // The bytes [offset, offset + length) read as whole 512-byte sectors
    // (the span widened at both ends), as unbuffered disk devices require.
    bool ReadSectorsAligned(uint32_t length, uint64_t offset, void* destination);

    // What this object has read from the drive so far, for measurements.
    uint64_t DeviceReads() const { return m_deviceReads; }
    uint64_t DeviceBytes() const { return m_deviceBytes; }

private:
    CFileDescriptor m_file;
    bool m_blockDevice = false;
    uint64_t m_size = 0;
    uint32_t m_sectorSize = 512;
    uint64_t m_deviceReads = 0; // pread calls
    uint64_t m_deviceBytes = 0; // bytes delivered by them
};
