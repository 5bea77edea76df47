// Parsing (and indexing) an ini file is linear in its size, whatever its
// lines hold: each shape is parsed at 1x, 2x and 4x its base size, and the
// time per byte stays the same. Shapes:
//
// - LongSection: one section whose name is a fifth of the file, over key
//   lines "a=1" (a hostile Player.ini: 1 MiB of name over 1,000,000 key
//   lines at 4x);
// - LongKeys: one section whose key names are each 64 KiB long;
// - ManySections: sections "[MAP_<n>]" with a value and two captions each
//   (a hostile MapType.ini: 200,000 sections at 4x).
//
// Reported as the time per parse (real_time) and the bytes parsed per
// second.
//
// Run: build-rel/bench/settings_bench

#include "IniFile.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

namespace {

constexpr size_t kBaseBytes = 1280u << 10; // 1.25 MiB: 5 MiB at 4x

std::string LongSection(size_t bytes)
{
    std::string text = "[" + std::string(bytes / 5, 's') + "]\n";
    while (text.size() < bytes) text += "a=1\n";
    return text;
}

std::string LongKeys(size_t bytes)
{
    std::string text = "[S]\n";
    for (size_t n = 0; text.size() < bytes; ++n) text += std::to_string(n) + std::string(64 << 10, 'k') + "=1\n";
    return text;
}

std::string ManySections(size_t bytes)
{
    std::string text = "[CONFIG]\nCOUNT=1000000\n";
    for (size_t n = 0; text.size() < bytes; ++n)
        text += "[MAP_" + std::to_string(n) + "]\nVALUE=" + std::to_string(n % 4) + "\nCaption_0=Map\nCaption_1=Ditu\n";
    return text;
}

template <std::string (*Make)(size_t)> void Parse(benchmark::State& state)
{
    const std::string text = Make(kBaseBytes * static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CIniFile::Parse(text));
    state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_TEMPLATE(Parse, LongSection)->ArgName("x")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(Parse, LongKeys)->ArgName("x")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(Parse, ManySections)->ArgName("x")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The allocator keeps what one parse frees for the next at every size:
    // otherwise the larger files' memory comes fresh from the system each
    // round (allocations past its threshold are mapped anew) and the
    // smaller ones' does not, and the sizes would not compare alike.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
