#pragma once

// The settings of the recorder disk reader and of its callers, read from the
// environment (like the image list of the drive catalog):
//
// ZORVANE_DISK_MANAGE_DEVICES: "1" lets the management functions (format,
//   delete unit, raw export) work on real block devices; without it they
//   work on disk images only.
// ZORVANE_DISK_DEFAULT_PASSWORD: the password tried when a check of the
//   disk's password is asked for without one; "0" when it is not set or
//   empty.
//
// Header-only, so that the plug-ins over the reader use the same names and
// defaults.

#include <cstdlib>
#include <cstring>
#include <string>

inline constexpr const char* kManageDevicesVariable = "ZORVANE_DISK_MANAGE_DEVICES";
inline constexpr const char* kDefaultPasswordVariable = "ZORVANE_DISK_DEFAULT_PASSWORD";
inline constexpr const char* kBuiltInDefaultPassword = "0";

inline bool DiskDevicesManageable()
{
    const char* value = std::getenv(kManageDevicesVariable);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

inline std::string DiskDefaultPassword()
{
    const char* value = std::getenv(kDefaultPasswordVariable);
    return value != nullptr && *value != 0 ? value : kBuiltInDefaultPassword;
}
