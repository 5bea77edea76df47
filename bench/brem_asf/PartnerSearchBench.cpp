// The partner recorders' search, through the plug-in's exports:
// - SearchDay: a day folder of 200 one-minute recordings of three channels
//   (two .asf files and an AVI-like file of 320x180 H.264 at 25 fps with
//   G.711 sound and a side reading a second: hard links of one demo group
//   under names a minute apart), listed with every group's length; the
//   "file" counter is the time per file.
// - FloorDay: the floor of that search, opening each file of the folder and
//   reading its first 64 KiB; the search's time over its floor's is the
//   figure.
// BREM_ASF_BENCH_PLUGIN=PATH measures another build's plug-in instead (run
// the two in turn for a before and after).

#include "PartnerDemo.h"
#include "PartnerFile.h"
#include "PluginHost.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRecordings = 200;
constexpr int kSeconds = 60;

class Fixture
{
public:
    Fixture() : host(PluginPathOr("BREM_ASF_BENCH_PLUGIN", BREM_ASF_PLUGIN))
    {
        const auto demo = bremasffixture::WritePartnerDemo(m_folder.Path() / "demo",
                                                           {.hour = 0, .minute = 0, .seconds = kSeconds});
        day = m_folder.Path() / "2024-03-01";
        fs::create_directories(day);
        for (int i = 0; i < kRecordings; ++i) {
            for (const bremasffixture::PartnerDemoRecording& recording : demo) {
                const std::string extension = recording.path.extension().string();
                fs::create_hard_link(recording.path, day / bremasffixture::PartnerName(i / 60, i % 60, 0,
                                                                                       recording.channel,
                                                                                       extension.c_str()));
            }
        }
        files = static_cast<int>(demo.size()) * kRecordings;
    }
    PluginHost host;
    fs::path day;
    int files = 0;

private:
    testsupport::TempDir m_folder;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void __stdcall CountGroup(const _tagRecGroup* group, void* user)
{
    if (group->durationMs > 0) ++*static_cast<int*>(user);
}

void SearchDay(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string day = f.day.string() + "/";
    for (auto _ : state) {
        int groups = 0;
        f.host.SearchFile(day.c_str(), &groups, CountGroup);
        if (groups != kRecordings) state.SkipWithError("groups missing");
    }
    state.counters["file"] =
        benchmark::Counter(f.files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FloorDay(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(f.day))
        paths.push_back(entry.path().string());
    if (static_cast<int>(paths.size()) != f.files) state.SkipWithError("files missing");
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), 0));
            close(fd);
        }
    }
    state.counters["file"] =
        benchmark::Counter(f.files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(SearchDay)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorDay)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
