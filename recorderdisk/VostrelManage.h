#pragma once

// The management functions of the recorder disk reader, for service tools:
// format a media partition, mark a unit deleted, copy a unit's raw bytes
// out, and dump the partition's layout as text. Each takes an item of
// DR_GetMediaPartInfo (or one built the same way for a partition of the
// drive's table that is not formatted yet), opens the drive itself and
// closes it before it returns. Nothing else in the system calls them.
//
// Guards: format, delete and export work on real block devices only when
// the setting ManageDevices is 1 (DiskSettings.h); disk
// images are always allowed. Format and delete write only inside the
// partition, which must be an entry of the drive's partition table; they
// refuse a drive the system uses (a mounted file system, swap, another
// device on it), a header whose values do not fit the partition (delete, and
// a quick format) and a partition too small for one storage unit (format).
// Export opens the drive read-only. Refusals are told on the debugger
// channel. The dump never shows the disk's password.
//
// Results: 1 done, 0 refused or failed (format, delete, export); the dump
// answers 0, -1 for a null item or callback. Callbacks run on the caller's
// thread during the call; the buffer handed to the sink is valid during its
// call only. Concurrent readers of the same partition are not told.

#include "Vostrel.h"

#include <cstdint>

// Receives one piece of dump text, printf-style; the result is ignored.
typedef int(__cdecl* DiskDetailPrintFn)(void* user, const char* format, ...);
// Receives consecutive pieces of a unit's bytes.
typedef void(__cdecl* RawUnitSinkFn)(void* buffer, int length, void* user);

// Formats the partition as a media partition: a new header (magic
// 0xAA55AA50 for formatType 19, 34 and 52, else 0xAA55AA55), zeroed tables
// and empty units; a partition that already carries that magic keeps its
// header, tables and password settings and has only its units cleared.
VOSTREL_API int __cdecl DR_FormatMediaPart(const MediaPartItem_t* part, int formatType);
// Marks the unit deleted (its counter byte one up, modulo 256: deleting it
// 256 times makes it usable again).
VOSTREL_API int __cdecl DR_DeleteUnit(const MediaPartItem_t* part, int unit);
// Hands the unit's bytes to the sink in pieces of 4 MiB, in order.
VOSTREL_API int __cdecl DR_ExportRawUnit(const MediaPartItem_t* part, int unit, RawUnitSinkFn sink,
                                         void* user);
// Prints the header, the bad-unit bitmap and counter table, then every unit's
// head, index and tail, through the callback.
VOSTREL_API int __cdecl DR_GetDiskDetail(const MediaPartItem_t* part, DiskDetailPrintFn print, void* user);
