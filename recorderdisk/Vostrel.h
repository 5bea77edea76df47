#pragma once

// The recorder disk reader, libVostrel.so: finds the media partitions that
// vehicle recorders write on raw disks (no file system) and searches them
// for recording days, recordings per channel, events, storage units and bad
// units. This header declares discovery and search; reading frames is in
// VostrelRead.h, the management functions for service tools in
// VostrelManage.h, the array and file-style layers in VostrelLayers.h, the
// settings in DiskSettings.h.
//
// Drives: the whole disks under /sys/block that the user may read (at most
// 10), then the disk-image files named by the environment variable
// ZORVANE_DISK_IMAGES (a ':'-separated list of image files and folders,
// whose regular files are taken in name order; at most 10). A whole disk's
// drive number is its device number, major x 1048576 + minor, the same in
// every process; an image's is the place at which this process first listed
// it (0, 1, 2, ...; major 0 names no disk). The device text
// "\\.\PhysicalDrive<number>" opens that drive; any other text is opened as
// the path of a block device or an image file. Drives are only ever opened
// for reading, except by the management functions (VostrelManage.h).
//
// Results: search functions answer -1 for a null handle, a null list, a
// partition without a valid header or an error, otherwise 0 or a count.
// Lists are CCommList objects the caller owns; the nodes the library
// appends are freed by the matching DR_Free* function (or the list's
// destructor). Times are seconds since 1970, UTC, as the recorder's clock
// read them.
//
// Threads: the library starts none. A search handle is used by one thread
// at a time; separate handles share nothing. No function throws.
//
// Calling order: DR_Search_Init; optionally DR_GetEncrypt and
// DR_SearchCheckEncrypt; any number of DR_GetDateInfo, DR_Search,
// DR_SearchUnit, DR_GetUnitList and DR_GetBadUnitList, each result freed
// with its DR_Free* function; DR_Search_Quit.

#include "CommList.h"
#include "VostrelExport.h"
#include "WinTypes.h"

#include <cstdint>

#pragma pack(push, 4)

// One media partition found on a drive.
struct MediaPartItem_t
{
    int32_t driveNumber;      // the N of "\\.\PhysicalDrive<N>"
    uint64_t partitionStart;  // bytes from the drive's start
    uint64_t partitionLength; // bytes
};
static_assert(sizeof(MediaPartItem_t) == 20);

// DR_GetMediaPartInfo writes at most this many entries.
inline constexpr int DR_MAX_MEDIA_PARTS = 20;

// One recording piece of one channel.
struct RecordItem_t
{
    int64_t eventMask;   // event kinds of the piece; 0 for a normal piece
    uint32_t recordWord; // unit << 16 | channel << 9 | segment number (0..511)
    uint32_t channel;    // 0..31
    uint32_t startTime;  // first second
    uint32_t endTime;    // last second
    uint32_t
        sizeOrPos; // kind 0: estimated bytes; kind 1: 0x3C00000; kind 2: the segment's first frame position
    uint32_t kind; // 0 segment of a closed unit, 1 whole unit being written, 2 segment of a checkpointed unit
};
static_assert(sizeof(RecordItem_t) == 32);

// The filter of DR_Search.
struct SearchParam_t
{
    int64_t eventMask;  // 0: every recording; otherwise alarm pieces whose event kinds share a bit with it
    uint32_t beginTime; // seconds
    uint32_t endTime;   // seconds
    int32_t channel;    // -1 all channels, else 0..31
};
static_assert(sizeof(SearchParam_t) == 20);

// One event of a unit.
struct EventItem_t
{
    int64_t type;       // event kinds (bit mask)
    uint32_t eventWord; // number of the event in its unit's list | unit << 16
    uint32_t time;      // seconds
};
static_assert(sizeof(EventItem_t) == 16);

// A span of recording around events, with the kinds of its events.
struct EventPeriodItem_t
{
    int64_t eventMask;
    uint32_t beginTime;
    uint32_t endTime;
};
static_assert(sizeof(EventPeriodItem_t) == 16);

// One storage unit.
struct UnitItem_t
{
    uint32_t unit;    // unit number
    uint32_t recTime; // the time the recorder started the unit; 0 when its head was not read
};
static_assert(sizeof(UnitItem_t) == 8);

#pragma pack(pop)

// An open search of one media partition.
class CSearchDisk;

// Finds the media partitions (first 32-bit word 0xAA55AA55) among the
// partitions of the drives; `out` must hold DR_MAX_MEDIA_PARTS entries. The
// number written, 0 when none is found or `out` is null.
VOSTREL_API int __cdecl DR_GetMediaPartInfo(MediaPartItem_t* out);
// The media partitions of the one drive that holds `path` (as
// DR_GetDriveNumber names it, except that any regular file counts as a disk
// image, whether ZORVANE_DISK_IMAGES lists it or not: an image the user
// names is read as the disk it holds); `out` as for DR_GetMediaPartInfo. The
// number written; 0 for none, a null argument, or a path that names no
// drive.
VOSTREL_API int __cdecl DR_GetDriveMediaPartInfo(const char* path, MediaPartItem_t* out);
// The drive number (as in MediaPartItem_t) of the drive that holds `path`:
// a disk-image file of the image setting, a block device (a whole disk or
// one of its partitions), or a folder on a file system of a whole disk's
// partition. -1 for anything else, a null path or a path that cannot be
// examined. The place of the device-number request of a volume.
VOSTREL_API int __cdecl DR_GetDriveNumber(const char* path);

// Opens a search of the partition at [start, start + length) of the drive
// (each value as a low and a high 32-bit half). Null only when the handle
// cannot be made; a partition without a valid header still gives a handle,
// on which the other calls answer -1 (or 0 where noted).
VOSTREL_API CSearchDisk* __cdecl DR_Search_Init(const char* devicePath, uint32_t startLo, uint32_t startHi,
                                                uint32_t lengthLo, uint32_t lengthHi);
// Closes the partition and deletes the handle; 0 (-1 for null).
VOSTREL_API int __cdecl DR_Search_Quit(CSearchDisk* handle);

// The header's encryption mode into *encrypt (0 none; 2 enciphered
// payloads; other values: the channels of the header's map need the
// disk's password); 0, or -1 without a header.
VOSTREL_API int __cdecl DR_GetEncrypt(CSearchDisk* handle, int* encrypt);
// 0 when the disk needs no password or the text is its password: every
// channel is shown again. -1 otherwise: the protected channels are hidden
// from every later search of this handle.
VOSTREL_API int __cdecl DR_SearchCheckEncrypt(CSearchDisk* handle, const char* password);

// Appends the recording pieces of [beginTime, endTime] of the channel (or
// all) to `out`: with eventMask 0 every recording, cut into normal pieces
// and alarm pieces (the spans around events); otherwise only the alarm
// pieces whose kinds share a bit with the mask. The number appended.
VOSTREL_API int __cdecl DR_Search(CSearchDisk* handle, const SearchParam_t* param,
                                  CCommList<RecordItem_t>* out);
// Appends every recording of one unit (whole, eventMask 0) to `out` and,
// when `events` is not null, its events; the number of recordings appended,
// -1 also for a unit outside the partition.
VOSTREL_API int __cdecl DR_SearchUnit(CSearchDisk* handle, int unit, CCommList<RecordItem_t>* out,
                                      CCommList<EventItem_t>* events);
// Free the nodes of a list and empty it; 0 (-1 for a null list).
VOSTREL_API int __cdecl DR_FreeSearch(CCommList<RecordItem_t>* list);
VOSTREL_API int __cdecl DR_FreeSearchUnit(CCommList<RecordItem_t>* list, CCommList<EventItem_t>* events);

// Appends each recording day (its midnight + 1, once each, in the order
// found) to `out`; the list's count afterwards, 0 when nothing is recorded.
VOSTREL_API int __cdecl DR_GetDateInfo(CSearchDisk* handle, CCommList<unsigned int>* out);
VOSTREL_API int __cdecl DR_FreeDateInfo(CCommList<unsigned int>* list);

// Appends the units holding recordings, oldest first; the number appended.
VOSTREL_API int __cdecl DR_GetUnitList(CSearchDisk* handle, CCommList<UnitItem_t>* out);
// Appends the units marked bad or deleted, or whose head is not valid, in
// unit order; the number appended.
VOSTREL_API int __cdecl DR_GetBadUnitList(CSearchDisk* handle, CCommList<UnitItem_t>* out);
VOSTREL_API int __cdecl DR_FreeUnitList(CCommList<UnitItem_t>* list);
VOSTREL_API int __cdecl DR_FreeBadUnitList(CCommList<UnitItem_t>* list);
