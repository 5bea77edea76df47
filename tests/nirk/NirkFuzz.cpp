// A device-typed .h264 recording from any bytes: the input is the compact
// form the fixture writer makes (the header, then the chunks without the
// gap in front of them), expanded into a file in memory. The reader opens
// it, reads it through, seeks and steps; nothing may crash or hang.

#include "NirkFile.h"
#include "PluginFuzz.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    nirkfixture::ExpandCompactNirkFile(std::span(data, size), file.Fd());
    pluginfuzz::ExerciseReader(file.Path().c_str(), 0);
    return 0;
}
