// Writing settings into a large Player.ini: the whole write (the file read
// and parsed, the edits, the file written aside, flushed and renamed over
// it) through EditPrivateProfile, as the settings store saves its changes.
// Shapes:
//
// - AddKeys: 40 new keys into the first section of a Player.ini of 15 MiB
//   (the shipped sections, then filler sections of one key each);
// - EndWrites: what the program writes at its end (12 check states, the
//   map centre, the hidden status items: 15 keys, all new) into a
//   Player.ini of 1,000,000 sections, its own sections at the top.
//
// Reported as the time per write (real_time), the most memory the
// program's allocations held at once during it (peak MiB, counted by the
// allocation functions of this benchmark; the file's bytes included) and
// the most memory the process held (max RSS MiB, the shape's text
// included: run one shape alone to read it).
//
// Run: build-rel/bench/settings_bench --benchmark_filter='Edit<AddKeys>'

#include "AllocationCount.h"
#include "IniFile.h"
#include "PrivateProfile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Edits = std::vector<std::pair<std::string, std::string>>; // section, key; each new

struct Shape
{
    std::string text;
    Edits edits;
};

Shape AddKeys()
{
    Shape shape;
    shape.text = "[CONFIG]\nPATH=\nGPSPATH=\n[VIDEO]\nShowMap=1\n[MAP]\nTYPE=0\n";
    for (size_t n = 0; shape.text.size() < (15u << 20); ++n)
        shape.text += "[FILLER" + std::to_string(n) + "]\nKEY=a value no one reads\n";
    for (int n = 0; n < 40; ++n)
        shape.edits.emplace_back("CONFIG", "Added" + std::to_string(n));
    return shape;
}

Shape EndWrites()
{
    Shape shape;
    shape.text = "[CHEAKSTAT]\n[MAP]\nTYPE=0\n[STATUS]\n";
    for (size_t n = 0; n < 1000000; ++n)
        shape.text += "[S" + std::to_string(n) + "]\nk=1\n";
    for (int n = 1; n <= 12; ++n)
        shape.edits.emplace_back("CHEAKSTAT", "N" + std::to_string(n));
    shape.edits.emplace_back("MAP", "LONGITUDE");
    shape.edits.emplace_back("MAP", "LATITUDE");
    shape.edits.emplace_back("STATUS", "SHIELD");
    return shape;
}

template <Shape (*Make)()> void Edit(benchmark::State& state)
{
    const Shape shape = Make();
    char pattern[] = "/tmp/settings_bench.XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const std::string file = (folder / "Player.ini").string();
    size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(file, std::ios::binary) << shape.text;
        const size_t before = allocation_count::Reset();
        state.ResumeTiming();
        const BOOL written = EditPrivateProfile(file.c_str(), [&](CIniFile& ini) {
            for (const auto& [section, key] : shape.edits)
                ini.SetValue(section, key, "1");
        });
        state.PauseTiming();
        if (written == FALSE) state.SkipWithError("the file was not written");
        peak = std::max(peak, allocation_count::Peak() - before);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["MiB"] = static_cast<double>(shape.text.size()) / (1 << 20);
    state.counters["peak MiB"] = static_cast<double>(peak) / (1 << 20);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max RSS MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK_TEMPLATE(Edit, AddKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_TEMPLATE(Edit, EndWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
