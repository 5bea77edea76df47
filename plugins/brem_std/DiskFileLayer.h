#pragma once

// The plug-in's own copy of the recorder disk's file-style layer
// (BREM_QOR_*, declared in VostrelLayers.h and published by the plug-in
// under their C++ names), built on the disk reader's DR_* exports. Unlike
// the disk reader's layer, which finds the first media partition itself,
// the opening, the day list and the search work on the partition the
// folder check chose, and are not published.
//
// Ownership: a file handle lives from OpenDiskFile to BREM_QOR_CloseFile;
// frame buffers come from the disk reader and are freed with
// BREM_QOR_FreeFrame (every frame the layer passes over is freed at once);
// lists as in Vostrel.h. Threads: a file handle is used by one thread at a
// time; the layer keeps no other state. No function throws.

#include "VostrelLayers.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The media partition a search or an opening works on.
struct DiskPartition
{
    int32_t driveNumber = -1; // -1: none chosen
    uint64_t start = 0;       // bytes from the drive's start
    uint64_t length = 0;

    bool Chosen() const { return driveNumber >= 0; }
    // "\\.\PhysicalDrive<number>"
    std::string DeviceText() const;
};

// Opens the record's recording (mode 0: its channel) into *file: 0 opened;
// 1 the password was refused, the first time since BREM_QOR_Init (with
// checkPassword 1: the text given, or the default password setting without
// one; a later refusal opens with the protected channels locked); -1 failed (no partition chosen, a
// disk that cannot be opened, a record that cannot be streamed).
int OpenDiskFile(const DiskPartition& partition, const RecordItem_t& record, const char* password,
                 int checkPassword, void** file);

// What a recording's pictures span: the times of its first and its last
// video frame (microseconds since 1970, in the layer's whole milliseconds).
struct PictureSpan
{
    int64_t firstPts = 0;
    int64_t lastPts = 0;
};

// The pictures of an opened recording, which its record's whole seconds do
// not tell: it is read from its start and from its last key frame on; the
// file is left at its start. None when it gives no video frame (a locked
// channel).
std::optional<PictureSpan> RecordingPictures(void* file);

// The begin pts and the length a recording opens with: what its pictures
// span, else (none can be read) its record's whole seconds.
struct RecordingTimes
{
    int64_t beginPts = 0;
    int32_t durationMs = 0;
};
RecordingTimes TimesOf(const RecordItem_t& record, const std::optional<PictureSpan>& pictures);

// The times each record of the partition opens with, without a password,
// read through one handle of the partition; none for a record that does
// not open.
std::vector<std::optional<RecordingTimes>> OpenedTimes(const DiskPartition& partition,
                                                       std::span<const RecordItem_t> records);

// The partition's recording days (DR_GetDateInfo) and recordings
// (DR_Search) appended to `out`: the number appended, -1 when no partition
// is chosen or its search cannot be opened.
int SearchDiskDays(const DiskPartition& partition, CCommList<unsigned int>* out);
int SearchDiskRecords(const DiskPartition& partition, const SearchParam_t& param, CCommList<RecordItem_t>* out);
