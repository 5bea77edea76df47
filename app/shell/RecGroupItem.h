#pragma once

// The main program's entry of one recording group: the group record of the
// plug-in contract followed by the path of the group's preview picture.
// Lists of groups are kept in this form by the main window, the video view
// and the video panel.

#include "AVFileContract.h"

#pragma pack(push, 4)
struct _tagRecGroupItem
{
    char path[kMaxGroupChannels][MAX_PATH]; // channel files, NUL-terminated
    int32_t channel[kMaxGroupChannels];     // channel of each path (0-based)
    int32_t count;                          // paths in use, 0..16
    SYSTEMTIME start;
    int32_t durationMs;
    int32_t alarm; // 0 a normal recording; bits name alarm kinds
    _tagIOName ioName;
    char previewPicture[MAX_PATH]; // the preview picture's path; empty until made
};
#pragma pack(pop)
static_assert(sizeof(_tagRecGroupItem) == 4856);

// The group copied into the item: each path as a NUL-terminated string in
// its slot (cut to the slot when the record's path lacks a terminator), the
// channels, count, start, duration, alarm mask and I/O names; the item's
// preview path is emptied. Nothing for a null pointer.
void CopyRecGroup(_tagRecGroupItem* item, const _tagRecGroup* group);
