#pragma once

// Tools of the format plug-ins' fuzz targets: a recording file in memory
// that a plug-in opens by path, a touch of every delivered frame's ends, and
// the exercise a reader goes through.

#include "AVFileContract.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace pluginfuzz {

// A file in memory, named through /proc so a plug-in opens it by path.
class MemoryFile
{
public:
    MemoryFile()
        : m_fd(memfd_create("fuzz-recording", MFD_CLOEXEC)), m_path("/proc/self/fd/" + std::to_string(m_fd))
    {
        if (m_fd < 0) throw std::runtime_error("memfd_create failed");
    }
    ~MemoryFile() { close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

inline volatile uint8_t g_touched;

// Reads the first and last delivered byte, so the sanitizer sees a range
// that does not hold them.
inline void Touch(const _tagFrameInfo& frame)
{
    if (frame.length > 0) g_touched = static_cast<uint8_t>(frame.data[0] + frame.data[frame.length - 1]);
}

// Opens the recording for a channel, reads it through (plainly, then asking
// for information frames only), seeks and steps both ways and reads from its
// start, middle and end, then steps through it both ways,
// touching every frame delivered. A run is bounded even if a fault made the
// reader go round in circles.
inline void ExerciseReader(const char* path, int channel)
{
    constexpr int kMaxReads = 200000;
    void* handle = nullptr;
    if (AVFILE_FEOpenFile(path, channel, nullptr, 0, 0, &handle) != 0) return;
    _tagRecFileInfo info{};
    AVFILE_FEGetFileInfo(handle, &info);
    auto step = [handle](PFN_AVFILE_FEReadFrame call, uint32_t request = 0) {
        _tagFrameInfo frame{};
        _tagFrameInfo extra{};
        extra.type = static_cast<int32_t>(request);
        if (call(handle, &frame, &extra) != 0) return false;
        Touch(frame);
        Touch(extra);
        return true;
    };
    int reads = 0;
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && step(AVFILE_FEReadFrame)) {
    }
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && step(AVFILE_FEReadFrame, REQ_READ_INFO_FRAME)) {
    }
    const int64_t begin = info.beginPts;
    const int64_t end = info.endPts;
    for (int64_t pts : {begin, begin / 2 + end / 2, end, int64_t{0}}) {
        AVFILE_FESeekIFrame(handle, pts);
        step(AVFILE_FEBackwardIFrame);
        step(AVFILE_FEForwardIFrame);
        step(AVFILE_FEReadFrame);
        step(AVFILE_FEReadFrame, REQ_READ_INFO_FRAME);
    }
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && step(AVFILE_FEBackwardIFrame)) {
    }
    while (reads++ < kMaxReads && step(AVFILE_FEForwardIFrame)) {
    }
    AVFILE_FECloseFile(handle);
}

} // namespace pluginfuzz
