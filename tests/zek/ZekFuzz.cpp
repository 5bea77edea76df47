// A .hdt recording from any bytes: the input is the compact form the
// fixture writer makes (the header without its index's empty tail), held in
// memory with the frames at 200040. The reader opens it, reads it through,
// seeks and steps; nothing may crash or hang.

#include "OutFile.h"
#include "PluginFuzz.h"
#include "ZekFile.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint64_t kFramesOffset = 200040;
    static const pluginfuzz::MemoryFile file;
    const zekfixture::ZekParts parts = zekfixture::ExpandCompactZek(std::span(data, size));
    testkit::OutFile out(file.Fd());
    out.Write(0, parts.head);
    out.Resize(kFramesOffset);
    out.Write(kFramesOffset, parts.frames);
    pluginfuzz::ExerciseReader(file.Path().c_str(), 0);
    return 0;
}
