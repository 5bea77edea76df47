#pragma once

// Discovery of media partitions: every drive of the catalog (whole disks,
// then images) is opened read-only, its partition table read, and each
// candidate entry (at most DR_MAX_MEDIA_PARTS in all) probed for the media
// partition's magic in its first sector. A drive that cannot be opened is
// passed over; when no whole disk can be read, the debugger channel says so
// (reading disks needs read access to their devices).

#include "DiskDevice.h"
#include "DriveCatalog.h"
#include "DriveLayout.h"
#include "MediaPartHead.h"
#include "Vostrel.h"

#include <optional>
#include <vector>

// The drives to examine, disks first.
std::vector<DriveEntry> EnumDiskDrives(const CDriveCatalog& catalog);

// The candidate entries of one open drive.
std::vector<LayoutEntry> ScanDriveLayout(CDiskDevice& device);

// True when the partition at `start` begins with the media partition's
// magic 0xAA55AA55 (partitions with the variant magic are not reported).
bool ProbeMediaPart(CDiskDevice& device, uint64_t start);

// Fills `out` (room for DR_MAX_MEDIA_PARTS) and returns the number written.
int FindMediaParts(const CDriveCatalog& catalog, MediaPartItem_t* out);
// The same over the drives given.
int FindMediaPartsOn(const std::vector<DriveEntry>& drives, MediaPartItem_t* out);

// The first media partition `FindMediaParts` finds, with its drive's path;
// none when there is none.
std::optional<PartOpenParam> FirstMediaPart(const CDriveCatalog& catalog);
