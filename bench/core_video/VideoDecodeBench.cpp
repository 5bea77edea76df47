// Decoding rate of H.264 and H.265 streams through CVDEC, against FFmpeg's
// command-line decoder (`ffmpeg -threads 2 -i F -f null -`, its own decoding
// loop timed by -benchmark) on the same stream in the same run with the same
// two threads. The streams are the media kit's moving bars (a key frame every
// second) at 704x576, 1280x720 and 1920x1080, and each file given as
// --stream=PATH (an Annex-B H.264 file, or H.265 when it ends in .265 or
// .hevc), split into access units by FFmpeg's parser: camera streams decode
// very differently from the bars. CVDEC decodes on two frame threads as a
// playing channel does (pictures held, the decoder drained at the end):
// cvdec_fps, and ratio = cvdec_fps / ffmpeg_fps (goal: at least 0.95); and
// on two slice threads as a conversion source does: cvdec_slice_fps against
// FFmpeg on slice threads (ratio_slice). Needs ffmpeg on the PATH; build
// without sanitizers for figures.

#include "VDEC.h"
#include "VideoEncoder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kFrames = 300;
constexpr int kThreads = 2;

struct Stream
{
    std::vector<testkit::MediaFrame> frames;
    std::string path; // the same frames as one Annex-B file
    int codec = 0;    // VideoCodecId for CreateVideoDecoder: 0 H.264, 4 H.265
};

// The streams made in this run; their files go with them.
struct Streams
{
    ~Streams()
    {
        for (const auto& [size, stream] : made)
            if (!stream.path.empty()) std::remove(stream.path.c_str());
    }
    std::map<std::pair<int, int>, Stream> made;
};

const Stream& StreamOf(int width, int height)
{
    static Streams streams;
    Stream& stream = streams.made[{width, height}];
    if (!stream.frames.empty()) return stream;
    stream.frames = testkit::EncodeVideo({testkit::VideoCodec::H264, width, height, 25, 25}, kFrames);
    std::string path = "/tmp/zv-video-bench-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return stream;
    close(fd);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& frame : stream.frames)
        out.write(reinterpret_cast<const char*>(frame.bytes.data()),
                  static_cast<std::streamsize>(frame.bytes.size()));
    stream.path = path;
    return stream;
}

Stream StreamFromFile(const std::string& path)
{
    return {testkit::ReadAccessUnits(path), path,
            path.ends_with(".265") || path.ends_with(".hevc") ? 4 : 0};
}

double DecodeWithCvdec(const Stream& stream, bool frameThreads)
{
    auto decoder = CreateVideoDecoder(stream.codec);
    if (frameThreads) {
        decoder->SetDecodeThreads(kThreads);
        decoder->HoldPictures(true);
    }
    decoder->InitDecoder(0);
    int pictures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& frame : stream.frames) {
        const int decoded = decoder->Decode(frame.key ? 0 : 1, frame.bytes.data(),
                                            static_cast<int>(frame.bytes.size()), frame.pts, 1);
        // Held pictures count as they are shown.
        if (!frameThreads) pictures += decoded;
        while (decoder->ShowHeld(1)) ++pictures;
    }
    if (frameThreads) {
        decoder->Drain();
        while (decoder->ShowHeld(1)) ++pictures;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    decoder->CloseDecoder();
    return pictures == static_cast<int>(stream.frames.size()) ? elapsed.count() : -1;
}

// FFmpeg's own time for its decoding loop ("rtime" of -benchmark), or -1.
double DecodeWithFfmpeg(const std::string& path, bool sliceThreads)
{
    std::vector<std::string> args = {"ffmpeg",     "-hide_banner", "-nostats",
                                     "-benchmark", "-threads",     std::to_string(kThreads)};
    if (sliceThreads) args.insert(args.end(), {"-thread_type", "slice"});
    args.insert(args.end(), {"-i", path, "-f", "null", "-"});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    if (spawned == 0) {
        char chunk[4096];
        ssize_t n = 0;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0)
            output.append(chunk, static_cast<size_t>(n));
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    const size_t at = output.find("rtime=");
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + 6);
}

void DecodeRate(benchmark::State& state, const Stream& stream)
{
    double ours = 0;
    double oursSlice = 0;
    double theirs = 0;
    double theirsSlice = 0;
    for (auto _ : state) {
        const double cvdec = DecodeWithCvdec(stream, true);
        const double cvdecSlice = DecodeWithCvdec(stream, false);
        const double ffmpeg = DecodeWithFfmpeg(stream.path, false);
        const double ffmpegSlice = DecodeWithFfmpeg(stream.path, true);
        if (cvdec <= 0 || cvdecSlice <= 0 || ffmpeg <= 0 || ffmpegSlice <= 0) {
            state.SkipWithError(cvdec <= 0 || cvdecSlice <= 0 ? "CVDEC did not decode every frame"
                                                              : "ffmpeg did not run");
            break;
        }
        state.SetIterationTime(cvdec);
        ours += cvdec;
        oursSlice += cvdecSlice;
        theirs += ffmpeg;
        theirsSlice += ffmpegSlice;
    }
    if (ours <= 0) return;
    const double frames = static_cast<double>(stream.frames.size()) * static_cast<double>(state.iterations());
    state.counters["cvdec_fps"] = frames / ours;
    state.counters["cvdec_slice_fps"] = frames / oursSlice;
    state.counters["ffmpeg_fps"] = frames / theirs;
    state.counters["ffmpeg_slice_fps"] = frames / theirsSlice;
    state.counters["ratio"] = theirs / ours;
    state.counters["ratio_slice"] = theirsSlice / oursSlice;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}

void DecodeBars(benchmark::State& state)
{
    DecodeRate(state, StreamOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

BENCHMARK(DecodeBars)
    ->Args({704, 576})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Kept alive until the benchmarks ran.
    std::vector<Stream> files;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        constexpr std::string_view kFlag = "--stream=";
        if (std::string_view(argv[i]).starts_with(kFlag)) {
            files.push_back(StreamFromFile(argv[i] + kFlag.size()));
            if (files.back().frames.empty()) {
                std::fprintf(stderr, "%s: no access units\n", argv[i] + kFlag.size());
                return 1;
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    for (const Stream& stream : files) {
        benchmark::RegisterBenchmark(("DecodeFile/" + stream.path).c_str(),
                                     [&stream](benchmark::State& state) { DecodeRate(state, stream); })
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
    int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
