// The management exports of the recorder disk reader: each resolves the
// item's drive, opens its partition behind the guards and runs one function.

#include "DiskSettings.h"
#include "DriveCatalog.h"
#include "PartitionManagement.h"
#include "PrintDisk.h"
#include "VostrelManage.h"

#include <optional>
#include <string>

namespace {

std::optional<std::string> DrivePath(const MediaPartItem_t& part)
{
    return CDriveCatalog().PathOf(part.driveNumber);
}

ManagePolicy Policy()
{
    ManagePolicy policy;
    // Whether real block devices may be managed comes from the disk settings. The system files are
    // left at their defaults.
    policy.allowDevices = DiskDevicesManageable();
    return policy;
}

// Runs `work` on the item's partition opened with `access`; 1 when it did
// its work, 0 otherwise.
template <typename Work> int Manage(const MediaPartItem_t* item, CManagedPart::Access access, Work work)
{
    if (item == nullptr) return 0;
    try {
        // A null item, an unknown drive, a refused open, failed work or any exception all give 0.
        const std::optional<std::string> path = DrivePath(*item);
        CManagedPart part;
        if (!path || !part.Open(*path, item->partitionStart, item->partitionLength, access, Policy()))
            return 0;
        return work(part) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

VOSTREL_API int __cdecl DR_FormatMediaPart(const MediaPartItem_t* part, int formatType)
{
    return Manage(part, CManagedPart::Access::Write,
                  [&](CManagedPart& open) { return FormatMediaPart(open, formatType); });
}

VOSTREL_API int __cdecl DR_DeleteUnit(const MediaPartItem_t* part, int unit)
{
    return Manage(part, CManagedPart::Access::Write,
                  [&](CManagedPart& open) { return DeleteUnit(open, unit); });
}

VOSTREL_API int __cdecl DR_ExportRawUnit(const MediaPartItem_t* part, int unit, RawUnitSinkFn sink,
                                         void* user)
{
    // A null sink returns 0 before the partition is opened.
    if (sink == nullptr) return 0;
    return Manage(part, CManagedPart::Access::Read, [&](CManagedPart& open) {
        // Adapts each chunk to the callback's mutable pointer and int length, passing `user`
        // through.
        return ExportRawUnit(open, unit, [&](const uint8_t* bytes, uint32_t length) {
            sink(const_cast<uint8_t*>(bytes), static_cast<int>(length), user);
        });
    });
}

VOSTREL_API int __cdecl DR_GetDiskDetail(const MediaPartItem_t* part, DiskDetailPrintFn print, void* user)
{
    // Only null arguments give -1. An unknown drive or an exception during the dump still returns
    // 0.
    if (part == nullptr || print == nullptr) return -1;
    try {
        if (const std::optional<std::string> path = DrivePath(*part)) {
            PartOpenParam param;
            param.devicePath = *path;
            param.partitionStart = part->partitionStart;
            param.partitionLength = part->partitionLength;
            CPrintDisk dump(param, print, user);
            // The same partition is dumped twice, with 0 and then with 3.
            dump.Dump(0);
            dump.Dump(3);
        }
    } catch (...) {
    }
    return 0;
}
