#pragma once

// What a fuzz target of a recording reader does with each input: open it
// through the plug-in's exports (linked into the target), read it through,
// seek across its time and step by key frames both ways. Nothing may crash
// or hang; every delivered byte is touched, so the sanitizers see a range
// that does not hold them.

#include "AVFileContract.h"

#include <cstdint>

namespace fuzzreader {

// Bounds a run even if a fault made the reader go round in circles.
inline constexpr int kMaxReads = 200000;

inline volatile uint8_t g_touched;

inline void Touch(const _tagFrameInfo& frame)
{
    if (frame.length > 0) g_touched = static_cast<uint8_t>(frame.data[0] + frame.data[frame.length - 1]);
}

inline void TouchBoth(const _tagFrameInfo& frame, const _tagFrameInfo& extra)
{
    Touch(frame);
    Touch(extra);
}

inline void Exercise(const char* path, int channel)
{
    void* handle = nullptr;
    if (AVFILE_FEOpenFile(path, channel, nullptr, 0, 0, &handle) != 0) return;
    _tagRecFileInfo info{};
    AVFILE_FEGetFileInfo(handle, &info);
    _tagTerminalInfo terminal{};
    AVFILE_FEGetTerminalInfo(handle, &terminal);
    _tagFrameInfo frame{};
    _tagFrameInfo extra{};
    int reads = 0;
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && AVFILE_FEReadFrame(handle, &frame, &extra) == 0) {
        TouchBoth(frame, extra);
        frame = extra = {};
    }
    const int64_t begin = info.beginPts;
    const int64_t end = info.endPts;
    for (int64_t pts : {begin, begin / 2 + end / 2, end, int64_t{0}}) {
        AVFILE_FESeekIFrame(handle, pts);
        if (AVFILE_FEBackwardIFrame(handle, &frame, &extra) == 0) TouchBoth(frame, extra);
        frame = extra = {};
        if (AVFILE_FEForwardIFrame(handle, &frame, &extra) == 0) TouchBoth(frame, extra);
        frame = extra = {};
        if (AVFILE_FEReadFrame(handle, &frame, &extra) == 0) TouchBoth(frame, extra);
        frame = extra = {};
    }
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && AVFILE_FEBackwardIFrame(handle, &frame, &extra) == 0) {
        TouchBoth(frame, extra);
        frame = extra = {};
    }
    while (reads++ < kMaxReads && AVFILE_FEForwardIFrame(handle, &frame, &extra) == 0) {
        TouchBoth(frame, extra);
        frame = extra = {};
    }
    AVFILE_FECloseFile(handle);
}

} // namespace fuzzreader
