#pragma once

// The virtual folder tree under which the plug-in shows a recorder disk:
// the root "Z://", a folder per recording day "Z://yyyy-mm-dd/", and a file
// name per recording of one channel that encodes the disk's record of it
// (channel, start and end times of day, unit word, start and end seconds,
// kind and size word), so that a later open needs nothing but the name.
// Times are the disk's clock read as UTC.

#include "Vostrel.h"

#include <optional>
#include <string>

inline constexpr const char* kDiskRoot = "Z://";

// "Z://yyyy-mm-dd/" of the day that holds the second.
std::string DiskDayFolder(uint32_t second);

// The first second of the day of a day folder ("Z://yyyy-mm-dd/" and
// anything after it); none for another text or a day the disk's clock
// cannot hold.
std::optional<uint32_t> DiskDayStart(const char* folder);

// "cc-hhmmss-hhmmss-uuuuuuuu-start-end-kind-size.h26x" of a record (the
// channel, bits 9-15 of the unit word, has three digits from 100 on).
std::string DiskRecordingName(const RecordItem_t& record);

// The record a name (or a path ending in one) stands for: unit word, start,
// end, kind and size word from their fields, the channel from the first;
// the event mask zero. None when one of the twelve fields is missing, has
// another width, holds anything but digits (a sign, a space) or is out of
// range, or the end lies before the start.
std::optional<RecordItem_t> ParseDiskRecordingName(const char* path);
