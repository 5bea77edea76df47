// A Wuv recording from any bytes: the input is the compact form the fixture
// writer makes (the file without its padding's hole), expanded into a file in
// memory that every run rewrites. The plug-in opens it for two channels
// (repairing it, and writing the repair back, when it was not closed), reads
// it through asking for both streams, seeks and steps both ways; the reader
// library also rebuilds it from its packets. Nothing may crash or hang.

#include "PluginFuzz.h"
#include "WuvFile.h"
#include "ze_rec_read.h"

#include <cstdint>
#include <span>

namespace {

// Bounds a run even if a fault made the reader go round in circles.
constexpr int kMaxReads = 100000;

void Exercise(const char* path, int channel)
{
    void* handle = nullptr;
    if (AVFILE_FEOpenFile(path, channel, nullptr, 0, 0, &handle) != 0) return;
    _tagRecFileInfo info{};
    AVFILE_FEGetFileInfo(handle, &info);
    _tagFrameInfo frame{};
    _tagFrameInfo extra{};
    int reads = 0;
    for (const uint32_t request : {REQ_READ_MAIN_CHANNEL, REQ_READ_INFO_FRAME}) {
        AVFILE_FESeekBegin(handle);
        extra.type = static_cast<int32_t>(request);
        while (reads++ < kMaxReads && AVFILE_FEReadFrame(handle, &frame, &extra) == 0) {
            pluginfuzz::Touch(frame);
            extra.type = static_cast<int32_t>(request);
        }
    }
    const int64_t begin = info.beginPts;
    const int64_t end = info.endPts;
    for (int64_t pts : {begin, begin / 2 + end / 2, end, int64_t{0}}) {
        AVFILE_FESeekIFrame(handle, pts);
        if (AVFILE_FEBackwardIFrame(handle, &frame, &extra) == 0) pluginfuzz::Touch(frame);
        if (AVFILE_FEForwardIFrame(handle, &frame, &extra) == 0) pluginfuzz::Touch(frame);
    }
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && AVFILE_FEBackwardIFrame(handle, &frame, &extra) == 0)
        pluginfuzz::Touch(frame);
    while (reads++ < kMaxReads && AVFILE_FEForwardIFrame(handle, &frame, &extra) == 0)
        pluginfuzz::Touch(frame);
    AVFILE_FECloseFile(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    wuvfixture::ExpandCompactWuvFile(std::span(data, size), file.Fd());
    ze_wuv_handle* rebuilt = nullptr;
    if (ze_wuv_open(&rebuilt, file.Path().c_str(), nullptr, ZE_WUV_REBUILD) == 0) ze_wuv_close(rebuilt);
    Exercise(file.Path().c_str(), 0);
    Exercise(file.Path().c_str(), 1);
    return 0;
}
