#pragma once

// The settings of the recorder disk reader and of its callers, in the
// [DISK] section of "libVostrel.ini": the user's copy in the config folder
// ($XDG_CONFIG_HOME/ZorvanePlayer/libVostrel.ini) when there is one, else
// the application folder's. Read afresh at each use; a missing file or key
// gives the default.
//
// ManageDevices: 1 lets the management functions (format, delete unit, raw
//   export) work on real block devices; otherwise (the default 0) they work
//   on disk images only.
// DefaultPassword: the password tried when a check of the disk's password
//   is asked for without one; "0" when it is missing or empty.
//
// Header-only, so that the plug-ins over the reader read the same file
// under the same names and defaults.

#include "ModulePath.h"
#include "PrivateProfile.h"
#include "UserFolders.h"

#include <string>

inline constexpr const char* kDiskSettingsFile = "libVostrel.ini";
inline constexpr const char* kDiskSettingsSection = "DISK";
inline constexpr const char* kManageDevicesKey = "ManageDevices";
inline constexpr const char* kDefaultPasswordKey = "DefaultPassword";
inline constexpr const char* kBuiltInDefaultPassword = "0";

inline std::string DiskSettingsPath()
{
    return CUserFolders::ReadablePath(GetAppPath(), kDiskSettingsFile);
}

inline bool DiskDevicesManageable()
{
    return GetPrivateProfileIntA(kDiskSettingsSection, kManageDevicesKey, 0, DiskSettingsPath().c_str()) == 1;
}

inline std::string DiskDefaultPassword()
{
    char value[128] = {};
    GetPrivateProfileStringA(kDiskSettingsSection, kDefaultPasswordKey, "", value, sizeof value,
                             DiskSettingsPath().c_str());
    return value[0] != 0 ? value : kBuiltInDefaultPassword;
}
