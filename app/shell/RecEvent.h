#pragma once

// One event a search found (an alarm of the recorder at a moment): 32
// bytes, the moment first, the event kind at byte 20. The main window keeps
// the events of a search in time order: the first one with a date chooses
// the day chooser's day, and the multi-series page marks those of the shown
// day. The formats' event search hands over the kind alone, so the moment
// stays zero (no date, no time) until a format tells it.

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
struct _tagRecEvent
{
    SYSTEMTIME time; // its year, month, day, hour, minute and second are used
    int32_t reserved1;
    int32_t type; // the event kind (1001..1008 the alarm inputs, 1017..1020 others)
    uint8_t reserved2[8];
};
#pragma pack(pop)
static_assert(sizeof(_tagRecEvent) == 32 && offsetof(_tagRecEvent, type) == 20);
