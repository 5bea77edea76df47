// An AVI-like recording from any bytes, read from memory (a memfd named
// through /proc): the reader opens it, reads it through, seeks and steps;
// nothing may crash or hang.

#include "FileAvi.h"
#include "OutFile.h"
#include "PluginFuzz.h"

#include <cstdint>
#include <span>

using pluginfuzz::Touch;

namespace {

// Bounds a run even if a fault made the reader go round in circles.
constexpr int kMaxReads = 200000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    {
        testkit::OutFile out(file.Fd());
        if (size > 0) out.Write(0, std::span(data, size));
    }
    const char* path = file.Path().c_str();
    CFileAvi reader;
    if (reader.OpenFile(path, 0, nullptr, 0, 0) == 0) {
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
    return 0;
}
