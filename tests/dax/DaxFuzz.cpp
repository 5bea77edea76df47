// A .264 recording from any bytes: the input is the compact form the fixture
// writer makes (the file without its index area's hole), expanded into one
// file in memory that every run rewrites. The reader opens it for two
// channels and reads it through, seeks and steps, and the search's reader
// (which parses the index only where it must) opens it, reads it through and
// seeks; nothing may crash or hang.

#include "DaxFile.h"
#include "FileMdv.h"
#include "PluginFuzz.h"

#include <cstdint>
#include <span>

namespace {

void ExerciseListing(const char* path)
{
    constexpr int kMaxReads = 200000;
    CFileMdv listing(CFileMdv::Use::Listing);
    if (listing.OpenFile(path, 0, nullptr, 0, 0) != 0) return;
    _tagRecFileInfo info{};
    listing.CopyFileInfo(&info);
    _tagFrameInfo frame{};
    _tagFrameInfo extra{};
    listing.SeekBegin();
    for (int reads = 0; reads < kMaxReads && listing.ReadFrame(&frame, &extra) == 0; ++reads) {
        pluginfuzz::Touch(frame);
        pluginfuzz::Touch(extra);
    }
    for (int64_t pts : {int64_t{info.beginPts}, int64_t{info.beginPts} / 2 + int64_t{info.endPts} / 2}) {
        listing.SeekIFrame(pts, 0);
        if (listing.ReadFrame(&frame, &extra) == 0) pluginfuzz::Touch(frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    daxfixture::ExpandCompactDaxFile(std::span(data, size), file.Fd());
    pluginfuzz::ExerciseReader(file.Path().c_str(), 0);
    pluginfuzz::ExerciseReader(file.Path().c_str(), 1);
    ExerciseListing(file.Path().c_str());
    return 0;
}
