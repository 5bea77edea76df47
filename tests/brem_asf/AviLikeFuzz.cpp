// An AVI-like recording from any bytes, read from memory (a memfd named
// through /proc): the reader opens it, reads it through, seeks and steps,
// and the search's information step reads it; nothing may crash or hang.

#include "AVFileContract.h"
#include "FileAvi.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Bounds a run even if a fault made the reader go round in circles.
constexpr int kMaxReads = 200000;

volatile uint8_t g_touched;

void Touch(const _tagFrameInfo& frame)
{
    if (frame.length > 0) g_touched = static_cast<uint8_t>(frame.data[0] + frame.data[frame.length - 1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("avi-like", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    CFileAvi::ReadSummary(path.c_str());
    CFileAvi reader;
    if (reader.OpenFile(path.c_str(), 0, nullptr, 0, 0) == 0) {
        _tagRecFileInfo info{};
        reader.CopyFileInfo(&info);
        _tagFrameInfo frame{};
        _tagFrameInfo extra{};
        int reads = 0;
        while (reads++ < kMaxReads && reader.ReadFrame(&frame, &extra) == 0) Touch(frame);
        for (int64_t pts : {info.beginPts, info.beginPts + 1000000, int64_t{0}, int64_t{-1}}) {
            reader.SeekIFrame(pts, 0);
            if (reader.ReadFrame(&frame, &extra) == 0) Touch(frame);
        }
        reader.SeekBegin();
        reader.BackwardIFrame(&frame, &extra);
        reader.ForwardIFrame(&frame, &extra);
        reader.CloseFile();
    }
    close(fd);
    return 0;
}
