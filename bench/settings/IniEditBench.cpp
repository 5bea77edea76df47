// Writing settings into a large Player.ini: the whole write (the file read
// and parsed, the edits, the file written aside, flushed and renamed over
// it) through EditPrivateProfile, as the settings store saves its changes.
// Shapes:
//
// - AddKeys: 40 new keys into the first section of a Player.ini of 15 MiB
//   (the shipped sections, then filler sections of one key each);
// - EndWrites: what the program writes at its end (12 check states, the
//   map centre, the hidden status items: 15 keys, all new) into a
//   Player.ini of 1,000,000 sections, its own sections at the top;
// - ShippedEndWrites: the same 15 keys into the shipped Player.ini, the
//   end's writes over a plain file.
//
// Copy<...> reads a shape's file whole and replaces it with the same bytes
// as the ini layer does (written aside, flushed, renamed over it), without
// parsing: what the write costs as a plain file's.
//
// Reported as the time per write (real_time), the most memory the
// program's allocations held at once during it (peak MiB, counted by the
// allocation functions of this benchmark; the file's bytes included) and
// the most memory the process held (max RSS MiB, the shape's text
// included: run one shape alone to read it).
//
// Run: build-rel/bench/settings_bench --benchmark_filter='Edit<AddKeys>'

#include "AllocationCount.h"
#include "IniCache.h"
#include "IniFile.h"
#include "PrivateProfile.h"
#include "RegularFile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

// The 15 new keys of the program's end.
void AddEndWrites(Shape& shape)
{
    for (int n = 1; n <= 12; ++n)
        shape.edits.emplace_back("CHEAKSTAT", "N" + std::to_string(n));
    shape.edits.emplace_back("MAP", "LONGITUDE");
    shape.edits.emplace_back("MAP", "LATITUDE");
    shape.edits.emplace_back("STATUS", "SHIELD");
}

Shape EndWrites()
{
    Shape shape;
    shape.text = "[CHEAKSTAT]\n[MAP]\nTYPE=0\n[STATUS]\n";
    for (size_t n = 0; n < 1000000; ++n)
        shape.text += "[S" + std::to_string(n) + "]\nk=1\n";
    AddEndWrites(shape);
    return shape;
}

Shape ShippedEndWrites()
{
    Shape shape;
    std::ifstream shipped(ZV_SOURCE_DIR "/app/defaults/Player.ini", std::ios::binary);
    shape.text.assign(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>());
    AddEndWrites(shape);
    return shape;
}

// The file written aside and renamed over it, as CIniFile::Save does.
bool ReplaceWith(const std::string& file, const std::string& bytes)
{
    CReplacementFile replacement;
    return replacement.Open(file, 0666, CReplacementFile::Links::WriteThrough) &&
           WriteAllBytes(replacement.Get(), bytes.data(), bytes.size()) && replacement.Commit();
}

// One write of a shape: the file as the shape has it before, then
// `write` timed; the counters of the shape's size and memory.
template <typename Write> void Measure(benchmark::State& state, const Shape& shape, Write write)
{
    char pattern[] = "/tmp/settings_bench.XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const std::string file = (folder / "Player.ini").string();
    size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(file, std::ios::binary) << shape.text;
        const size_t before = allocation_count::Reset();
        state.ResumeTiming();
        const bool written = write(file);
        state.PauseTiming();
        if (!written) state.SkipWithError("the file was not written");
        peak = std::max(peak, allocation_count::Peak() - before);
        // What the write kept for the reads after it goes before the next
        // round, as the program's own reads keep the file between writes.
        CIniCache::Forget(file);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["MiB"] = static_cast<double>(shape.text.size()) / (1 << 20);
    state.counters["peak MiB"] = static_cast<double>(peak) / (1 << 20);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max RSS MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

template <Shape (*Make)()> void Edit(benchmark::State& state)
{
    const Shape shape = Make();
    Measure(state, shape, [&](const std::string& file) {
        return EditPrivateProfile(file.c_str(), [&](CIniFile& ini) {
                   for (const auto& [section, key] : shape.edits)
                       ini.SetValue(section, key, "1");
               }) != FALSE;
    });
}

template <Shape (*Make)()> void Copy(benchmark::State& state)
{
    const Shape shape = Make();
    Measure(state, shape, [](const std::string& file) {
        const std::optional<std::string> bytes = CIniFile::ReadBytes(file);
        return bytes && ReplaceWith(file, *bytes);
    });
}

BENCHMARK_TEMPLATE(Edit, AddKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_TEMPLATE(Edit, EndWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_TEMPLATE(Edit, ShippedEndWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_TEMPLATE(Copy, AddKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_TEMPLATE(Copy, EndWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
