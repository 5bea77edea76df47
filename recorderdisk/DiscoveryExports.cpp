// The discovery exports of the recorder disk reader.

#include "MediaPartDiscovery.h"
#include "Vostrel.h"

VOSTREL_API int __cdecl DR_GetMediaPartInfo(MediaPartItem_t* out)
{
    try {
        // Any exception thrown below becomes 0, so none crosses the exported C interface.
        return FindMediaParts(CDriveCatalog(), out);
    } catch (...) {
        return 0;
    }
}

VOSTREL_API int __cdecl DR_GetDriveMediaPartInfo(const char* path, MediaPartItem_t* out)
{
    if (path == nullptr || out == nullptr) return 0;
    try {
        const std::optional<DriveEntry> drive = CDriveCatalog().DriveOfPath(path);
        // A path on no known drive gives 0; otherwise only the drive found is searched.
        return drive ? FindMediaPartsOn({*drive}, out) : 0;
    } catch (...) {
        return 0;
    }
}

VOSTREL_API int __cdecl DR_GetDriveNumber(const char* path)
{
    if (path == nullptr) return -1;
    try {
        // -1 stands for a null path, a path on no known drive, or any exception.
        return CDriveCatalog().NumberOfPath(path).value_or(-1);
    } catch (...) {
        return -1;
    }
}
