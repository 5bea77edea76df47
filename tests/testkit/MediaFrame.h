#pragma once

#include "ByteWriter.h"

#include <cstdint>

namespace testkit {

// One encoded frame as a recorder would store it.
struct MediaFrame
{
    Bytes bytes;
    bool key = false; // video: an IDR access unit with its parameter sets; sound: always true
    int64_t pts = 0;  // microseconds from the first frame, rounded to the nearest
};

} // namespace testkit
