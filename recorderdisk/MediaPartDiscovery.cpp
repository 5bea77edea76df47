/*
 * Finds recorder media partitions on disks, then on images. For each drive that opens, it reads
 * the layout, keeps the candidate entries and probes each entry's first sector for the magic. A
 * match is recorded with its drive number, its start and the length `HeldLength` chooses. At most
 * DR_MAX_MEDIA_PARTS candidates are probed across all drives. `FirstMediaPart` runs the search and
 * turns the first match into open parameters.
 */
#include "MediaPartDiscovery.h"

#include "DebugTrace.h"
#include "LittleEndian.h"
#include "MediaPartHead.h"
#include "ReadProblemReport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

std::vector<DriveEntry> EnumDiskDrives(const CDriveCatalog& catalog)
{
    // Disks come before images, so `FirstMediaPart` returns a disk's partition when one exists.
    std::vector<DriveEntry> drives = catalog.Disks();
    const std::vector<DriveEntry> images = catalog.Images();
    drives.insert(drives.end(), images.begin(), images.end());
    return drives;
}

std::vector<LayoutEntry> ScanDriveLayout(CDiskDevice& device)
{
    std::vector<LayoutEntry> candidates;
    for (const LayoutEntry& entry : ReadDriveLayout(device)) {
        if (IsMediaCandidate(entry)) candidates.push_back(entry);
    }
    return candidates;
}

bool ProbeMediaPart(CDiskDevice& device, uint64_t start)
{
    uint8_t sector[512];
    // Reads one 512-byte sector at the entry's start and compares its first little-endian 32-bit
    // word with the media partition magic.
    return device.ReadSectorsAligned(sizeof sector, start, sector) && Le32(sector) == kMediaPartMagic;
}

namespace {

// The bytes a media partition holds: its table entry's length, unless its
// header's units and tables reach further and the drive holds them. Then
// one value of the table is damaged, while the header and the drive agree:
// they stand, and the entry is reported as damaged (once per process).
uint64_t HeldLength(CDiskDevice& device, const std::string& path, const LayoutEntry& entry)
{
    uint8_t bytes[kMediaHeadSize];
    // When the head cannot be read, the table length stands.
    if (!device.Read(entry.start, bytes, sizeof bytes)) return entry.length;
    const MediaPartHead head = ParseMediaPartHead(bytes);
    const uint64_t extent = MediaPartExtent(head);
    // The header's extent wins only when it is accepted, is larger than the entry and fits in the
    // drive past the start. `min` makes the room 0 for a start beyond the drive: a size of 1000
    // and start 1200 give 0, not a wrapped value.
    if (CheckMediaPartHead(head, 0, extent) != HeadCheck::Accepted || extent <= entry.length ||
        extent > device.Size() - std::min(entry.start, device.Size()))
        return entry.length;
    static std::mutex lock;
    static std::set<std::pair<std::string, uint64_t>> reported; // guarded by lock
    std::lock_guard guard(lock);
    // The report is keyed by path and the entry's record position, so repeated searches report one
    // damaged entry once.
    if (reported.emplace(path, entry.recordAt).second)
        ReportDamagedData(path.c_str(), static_cast<int64_t>(entry.recordAt), entry.recordBytes);
    return extent;
}

} // namespace

int FindMediaParts(const CDriveCatalog& catalog, MediaPartItem_t* out)
{
    return out != nullptr ? FindMediaPartsOn(EnumDiskDrives(catalog), out) : 0;
}

int FindMediaPartsOn(const std::vector<DriveEntry>& drives, MediaPartItem_t* out)
{
    if (out == nullptr) return 0;
    int found = 0;
    size_t candidates = 0;
    size_t disks = 0;
    size_t disksRead = 0;
    // The cap counts probed candidates, not matches, so `out` must hold DR_MAX_MEDIA_PARTS items.
    for (size_t i = 0; i < drives.size() && candidates < DR_MAX_MEDIA_PARTS; ++i) {
        const DriveEntry& drive = drives[i];
        const bool disk = !IsImageNumber(drive.number);
        disks += disk ? 1 : 0;
        CDiskDevice device;
        // A drive that cannot be opened is logged with errno and skipped. Only disks that opened
        // count toward `disksRead`.
        if (!device.Open(drive.path)) {
            DebugTrace("Vostrel: drive %d cannot be opened for reading (%s)", drive.number,
                       std::strerror(errno));
            continue;
        }
        if (disk) ++disksRead;
        for (const LayoutEntry& entry : ScanDriveLayout(device)) {
            if (candidates == DR_MAX_MEDIA_PARTS) break;
            ++candidates;
            if (ProbeMediaPart(device, entry.start))
                out[found++] = {drive.number, entry.start, HeldLength(device, drive.path, entry)};
        }
    }
    // The hint is given only when disks exist and none opened. Images never count here.
    if (disks > 0 && disksRead == 0) {
        DebugTrace(
            "Vostrel: none of the %zu disks can be read; recorder disks are found only with read access "
            "to their devices (for example as a member of the group \"disk\")",
            disks);
    }
    return found;
}

std::optional<PartOpenParam> FirstMediaPart(const CDriveCatalog& catalog)
{
    // The array is zeroed and sized to the cap that `FindMediaPartsOn` keeps.
    MediaPartItem_t items[DR_MAX_MEDIA_PARTS] = {};
    if (FindMediaParts(catalog, items) < 1) return std::nullopt;
    const std::optional<std::string> path = catalog.PathOf(items[0].driveNumber);
    if (!path) return std::nullopt;
    PartOpenParam param;
    param.devicePath = *path;
    param.partitionStart = items[0].partitionStart;
    param.partitionLength = items[0].partitionLength;
    return param;
}
