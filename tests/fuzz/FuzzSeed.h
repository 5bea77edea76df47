#pragma once

// Saving a seed of a fuzz target's corpus.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pluginfuzz {

// The bytes a writer left in a temporary file, which is then removed.
inline std::vector<uint8_t> TakeFileBytes(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(path);
    return bytes;
}

inline void SaveSeed(const std::string& folder, const char* name, std::span<const uint8_t> bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The main of a seed writer `<program> <folder>`: saves each named seed into
// the folder and says what it wrote.
inline int SaveSeeds(int argc, char** argv, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : seeds) {
        SaveSeed(argv[1], name.c_str(), bytes);
        std::printf("%s: %zu bytes\n", name.c_str(), bytes.size());
    }
    return 0;
}

} // namespace pluginfuzz
