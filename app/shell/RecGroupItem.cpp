/*
 * Copies a plug-in group record into a main-program entry field by field. Each path is bounded
 * with strnlen, so a source path without a terminator is cut to MAX_PATH - 1 bytes and then
 * terminated.
 */
#include "RecGroupItem.h"

#include <cstring>

void CopyRecGroup(_tagRecGroupItem* item, const _tagRecGroup* group)
{
    if (item == nullptr || group == nullptr) return;
    for (int i = 0; i < kMaxGroupChannels; ++i) {
        const size_t length = strnlen(group->path[i], MAX_PATH - 1);
        std::memcpy(item->path[i], group->path[i], length);
        item->path[i][length] = '\0';
        item->channel[i] = group->channel[i];
    }
    item->count = group->count;
    item->start = group->start;
    item->durationMs = group->durationMs;
    item->alarm = group->alarm;
    item->ioName = group->ioName;
    item->previewPicture[0] = '\0';
}
