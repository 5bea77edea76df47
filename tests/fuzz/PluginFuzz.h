#pragma once

// Tools of the format plug-ins' fuzz targets: a recording file in memory
// that a plug-in opens by path, and a touch of every delivered frame's ends.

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

// What a target of a one-stream reader does with each input: open it for
// `channel`, read it through, seek across its time and step by key frames
// both ways, touching both records of every delivery. Bounded, so a reader
// that went round in circles cannot hang the run.
inline void ExerciseReader(const char* path, int channel)
{
    constexpr int kMaxReads = 200000;
    void* handle = nullptr;
    if (AVFILE_FEOpenFile(path, channel, nullptr, 0, 0, &handle) != 0) return;
    _tagRecFileInfo info{};
    AVFILE_FEGetFileInfo(handle, &info);
    _tagTerminalInfo terminal{};
    AVFILE_FEGetTerminalInfo(handle, &terminal);
    _tagFrameInfo frame{};
    _tagFrameInfo extra{};
    const auto deliver = [&](int result) {
        if (result == 0) {
            Touch(frame);
            Touch(extra);
        }
        frame = extra = {};
        return result == 0;
    };
    int reads = 0;
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && deliver(AVFILE_FEReadFrame(handle, &frame, &extra))) {
    }
    const int64_t begin = info.beginPts;
    const int64_t end = info.endPts;
    for (int64_t pts : {begin, begin / 2 + end / 2, end, int64_t{0}}) {
        AVFILE_FESeekIFrame(handle, pts);
        deliver(AVFILE_FEBackwardIFrame(handle, &frame, &extra));
        deliver(AVFILE_FEForwardIFrame(handle, &frame, &extra));
        deliver(AVFILE_FEReadFrame(handle, &frame, &extra));
    }
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && deliver(AVFILE_FEBackwardIFrame(handle, &frame, &extra))) {
    }
    while (reads++ < kMaxReads && deliver(AVFILE_FEForwardIFrame(handle, &frame, &extra))) {
    }
    AVFILE_FECloseFile(handle);
}

} // namespace pluginfuzz
