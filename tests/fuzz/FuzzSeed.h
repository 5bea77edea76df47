#pragma once

// Saving a seed of a fuzz target's corpus.

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace pluginfuzz {

inline void SaveSeed(const std::string& folder, const char* name, std::span<const uint8_t> bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace pluginfuzz
