// A .grec recording from any bytes, held in memory (zeros up to the 10241
// bytes every recording has): the reader opens it, reads it through, seeks
// and steps both ways; nothing may crash or hang.

#include "OutFile.h"
#include "PluginFuzz.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint64_t kSmallestRecording = 10241;
    static const pluginfuzz::MemoryFile file;
    testkit::OutFile out(file.Fd());
    out.Write(0, std::span(data, size));
    if (size < kSmallestRecording) out.Resize(kSmallestRecording);
    pluginfuzz::ExerciseReader(file.Path().c_str(), 0);
    return 0;
}
