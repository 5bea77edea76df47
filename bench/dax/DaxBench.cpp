// The .264/.mdv plug-in's search and reading, through its exports:
// - SearchDay: a day folder of 500 one-minute recordings of four channels
//   (25 fps, sound, a GPS and a G-sensor reading a second: 7620 index entries
//   each); the "recording" counter is the time per recording.
// - SearchCard/6000, SearchCard/60000: the day folder of a card that keeps
//   each channel in a file of its own: 1500 one-minute recordings of four
//   channels a day, 6000 files (lean ones: a key frame and a GPS reading a
//   second), so that the figure is the listing and grouping with one open
//   per recording; and 15000 recordings started 5 s apart, 60000 files.
// - SearchRecordings/60000: a day folder of 60000 real recordings of four
//   channels, one group each (hard links of one demo recording of 60 s of
//   640x360 H.264 with sound and GPS, under names a second apart), as a
//   recorder's card holds them.
// - FloorDay, FloorCard, FloorRecordings: the floor of those searches,
//   opening each file of the folder and reading its first 64 KiB; a
//   search's time over its floor's is the figure.
// - ReadThrough, ReadThroughAllChannels, PlainRead: four one-minute
//   recordings of four channels at about 1 Mbit/s a channel, read through by
//   one reader (channel 0), by a reader per channel, and by plain sequential
//   reads of the same files. Bytes per second are of the files; the ratio of
//   a read-through to the plain read is the figure.
// - GroupRead: the same four recordings each read by a reader per channel
//   in step, frame by frame, as the channels of a playing group read.
//   Counter read_ratio: bytes this process read from its files (rchar of
//   /proc/self/io) over the files' size, the attempts at the end included;
//   read_at_end: bytes read per run by 50 more attempts of every reader at
//   the end of its file (a group standing at its end), which should be none
//   but the counter's own reads.
// DAX_BENCH_PLUGIN=PATH measures another build's plug-in instead (run the
// two in turn for a before and after).

#include "DaxDemo.h"
#include "DaxFile.h"
#include "PluginHost.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace daxfixture;

namespace {

constexpr int kSearchRecordings = 500;
constexpr int kReadRecordings = 4;
constexpr int kAttemptsAtEnd = 50;
constexpr int kCardChannels = 4;

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zv-dax-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// A minute of four channels from `start` (seconds): key frames once a
// second, sound on channel 0, one GPS and one G-sensor reading a second.
DaxRecording Minute(int64_t start, size_t keyBytes, size_t videoBytes, std::mt19937& random)
{
    auto payload = [&](size_t size) {
        Bytes bytes(size);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        return bytes;
    };
    DaxRecording r;
    r.startSeconds = start;
    r.endSeconds = start + 60;
    r.mediaChannels = 0xF;
    for (int tick = 0; tick < 60 * 25; ++tick) {
        const int64_t pts = start * 1000000 + tick * 40000;
        const bool key = tick % 25 == 0;
        for (int channel = 3; channel >= 0; --channel) {
            r.frames.push_back({key ? DaxFrameType::Key : DaxFrameType::Video, channel, pts,
                                payload(key ? keyBytes : videoBytes)});
        }
        r.frames.push_back({DaxFrameType::Audio, 0, pts, payload(320)});
        if (key) {
            r.frames.push_back({DaxFrameType::Info, 0, pts, GpsData({})});
            r.frames.push_back({DaxFrameType::Info, 0, pts, GSensorData({})});
        }
    }
    return r;
}

// One channel's minute from `start`: a key frame and a GPS reading a second.
DaxRecording LeanMinute(int64_t start, int channel)
{
    DaxRecording r;
    r.startSeconds = start;
    r.endSeconds = start + 60;
    r.mediaChannels = static_cast<uint16_t>(1u << channel);
    for (int second = 0; second < 60; ++second) {
        const int64_t pts = (start + second) * 1000000;
        r.frames.push_back({DaxFrameType::Key, channel, pts, Bytes(16, 0x5A)});
        r.frames.push_back({DaxFrameType::Info, 0, pts, GpsData({})});
    }
    return r;
}

std::string Name(int64_t start, uint16_t mask)
{
    DaxName name;
    name.year = 2024;
    name.month = 3;
    name.day = 1;
    name.hour = static_cast<int>(start / 3600 % 24);
    name.minute = static_cast<int>(start / 60 % 60);
    name.second = static_cast<int>(start % 60);
    name.channelMask = mask;
    return DaxFileName(name);
}

struct Fixture
{
    TempFolder folder;
    fs::path searchDay;
    std::vector<std::string> readFiles;
    int64_t readBytes = 0;
    PluginHost host{PluginPathOr("DAX_BENCH_PLUGIN", DAX_PLUGIN)};

    Fixture()
    {
        std::mt19937 random(7);
        const int64_t day = RecorderSeconds(2024, 3, 1, 0, 0, 0);
        searchDay = folder.Path() / "2024-03-01";
        fs::create_directories(searchDay);
        for (int i = 0; i < kSearchRecordings; ++i) {
            const int64_t start = day + 6 * 3600 + 60 * i;
            WriteDaxFile(searchDay / Name(start, 0xF), Minute(start, 16, 16, random));
        }
        const fs::path readDay = folder.Path() / "read";
        fs::create_directories(readDay);
        for (int i = 0; i < kReadRecordings; ++i) {
            const int64_t start = day + 60 * i;
            const fs::path path = readDay / Name(start, 0xF);
            WriteDaxFile(path, Minute(start, 40000, 4000, random));
            readFiles.push_back(path.string());
            readBytes += static_cast<int64_t>(fs::file_size(path));
        }
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// A card's day folder of `files` files.
struct Card
{
    TempFolder folder;
    std::string day = (folder.Path() / "2024-03-01").string() + "/";
    PluginHost host{PluginPathOr("DAX_BENCH_PLUGIN", DAX_PLUGIN)};
    int recordings;

    explicit Card(int files) : recordings(files / kCardChannels)
    {
        fs::create_directories(day);
        const int64_t midnight = RecorderSeconds(2024, 3, 1, 0, 0, 0);
        // Every recording's start within the day, so that names differ.
        const int64_t step = std::min<int64_t>(57, 86399 / recordings);
        for (int i = 0; i < recordings; ++i) {
            const int64_t start = midnight + step * i;
            for (int channel = 0; channel < kCardChannels; ++channel)
                WriteDaxFile(day + Name(start, static_cast<uint16_t>(1u << channel)), LeanMinute(start, channel));
        }
    }
};

// A day folder of `files` hard links of one demo recording of four
// channels, each under a name of its own start second.
struct Recordings
{
    TempFolder folder;
    std::string day = (folder.Path() / "2024-03-01").string() + "/";
    PluginHost host{PluginPathOr("DAX_BENCH_PLUGIN", DAX_PLUGIN)};
    int files;

    explicit Recordings(int count) : files(count)
    {
        const std::vector<DemoRecording> demo = WriteDemoFolder(
            folder.Path() / "demo", DemoOptions{.days = 1, .recordingsPerDay = 1, .channels = kCardChannels});
        fs::create_directories(day);
        const int64_t midnight = RecorderSeconds(2024, 3, 1, 0, 0, 0);
        for (int i = 0; i < files; ++i)
            fs::create_hard_link(demo.at(0).path, day + Name(midnight + i, 0xF));
    }
};

Recordings& RecordingsFolder(const benchmark::State& state)
{
    static std::map<int64_t, Recordings> folders;
    const int64_t files = state.range(0);
    return folders.try_emplace(files, static_cast<int>(files)).first->second;
}

void __stdcall CountGroup(const _tagRecGroup*, void* user)
{
    ++*static_cast<int*>(user);
}

void SearchDay(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string day = f.searchDay.string() + "/";
    for (auto _ : state) {
        int groups = 0;
        f.host.SearchFile(day.c_str(), &groups, CountGroup);
        if (groups != kSearchRecordings) state.SkipWithError("groups missing");
    }
    state.counters["recording"] = benchmark::Counter(
        kSearchRecordings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The folder of the benchmark's argument (files), written on first use.
Card& CardFolder(const benchmark::State& state)
{
    static std::map<int64_t, Card> cards;
    const int64_t files = state.range(0);
    return cards.try_emplace(files, static_cast<int>(files)).first->second;
}

// Searches `day` through `host`, which should find `groups` groups.
void SearchFolder(benchmark::State& state, PluginHost& host, const std::string& day, int groups)
{
    for (auto _ : state) {
        int found = 0;
        host.SearchFile(day.c_str(), &found, CountGroup);
        if (found != groups) state.SkipWithError("groups missing");
    }
    state.counters["files"] = static_cast<double>(state.range(0));
}

void SearchCard(benchmark::State& state)
{
    Card& card = CardFolder(state);
    SearchFolder(state, card.host, card.day, card.recordings);
}

void SearchRecordings(benchmark::State& state)
{
    Recordings& recordings = RecordingsFolder(state);
    SearchFolder(state, recordings.host, recordings.day, recordings.files);
}

// Opens each file of `folder` and reads its first 64 KiB.
void ReadHeads(benchmark::State& state, const fs::path& folder, size_t expected)
{
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        paths.push_back(entry.path().string());
    if (paths.size() != expected) state.SkipWithError("files missing");
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), 0));
            close(fd);
        }
    }
    state.counters["files"] = static_cast<double>(paths.size());
}

void FloorDay(benchmark::State& state)
{
    ReadHeads(state, Shared().searchDay, kSearchRecordings);
}

void FloorCard(benchmark::State& state)
{
    ReadHeads(state, CardFolder(state).day, static_cast<size_t>(state.range(0)));
}

void FloorRecordings(benchmark::State& state)
{
    ReadHeads(state, RecordingsFolder(state).day, static_cast<size_t>(state.range(0)));
}

int64_t ReadChannel(PluginHost& host, const std::string& path, int channel)
{
    void* handle = nullptr;
    if (host.OpenFile(path.c_str(), channel, nullptr, 0, 0, &handle) != 0) return -1;
    host.SeekBegin(handle);
    _tagFrameInfo frame{}, extra{};
    int64_t delivered = 0;
    while (host.ReadFrame(handle, &frame, &extra) == 0)
        delivered += frame.length;
    host.CloseFile(handle);
    return delivered;
}

void ReadThrough(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        for (const std::string& path : f.readFiles)
            benchmark::DoNotOptimize(ReadChannel(f.host, path, 0));
    }
    state.SetBytesProcessed(state.iterations() * f.readBytes);
}

void ReadThroughAllChannels(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        for (const std::string& path : f.readFiles) {
            for (int channel = 0; channel < 4; ++channel)
                benchmark::DoNotOptimize(ReadChannel(f.host, path, channel));
        }
    }
    state.SetBytesProcessed(state.iterations() * f.readBytes);
}

void GroupRead(benchmark::State& state)
{
    Fixture& f = Shared();
    int64_t read = 0;
    int64_t atEnd = 0;
    for (auto _ : state) {
        const int64_t before = testsupport::ProcessBytesRead();
        for (const std::string& path : f.readFiles) {
            std::array<void*, 4> readers{};
            for (int channel = 0; channel < 4; ++channel) {
                f.host.OpenFile(path.c_str(), channel, nullptr, 0, 0, &readers[channel]);
                f.host.SeekBegin(readers[channel]);
            }
            // Each reader reads up to the group's clock, 40 ms at a time, as
            // the channels of a playing group do.
            std::array<int64_t, 4> last{};
            std::array<bool, 4> ended{};
            const auto readOne = [&](int channel) {
                _tagFrameInfo frame{}, extra{};
                ended[channel] =
                    readers[channel] == nullptr || f.host.ReadFrame(readers[channel], &frame, &extra) != 0;
                if (!ended[channel]) last[channel] = frame.pts;
            };
            for (int channel = 0; channel < 4; ++channel) readOne(channel);
            for (int64_t clock = *std::ranges::min_element(last);
                 !std::ranges::all_of(ended, [](bool e) { return e; });) {
                clock += 40000;
                for (int channel = 0; channel < 4; ++channel)
                    while (!ended[channel] && last[channel] < clock) readOne(channel);
            }
            // A group that stands at its end keeps asking for the next frame.
            const int64_t endBefore = testsupport::ProcessBytesRead();
            for (int attempt = 0; attempt < kAttemptsAtEnd; ++attempt) {
                for (int channel = 0; channel < 4; ++channel) readOne(channel);
            }
            atEnd += testsupport::ProcessBytesRead() - endBefore;
            for (void* reader : readers)
                if (reader != nullptr) f.host.CloseFile(reader);
        }
        read += testsupport::ProcessBytesRead() - before;
    }
    state.SetBytesProcessed(state.iterations() * f.readBytes);
    state.counters["read_ratio"] =
        static_cast<double>(read) / static_cast<double>(state.iterations() * f.readBytes);
    state.counters["read_at_end"] = static_cast<double>(atEnd) / static_cast<double>(state.iterations());
}

void PlainRead(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        for (const std::string& path : f.readFiles) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            while (read(fd, buffer.data(), buffer.size()) > 0)
                benchmark::DoNotOptimize(buffer.data());
            close(fd);
        }
    }
    state.SetBytesProcessed(state.iterations() * f.readBytes);
}

} // namespace

BENCHMARK(SearchDay)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorDay)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchCard)->Arg(6000)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorCard)->Arg(6000)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchCard)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorCard)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchRecordings)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorRecordings)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadThroughAllChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(GroupRead)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
