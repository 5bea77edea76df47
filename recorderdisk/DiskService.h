#pragma once

// Opens a disk the user may not open directly the way desktop programs do:
// read-only through the disk service on the system bus (the block object's
// OpenForBackup), which asks for an administrator's consent where the
// system's policy wants one and hands back a descriptor. The bus is the one
// DBUS_SYSTEM_BUS_ADDRESS names, else the system's.

#include "RegularFile.h"

#include <string>

// The service's object path of a block device: its kernel name (the
// device's path after "/dev/", links resolved) with every character but
// letters and digits written as '_' and two hexadecimal digits. Empty when
// the path does not name a device in /dev.
std::string DiskServiceObjectPath(const std::string& devicePath);

// The descriptor the service hands out for the device, read-only; closed
// when there is no service, it refuses, the consent is not given within two
// minutes, or the system knows the disk as fixed inside the machine (not
// removable, not on USB, no loop device), which is never asked about.
CFileDescriptor OpenThroughDiskService(const std::string& devicePath);
