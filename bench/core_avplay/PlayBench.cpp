// Playback through the playback interface (libtalvore.so of bin/ with its
// .264 plug-in), on the off-screen display with the null sound sink:
// - Play/channels/width/height: 1, 4, 9 and 16 channels of 704x576 and 4
//   of 1920x1080 H.264 at 25 fps (the media kit's bars), each drawn into a
//   352x288 pane, played at x1 for 10 seconds; PlayFile/channels/0/0 the same
//   with the pictures of the file given as --stream=PATH (an Annex-B H.264
//   file at 25 fps: camera streams decode very differently from the bars),
//   on 4 and 16 channels. Counters:
//   pictures drawn and decoded per second per channel (25 are due), drawn
//   pictures more than 40 ms late on the group clock and pictures due but
//   never drawn (per channel over the run; both also without the first
//   second, while the channels start), CPU seconds per second of
//   playback, resident memory per playing channel. Lateness is taken in the
//   bench's decoded-picture callback, which runs right after the picture's
//   draw, against AVPLAY_GetPlayTime; the display callback before it tells
//   whether the picture was drawn.
// - SeekToPicture/gop: time from AVPLAY_SetPlayTime to the first picture
//   drawn, on one channel with a key frame every 25 or 50 pictures, to
//   times that fall between key frames.
// - FrameStep/recording/after/kind: time from AVPLAY_PlayOneFrame to the
//   stepped picture drawn on every channel, for the first step after
//   0.3-0.7 s of play (after:0) or after play and a pause (after:1), to the
//   next picture (kind:0), a key frame back (kind:1, which the .264 reader
//   takes through its index) or the next key frame (kind:2), on the demo's
//   kind of recording (recording:0, four channels of 640x360 with sound) and
//   on sixteen channels of 704x576 (recording:1). Counters: the slowest step
//   and the steps over 50 ms.

#include "AVPlay.h"
#include "DaxDemo.h"
#include "DaxFile.h"
#include "FennardTest.h"
#include "TestSupport.h"
#include "VideoEncoder.h"
#include "WinWindow.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace daxfixture;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kFrameRate = 25;
constexpr int kSeconds = 12;       // of each recording
constexpr int kPlaySeconds = 10;   // of each playback
constexpr int kLateMs = 40;
// The clock runs from AVPLAY_Play on while the channels start (threads,
// displays, first key frames): lateness is also counted without this span.
constexpr int kStartUpMs = 1000;
constexpr char kPlugin[] = "libmerrow_dax.so";

testsupport::TempDir& Folder()
{
    static testsupport::TempDir folder;
    return folder;
}

// The pictures of --stream=PATH; empty without.
std::vector<testkit::MediaFrame>& StreamFile()
{
    static std::vector<testkit::MediaFrame> pictures;
    return pictures;
}

// One recording of `channels` channels (the same pictures on each), written
// once per shape; a width of 0 takes the pictures of the stream file.
std::string Recording(int channels, int gop, int width = kWidth, int height = kHeight)
{
    static std::map<std::array<int, 4>, std::string> written;
    const std::array<int, 4> key{channels, gop, width, height};
    if (const auto found = written.find(key); found != written.end()) return found->second;
    const std::vector<testkit::MediaFrame> pictures =
        width == 0 ? StreamFile()
                   : testkit::EncodeVideo(
                         testkit::VideoOptions{.width = width, .height = height, .gop = gop, .frameRate = kFrameRate},
                         kSeconds * kFrameRate);
    const int64_t start = RecorderSeconds(2024, 3, 1, 10, 0, 0);
    DaxRecording recording;
    recording.startSeconds = start;
    recording.endSeconds = start + (static_cast<int64_t>(pictures.size()) + kFrameRate - 1) / kFrameRate;
    recording.mediaChannels = static_cast<uint16_t>((1u << channels) - 1);
    for (const testkit::MediaFrame& picture : pictures)
        for (int c = channels - 1; c >= 0; --c)
            recording.frames.push_back({picture.key ? DaxFrameType::Key : DaxFrameType::Video, c,
                                        start * 1000000 + picture.pts, picture.bytes});
    DaxName name{.year = 2024, .month = 3, .day = 1, .hour = 10, .channelMask = recording.mediaChannels};
    char shape[48];
    std::snprintf(shape, sizeof shape, "c%dg%dw%dh%d", channels, gop, width, height);
    const fs::path folder = Folder().Path() / shape;
    fs::create_directories(folder);
    const fs::path path = folder / DaxFileName(name);
    WriteDaxFile(path, recording);
    return written[key] = path.string();
}

struct Counts
{
    CMulPlay* group = nullptr;
    int64_t startPts = 0; // the group's start
    std::atomic<int> drawn[AVPLAY_MAX_CHANNELS] = {};
    std::atomic<int> decoded[AVPLAY_MAX_CHANNELS] = {};
    std::atomic<int> late[AVPLAY_MAX_CHANNELS] = {};      // drawn more than kLateMs after their time
    std::atomic<int> lateAfterStartUp[AVPLAY_MAX_CHANNELS] = {}; // the same, of pictures after kStartUpMs
    std::atomic<int> undrawnAfterStartUp[AVPLAY_MAX_CHANNELS] = {}; // decoded, not drawn, after kStartUpMs
    std::atomic<bool> drawnNow[AVPLAY_MAX_CHANNELS] = {}; // drawn since the channel's last decoded picture
    std::atomic<int64_t> firstDrawNs = 0; // since the epoch of Clock; 0 until drawn
    // While a step is timed: each channel's latest draw (the step draws
    // after any picture the play thread had in hand).
    std::atomic<bool> stepping = false;
    std::atomic<int64_t> stepShownNs[AVPLAY_MAX_CHANNELS] = {};
};

void __stdcall OnDrawn(int channel, HDC, int, int, int, int, int, int, int, void* user)
{
    auto* counts = static_cast<Counts*>(user);
    ++counts->drawn[channel];
    counts->drawnNow[channel] = true;
    const int64_t now = Clock::now().time_since_epoch().count();
    int64_t none = 0;
    counts->firstDrawNs.compare_exchange_strong(none, now);
    if (counts->stepping) counts->stepShownNs[channel] = now;
}

// Runs on the channel's thread right after the picture was drawn (or passed
// over undrawn).
int __stdcall OnDecoded(int channel, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int, int64_t pts,
                        int, void* user)
{
    auto* counts = static_cast<Counts*>(user);
    ++counts->decoded[channel];
    int clockMs = 0;
    AVPLAY_GetPlayTime(counts->group, &clockMs);
    const int64_t pictureMs = (pts - counts->startPts) / 1000;
    const int64_t lateMs = clockMs - pictureMs;
    const bool afterStartUp = pictureMs >= kStartUpMs;
    const bool drawn = counts->drawnNow[channel].exchange(false);
    if (!drawn) {
        if (afterStartUp) ++counts->undrawnAfterStartUp[channel];
        return 0;
    }
    if (lateMs <= kLateMs) return 0;
    ++counts->late[channel];
    if (afterStartUp) ++counts->lateAfterStartUp[channel];
    return 0;
}

// A group of `channels` channels of one recording, drawn into panes.
class Group
{
public:
    // The first `channels` channels of the recording.
    Group(const std::string& path, int channels)
    {
        std::vector<std::array<char, MAX_PATH>> files(static_cast<size_t>(channels));
        std::vector<int> subChannels;
        for (int c = 0; c < channels; ++c) {
            std::snprintf(files[static_cast<size_t>(c)].data(), MAX_PATH, "%s", path.c_str());
            subChannels.push_back(c);
            m_windows.push_back(RegisterWindow(nullptr, {}));
            SetWindowClientSize(m_windows.back(), kWidth / 2, kHeight / 2);
        }
        if (AVPLAY_OpenFile(kPlugin, reinterpret_cast<const char(*)[MAX_PATH]>(files.data()), subChannels.data(),
                            m_windows.data(), channels, nullptr, 0, 0, &m_handle) != 0)
            throw std::runtime_error("open failed: " + path);
        _tagRecFileInfo info{};
        AVPLAY_GetFileInfo(m_handle, &info);
        m_counts.group = m_handle;
        m_counts.startPts = info.beginPts;
        AVPLAY_SetDisplayCallBack(m_handle, &m_counts, OnDrawn);
        AVPLAY_SetDecCallBack(m_handle, &m_counts, OnDecoded);
    }
    ~Group()
    {
        AVPLAY_CloseFile(m_handle);
        for (HWND wnd : m_windows) UnregisterWindow(wnd);
    }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    CMulPlay* Handle() const { return m_handle; }
    Counts& Seen() { return m_counts; }

private:
    std::vector<HWND> m_windows;
    CMulPlay* m_handle = nullptr;
    Counts m_counts;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void Play(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    Recording(channels, kFrameRate, width, height);
    for (auto _ : state) {
        const double residentBefore = ResidentMiB();
        Group group(Recording(channels, kFrameRate, width, height), channels);
        const double cpuBefore = CpuSeconds();
        const Clock::time_point start = Clock::now();
        AVPLAY_Play(group.Handle());
        std::this_thread::sleep_for(std::chrono::seconds(kPlaySeconds));
        const double residentPlaying = ResidentMiB();
        int playedMs = 0;
        AVPLAY_GetPlayTime(group.Handle(), &playedMs);
        AVPLAY_Stop(group.Handle());
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = CpuSeconds() - cpuBefore;
        int drawn = 0, decoded = 0, late = 0, lateAfterStartUp = 0, undrawnAfterStartUp = 0;
        for (int c = 0; c < channels; ++c) {
            drawn += group.Seen().drawn[c];
            decoded += group.Seen().decoded[c];
            late += group.Seen().late[c];
            lateAfterStartUp += group.Seen().lateAfterStartUp[c];
            undrawnAfterStartUp += group.Seen().undrawnAfterStartUp[c];
        }
        const double playedSeconds = playedMs / 1000.0;
        // Due: every picture up to the clock, the first at 0.
        const double due = std::floor(playedMs / (1000.0 / kFrameRate)) + 1;
        state.counters["drawn_fps_per_channel"] = drawn / wall / channels;
        state.counters["decoded_fps_per_channel"] = decoded / wall / channels;
        state.counters["due_fps_per_channel"] = playedSeconds * kFrameRate / wall;
        state.counters["late_40ms_per_channel"] = static_cast<double>(late) / channels;
        state.counters["late_40ms_after_1s_per_channel"] = static_cast<double>(lateAfterStartUp) / channels;
        state.counters["undrawn_per_channel"] = std::max(0.0, due - static_cast<double>(drawn) / channels);
        state.counters["undrawn_after_1s_per_channel"] = static_cast<double>(undrawnAfterStartUp) / channels;
        state.counters["cpu_s_per_s"] = cpu / wall;
        state.counters["rss_mib_per_channel"] = (residentPlaying - residentBefore) / channels;
    }
}

void SeekToPicture(benchmark::State& state)
{
    const int gop = static_cast<int>(state.range(0));
    Group group(Recording(1, gop), 1);
    // The first seek prepares the display; it is not counted.
    AVPLAY_SetPlayTime(group.Handle(), 0);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Between key frames, moving through the recording; the display
        // draws at most one picture every 16 ms.
        const int ms = 200 + (next++ * 1370) % ((kSeconds - 1) * 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        group.Seen().firstDrawNs = 0;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        AVPLAY_SetPlayTime(group.Handle(), ms);
        const int64_t drawnAt = group.Seen().firstDrawNs.load();
        if (drawnAt == 0) {
            state.SkipWithError("no picture drawn");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(Clock::duration(drawnAt) - start.time_since_epoch()).count());
    }
}

// The demo's kind of recording: four channels of 640x360 with sound, GPS and
// G-sensor readings, a key frame every 20 pictures; written once.
std::string DemoPath()
{
    static const std::string path = [] {
        return WriteDemoFolder(Folder().Path() / "demo",
                               DemoOptions{.days = 1, .recordingsPerDay = 1, .seconds = kSeconds})
            .at(0)
            .path.string();
    }();
    return path;
}

enum class StepKind
{
    Next,
    KeyBack,
    NextKey
};

void StepOnce(CMulPlay* group, StepKind kind)
{
    AVPLAY_PlayOneFrame(group, kind == StepKind::KeyBack ? 1 : 0, kind == StepKind::NextKey ? 1 : 0);
}

// Seconds from the step's start until every channel showed its stepped
// picture; a negative value when one never did within 3 s.
double UntilEveryChannelShown(Counts& seen, int channels, Clock::time_point start)
{
    const Clock::time_point limit = start + std::chrono::seconds(3);
    int64_t last = 0;
    for (int c = 0; c < channels; ++c) {
        int64_t shownAt = 0;
        while ((shownAt = seen.stepShownNs[c].load()) == 0 && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (shownAt == 0) return -1;
        last = std::max(last, shownAt);
    }
    return std::chrono::duration<double>(Clock::duration(last) - start.time_since_epoch()).count();
}

// FrameStep/recording:0 the demo's kind of recording (4 channels), 1 sixteen
// channels of 704x576 / after:0 play, 1 pause / kind:0 the next picture, 1 a
// key frame back, 2 the next key frame. Each step is the first after
// 0.3-0.7 s of play (and a pause 40 ms later). Timed from AVPLAY_PlayOneFrame
// to the stepped picture drawn on every channel; counters: the slowest step
// and the steps over 50 ms.
void FrameStep(benchmark::State& state)
{
    const bool demo = state.range(0) == 0;
    const bool afterPause = state.range(1) != 0;
    const auto kind = static_cast<StepKind>(state.range(2));
    const int channels = demo ? 4 : 16;
    Group group(demo ? DemoPath() : Recording(channels, kFrameRate), channels);
    int run = 0;
    int over50Ms = 0;
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // From places through the recording, each well before its end.
        AVPLAY_SetPlayTime(group.Handle(), (run * 1370) % ((kSeconds - 3) * 1000));
        AVPLAY_Play(group.Handle());
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + (run++ * 37) % 400));
        if (afterPause) {
            AVPLAY_Pause(group.Handle(), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        for (int c = 0; c < channels; ++c)
            group.Seen().stepShownNs[c] = 0;
        group.Seen().stepping = true;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        StepOnce(group.Handle(), kind);
        const double seconds = UntilEveryChannelShown(group.Seen(), channels, start);
        state.PauseTiming();
        group.Seen().stepping = false;
        if (seconds < 0) {
            state.SkipWithError("a stepped picture was never drawn");
            break;
        }
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds);
        if (seconds > 0.05) ++over50Ms;
        AVPLAY_Stop(group.Handle());
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowest * 1000;
    state.counters["over_50ms"] = over50Ms;
}

} // namespace

BENCHMARK(FrameStep)
    ->ArgNames({"recording", "after", "kind"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Play)
    ->Args({1, kWidth, kHeight})
    ->Args({4, kWidth, kHeight})
    ->Args({9, kWidth, kHeight})
    ->Args({16, kWidth, kHeight})
    ->Args({4, 1920, 1080})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(SeekToPicture)->Arg(25)->Arg(50)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    FennardUseSoundSink(FennardSoundSink::Null);
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        constexpr std::string_view kFlag = "--stream=";
        if (!std::string_view(argv[i]).starts_with(kFlag)) {
            rest.push_back(argv[i]);
            continue;
        }
        StreamFile() = testkit::ReadAccessUnits(argv[i] + kFlag.size());
        if (StreamFile().empty()) {
            std::fprintf(stderr, "%s: no access units\n", argv[i] + kFlag.size());
            return 1;
        }
        benchmark::RegisterBenchmark("PlayFile", Play)
            ->Args({4, 0, 0})
            ->Args({16, 0, 0})
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    }
    argc = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    AVPLAY_Initialize();
    benchmark::Initialize(&argc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AVPLAY_UnInitialize();
    return 0;
}
