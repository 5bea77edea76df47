#pragma once

// The frame of a seed writer: `<program> <folder>` writes each seed of a
// fuzz target's corpus into the folder and says what it wrote.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using Seeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline int WriteSeeds(int argc, char** argv, const Seeds& seeds)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : seeds) {
        std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::printf("%s: %zu bytes\n", name.c_str(), bytes.size());
    }
    return 0;
}
