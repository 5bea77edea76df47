#pragma once

// What the fuzz targets of the format plug-ins' readers do with a
// recording: open it for a channel, read it through, seek and step both
// ways from the start, the middle and the end, then step through it both
// ways. Every delivered byte range is touched, so the sanitizer sees one
// that does not hold its bytes. A run is bounded even if a fault made the
// reader go round in circles.

#include "AVFileContract.h"

#include <cstdint>

namespace fuzzsupport {

inline volatile uint8_t g_touched;

inline void Touch(const _tagFrameInfo& frame)
{
    if (frame.length > 0) g_touched = static_cast<uint8_t>(frame.data[0] + frame.data[frame.length - 1]);
}

inline void ExerciseReader(const char* path, int channel)
{
    constexpr int kMaxReads = 200000;
    void* handle = nullptr;
    if (AVFILE_FEOpenFile(path, channel, nullptr, 0, 0, &handle) != 0) return;
    _tagRecFileInfo info{};
    AVFILE_FEGetFileInfo(handle, &info);
    _tagFrameInfo frame{};
    _tagFrameInfo extra{};
    auto step = [&](PFN_AVFILE_FEReadFrame call) {
        frame = {};
        extra = {};
        if (call(handle, &frame, &extra) != 0) return false;
        Touch(frame);
        Touch(extra);
        return true;
    };
    int reads = 0;
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && step(AVFILE_FEReadFrame)) {
    }
    const int64_t begin = info.beginPts;
    const int64_t end = info.endPts;
    for (int64_t pts : {begin, begin / 2 + end / 2, end, int64_t{0}}) {
        AVFILE_FESeekIFrame(handle, pts);
        step(AVFILE_FEBackwardIFrame);
        step(AVFILE_FEForwardIFrame);
        step(AVFILE_FEReadFrame);
    }
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && step(AVFILE_FEBackwardIFrame)) {
    }
    while (reads++ < kMaxReads && step(AVFILE_FEForwardIFrame)) {
    }
    AVFILE_FECloseFile(handle);
}

} // namespace fuzzsupport
