// An MP4 recording from any bytes, held in memory: the MP4 plug-in walks its
// boxes and sample tables as it opens it, reads it through, seeks and steps
// both ways; nothing may crash or hang.

#include "OutFile.h"
#include "PluginFuzz.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    {
        testkit::OutFile out(file.Fd());
        out.Write(0, std::span(data, size));
    }
    pluginfuzz::ExerciseReader(file.Path().c_str(), 0);
    return 0;
}
