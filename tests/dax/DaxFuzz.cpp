// A .264 recording from any bytes: the input is the compact form the fixture
// writer makes (the file without its index area's hole), expanded into one
// file in memory that every run rewrites. The reader opens it for two
// channels and reads it through, seeks and steps; nothing may crash or hang.

#include "DaxFile.h"
#include "PluginFuzz.h"

#include <cstdint>
#include <span>

namespace {

// Bounds a run even if a fault made the reader go round in circles.
constexpr int kMaxReads = 200000;

void Exercise(const char* path, int channel)
{
    void* handle = nullptr;
    if (AVFILE_FEOpenFile(path, channel, nullptr, 0, 0, &handle) != 0) return;
    _tagRecFileInfo info{};
    AVFILE_FEGetFileInfo(handle, &info);
    _tagFrameInfo frame{};
    _tagFrameInfo extra{};
    int reads = 0;
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && AVFILE_FEReadFrame(handle, &frame, &extra) == 0)
        pluginfuzz::Touch(frame);
    const int64_t begin = info.beginPts;
    const int64_t end = info.endPts;
    for (int64_t pts : {begin, begin / 2 + end / 2, end, int64_t{0}}) {
        AVFILE_FESeekIFrame(handle, pts);
        if (AVFILE_FEBackwardIFrame(handle, &frame, &extra) == 0) pluginfuzz::Touch(frame);
        AVFILE_FEForwardIFrame(handle, &frame, &extra);
    }
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && AVFILE_FEBackwardIFrame(handle, &frame, &extra) == 0)
        pluginfuzz::Touch(frame);
    AVFILE_FECloseFile(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    daxfixture::ExpandCompactDaxFile(std::span(data, size), file.Fd());
    Exercise(file.Path().c_str(), 0);
    Exercise(file.Path().c_str(), 1);
    return 0;
}
