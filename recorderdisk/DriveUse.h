#pragma once

// Whether the system uses a drive, so that the management functions never
// write under a mounted file system: a whole disk is in use when it or one
// of its partitions is mounted, is swap space, or is held by another block
// device (a RAID member, a volume group, an encrypted volume); a disk image
// when one of the loop devices it backs is, the same way. The facts come
// from the mount table, the swap list and sysfs.

#include <string>
#include <sys/stat.h>

struct SystemFiles
{
    std::string mountInfo = "/proc/self/mountinfo";
    std::string swaps = "/proc/swaps";
    std::string sysBlock = "/sys/block";        // one folder per disk, with its partitions inside
    std::string sysDevBlock = "/sys/dev/block"; // "major:minor" links to the same folders
};

// True when the drive whose open file has the status `drive` is in use;
// also when what that depends on cannot be read.
bool DriveInUse(const struct stat& drive, const SystemFiles& files = {});
