#pragma once

// The drives the reader may look at, and the numbers that name them.
//
// Whole disks come from the block-device folder of sysfs (/sys/block),
// sorted by name, without RAM disks, compressed-memory devices, floppy and
// optical drives and devices of size 0, at most kMaxDisks; a disk's number
// is its device number, major x 1048576 + minor, the same in every process.
// Disk images (files a recorder's disk was copied into, or test images) are
// named by a setting: a ':'-separated list of image files and folders whose
// regular files are taken in name order (links inside a folder are not
// followed), at most kMaxImages; an image's number is the place at which the
// process first listed it, 0, 1, 2, ... (major 0 names no disk), kept for
// the life of the process.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kDiskImagesVariable = "ZORVANE_DISK_IMAGES";
inline constexpr size_t kMaxDisks = 10;
inline constexpr size_t kMaxImages = 10;

// Images have the numbers below 1048576 (major 0).
inline bool IsImageNumber(int32_t number)
{
    return number >= 0 && number < (1 << 20);
}

struct DriveEntry
{
    int32_t number = -1;
    std::string path; // what to open
};

class CDriveCatalog
{
public:
    struct Roots
    {
        std::string sysBlock = "/sys/block";        // one folder per whole disk
        std::string sysDevBlock = "/sys/dev/block"; // "major:minor" links to the same folders
        std::string dev = "/dev";
    };

    // The real machine's folders and the image setting of the environment.
    CDriveCatalog();
    CDriveCatalog(Roots roots, std::string imageSetting);

    std::vector<DriveEntry> Disks() const;
    // Numbers are given to images not listed before.
    std::vector<DriveEntry> Images() const;

    // What a device text names: "\\.\PhysicalDrive<number>" gives the disk or
    // image of that number (none when the number names no whole disk or no
    // image listed so far); any other text is a path of its own.
    std::optional<std::string> Resolve(const std::string& deviceText) const;
    // The path of the drive of that number, as its device text resolves.
    std::optional<std::string> PathOf(int32_t number) const;
    // The number of the drive that holds `path`: an image file of the
    // setting, a block device (a whole disk or one of its partitions), or a
    // folder on a file system of a whole disk; none for anything else.
    std::optional<int32_t> NumberOfPath(const std::string& path) const;
    // The drive that holds `path`, to be read alone: a regular file is a
    // disk image whether the setting lists it or not (one it does not list
    // is numbered as its images are, when first named: a file the user
    // opens is read as the disk it holds); a block device or a folder is
    // its whole disk, as NumberOfPath finds it. None for anything else.
    std::optional<DriveEntry> DriveOfPath(const std::string& path) const;

private:
    Roots m_roots;
    std::string m_imageSetting;
};
