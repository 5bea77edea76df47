// Conversion to MP4 through the core's exports, on one 10-minute recording
// of four 704x576 channels at 25 fps (G.711 sound and GPS on channel 0):
// - CopyOneChannel: channel 0 copied into an MP4 (video as recorded, sound
//   encoded as AAC at 16 kbit/s, GPS texts) by a process of its own (this
//   program started again with --copy-child: it loads the plug-ins,
//   converts and ends). Counter ffmpeg_speed_ratio: the time of the whole
//   process `ffmpeg -c:v copy -c:a aac -b:a 16k` that puts the same H.264
//   stream and A-law sound (read out of the recording once, beforehand) into
//   an MP4, over the time of our whole process, start-up and plug-in loading
//   included on both sides, in the same run (above 1: faster than ffmpeg).
//   Nothing plays meanwhile, so the conversion takes no rests.
// - MergeFourChannels: the first 20 seconds of the four channels composed
//   into a 1408x1152 grid and encoded again (x264 "slow", "zerolatency").
//   Counter fps: composed pictures written per second.

#include "AVConvert.h"
#include "AVFile.h"
#include "AVFileMgr.h"
#include "DaxDemo.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kPlugin[] = "libmerrow_dax.so";
constexpr int kSeconds = 600;
constexpr int kMergedSeconds = 20;
// The first argument of the conversion process, then the recording and the MP4.
constexpr char kCopyChild[] = "--copy-child";

struct Recording
{
    testsupport::TempDir dir;
    std::string path;
    std::string stream; // channel 0's H.264 as an elementary stream
    std::string sound;  // channel 0's G.711 A-law sound as raw samples
};

const Recording& TenMinutes()
{
    static const Recording* recording = [] {
        auto* r = new Recording;
        CAVFileMgr::GetInstance()->LoadPlugins();
        const daxfixture::DemoOptions options{.days = 1, .recordingsPerDay = 1, .seconds = kSeconds,
                                              .channels = 4, .soundChannel = 0, .width = 704, .height = 576};
        r->path = daxfixture::WriteDemoFolder(r->dir.Path(), options).at(0).path.string();
        r->stream = r->dir.Folder() + "channel0.h264";
        r->sound = r->dir.Folder() + "channel0.alaw";
        std::ofstream out(r->stream, std::ios::binary);
        std::ofstream sound(r->sound, std::ios::binary);
        int result = 1;
        std::unique_ptr<CAVFile> file(
            CAVFileMgr::GetInstance()->OpenFile(kPlugin, r->path.c_str(), 0, nullptr, 0, 0, &result));
        if (!file) return r;
        file->SeekBegin();
        _tagFrameInfo frame{}, info{};
        while (file->ReadFrame(&frame, &info) == 0) {
            if (frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO)
                out.write(reinterpret_cast<const char*>(frame.data), frame.length);
            if (frame.type == REC_FRAME_AUDIO) sound.write(reinterpret_cast<const char*>(frame.data), frame.length);
        }
        return r;
    }();
    return *recording;
}

struct EndWait
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    int lastPosition = 0;

    static void __stdcall Take(int type, int value, void* user)
    {
        auto* self = static_cast<EndWait*>(user);
        std::lock_guard guard(self->lock);
        self->lastPosition = value;
        if (type == CAVConvert::kEnd) {
            self->done = true;
            self->ended.notify_all();
        }
    }
};

// Converts `count` channels of the recording at `path` and waits for the
// end; seconds taken, or -1 when the conversion could not open.
double Convert(const std::string& path, int count, int merge, int endMs, const std::string& out)
{
    char paths[4][MAX_PATH] = {};
    int channels[4] = {0, 1, 2, 3};
    for (auto& entry : paths)
        std::strncpy(entry, path.c_str(), MAX_PATH - 1);
    const auto start = Clock::now();
    CAVConvert* job = nullptr;
    if (AVPLAY_OpenConvert(kPlugin, paths, channels, count, merge, 0, nullptr, 0, nullptr, nullptr, &job) != 0)
        return -1;
    EndWait wait;
    AVPLAY_SetConvertCallBack(job, &wait, &EndWait::Take);
    if (AVPLAY_StartConvert(job, 0, endMs, out.c_str(), 40) == 0) {
        std::unique_lock guard(wait.lock);
        wait.ended.wait(guard, [&] { return wait.done; });
    }
    AVPLAY_CloseConvert(job);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void CopyOneChannel(benchmark::State& state)
{
    const Recording& recording = TenMinutes();
    const std::string out = recording.dir.Folder() + "copy.mp4";
    const std::string ffmpegOut = recording.dir.Folder() + "ffmpeg.mp4";
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const testsupport::ChildResult copy =
            testsupport::RunChild({"/proc/self/exe", kCopyChild, recording.path, out});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (copy.exitCode != 0) {
            state.SkipWithError("the conversion process failed");
            return;
        }
        state.SetIterationTime(seconds);
        ours += seconds;
        start = Clock::now();
        const testsupport::ChildResult ffmpeg = testsupport::RunChild(
            {FFMPEG_PROGRAM, "-nostdin", "-loglevel", "error", "-y", "-r", "25", "-i", recording.stream, "-f", "alaw",
             "-ar", "8000", "-ac", "1", "-i", recording.sound, "-c:v", "copy", "-c:a", "aac", "-b:a", "16k",
             ffmpegOut});
        theirs += std::chrono::duration<double>(Clock::now() - start).count();
        if (ffmpeg.exitCode != 0) {
            state.SkipWithError("ffmpeg (scripts/packages.txt) did not run");
            return;
        }
    }
    state.counters["ffmpeg_speed_ratio"] = ours > 0 ? theirs / ours : 0;
    state.counters["realtime_x"] = ours > 0 ? kSeconds * static_cast<double>(state.iterations()) / ours : 0;
}

void MergeFourChannels(benchmark::State& state)
{
    const Recording& recording = TenMinutes();
    const std::string out = recording.dir.Folder() + "merged.mp4";
    double seconds = 0;
    for (auto _ : state) {
        const double taken = Convert(recording.path, 4, 1, kMergedSeconds * 1000, out);
        state.SetIterationTime(taken);
        seconds += taken;
    }
    state.counters["fps"] =
        seconds > 0 ? kMergedSeconds * 25.0 * static_cast<double>(state.iterations()) / seconds : 0;
}

} // namespace

BENCHMARK(CopyOneChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(MergeFourChannels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kCopyChild) == 0) {
        CAVFileMgr::GetInstance()->LoadPlugins();
        return Convert(argv[2], 1, 0, kSeconds * 1000, argv[3]) < 0 ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
