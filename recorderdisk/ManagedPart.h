#pragma once

// One media partition of a drive opened for a management function (format,
// delete unit, raw export), behind the guards that keep those functions
// from harming a disk. Every access is bounded to the partition.
//
// The open is refused, with the reason on the debugger channel:
// - a real block device unless the policy allows devices (disk images are
//   always allowed);
// - a partition that does not lie inside the drive;
// and, for writing, also
// - a drive the system uses (a mounted file system, swap, a holder; see
//   DriveUse.h) or another program holds exclusively;
// - a partition that is not an entry of the drive's partition table.
// Raw export opens the drive read-only.

#include "DiskDevice.h"
#include "DriveUse.h"

#include <cstdint>
#include <string>

struct ManagePolicy
{
    bool allowDevices = false; // real block devices too
    SystemFiles system;
};

class CManagedPart
{
public:
    enum class Access
    {
        Read,
        Write,
    };

    // Opens the drive at `path` for the partition [start, start + length).
    bool Open(const std::string& path, uint64_t start, uint64_t length, Access access,
              const ManagePolicy& policy);
    uint64_t Length() const { return m_length; }

    // Partition offsets; false when the bytes do not lie inside it or the
    // drive fails. Both move whole 512-byte sectors.
    bool Read(uint64_t offset, uint32_t length, void* destination);
    bool Write(uint64_t offset, const void* source, uint32_t length);
    // Flushes the writes to the drive.
    bool Sync();

private:
    bool Inside(uint64_t offset, uint64_t length) const;

    CDiskDevice m_device;
    uint64_t m_start = 0;
    uint64_t m_length = 0;
};
