#pragma once

// One drive opened for reading (or, for the management functions, for
// writing): a whole disk (block device) or a disk-image file. The open never
// blocks and accepts only those two kinds of file, so nothing else named
// like a drive (a FIFO, a socket, a character device) is ever read. Reads
// and writes are plain pread and pwrite calls at 64-bit offsets; one that
// cannot move every byte fails.

#include "RegularFile.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

class CDiskDevice
{
public:
    CDiskDevice() = default;

    // Opens `path` read-only, or with `writable` for reading and writing (a
    // block device then exclusively: the open fails while the kernel or
    // another program holds the disk exclusively). A read-only open that the
    // user may not make directly goes through the disk service
    // (DiskService.h). False (and closed) when it cannot be opened or is
    // neither a regular file nor a block device.
    bool Open(const std::string& path, bool writable = false);
    // Why the last Open failed without the disk service: the errno of the
    // direct open (EACCES: the disk needs permission); 0 after a success.
    int OpenError() const { return m_openError; }
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }
    // The path it was opened with; empty while closed.
    const std::string& Path() const { return m_path; }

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

    // Exactly `length` bytes of `source` at `offset`; only on a drive opened
    // writable.
    bool Write(uint64_t offset, const void* source, size_t length);
    // Replaces the bytes [offset, offset + length): the span widened to whole
    // 512-byte sectors is read, the bytes are copied over it and the span is
    // written back.
    bool WriteSectorsAligned(uint32_t length, uint64_t offset, const void* source);
    // Flushes what was written to the drive.
    bool Sync();
    // The open drive's file status (its device number, or the image's file).
    bool Status(struct stat& info) const;

    // What this object has read from the drive so far, for measurements.
    uint64_t DeviceReads() const { return m_deviceReads; }
    uint64_t DeviceBytes() const { return m_deviceBytes; }

private:
    CFileDescriptor m_file;
    std::string m_path;
    bool m_writable = false;
    bool m_blockDevice = false;
    uint64_t m_size = 0;
    uint32_t m_sectorSize = 512;
    int m_openError = 0;
    uint64_t m_deviceReads = 0; // pread calls
    uint64_t m_deviceBytes = 0; // bytes delivered by them
};
