#include "RecGroupItem.h"

#include <algorithm>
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
    // The count comes from a plug-in's reading of a recording: held to the slots.
    item->count = std::clamp(group->count, 0, kMaxGroupChannels);
    item->start = group->start;
    item->durationMs = group->durationMs;
    item->alarm = group->alarm;
    item->ioName = group->ioName;
    item->previewPicture[0] = '\0';
}
