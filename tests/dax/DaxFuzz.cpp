// A .264 recording from any bytes: the input is the compact form the fixture
// writer makes (the file without its index area's hole), expanded into one
// file in memory that every run rewrites. The reader opens it for two
// channels and reads it through, seeks and steps; nothing may crash or hang.

#include "DaxFile.h"
#include "PluginFuzz.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    daxfixture::ExpandCompactDaxFile(std::span(data, size), file.Fd());
    pluginfuzz::ExerciseReader(file.Path().c_str(), 0);
    pluginfuzz::ExerciseReader(file.Path().c_str(), 1);
    return 0;
}
