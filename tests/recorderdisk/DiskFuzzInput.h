#pragma once

// The input of the disk reader's fuzz targets: the compact form the fixture
// writer makes (what it wrote, by offset), expanded into an in-memory file
// of at most 64 MiB. The partition table is read as discovery reads a
// drive; each candidate partition that carries the magic, and the whole file
// as one partition, is handed to the target's exercise.

#include "DiskImage.h"
#include "MediaPartDiscovery.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/mman.h>

template <typename Exercise> void ExerciseDiskInput(const uint8_t* data, size_t size, Exercise exercise)
{
    constexpr uint64_t kMaxDisk = 64 << 20;
    static const int fd = memfd_create("zv-disk-fuzz", MFD_CLOEXEC);
    if (fd < 0) return;
    diskfixture::ExpandCompactDiskImage(std::span(data, size), fd, kMaxDisk);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    CDiskDevice device;
    if (!device.Open(path)) return;
    for (const LayoutEntry& entry : ScanDriveLayout(device)) {
        if (ProbeMediaPart(device, entry.start)) exercise(path, entry.start, entry.length);
    }
    exercise(path, 0, device.Size());
}
