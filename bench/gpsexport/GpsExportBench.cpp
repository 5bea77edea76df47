// An hour of a four-channel group with 25 frames a second of (small) video
// and one GPS frame a second on every channel, exported as a KML track.
// Counters: the group's seconds per second of work (x_realtime), when the
// last frame was dispatched (reading_s) and when the end was told (end_s).

#include "ExportRecordings.h"
#include "GpsTrack.h"
#include "HorvendHost.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace gpsexporttest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSeconds = 3600;
constexpr int kChannels = 4;

struct Timeline
{
    Clock::time_point start = Clock::now();
    std::atomic<int64_t> lastFrameUs{0};
    std::mutex mutex;
    std::condition_variable ended;
    bool end = false;

    double Since(Clock::time_point at) const { return std::chrono::duration<double>(at - start).count(); }

    static void __stdcall OnFrame(int, const char*, int, int64_t, void* user)
    {
        auto* self = static_cast<Timeline*>(user);
        self->lastFrameUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - self->start).count();
    }

    static int __stdcall OnEnd(int, void* user)
    {
        auto* self = static_cast<Timeline*>(user);
        std::lock_guard lock(self->mutex);
        self->end = true;
        self->ended.notify_all();
        return 0;
    }
};

class Group
{
public:
    Group() : m_folder({FAKE_PLUGIN}), m_host(m_folder.LibraryPath())
    {
        m_host.Initialize();
        const std::vector<testkit::GpsSample> track = testkit::MakeGpsTrack({}, kSeconds);
        for (int channel = 0; channel < kChannels; ++channel) {
            fakeformat::FakeRecording r = MakeRecording(kBegin, kSeconds * 1000);
            for (int frame = 0; frame < kSeconds * 25; ++frame) {
                const int64_t pts = kBegin + int64_t{frame} * 40000;
                r.frames.push_back(VideoFrame(pts, frame % 25 == 0));
                if (frame % 25 == 0) r.frames.push_back(InfoFrame(pts, Blocks(track[frame / 25])));
            }
            m_paths.push_back(SaveRecording(m_recordings.Path() / std::to_string(channel), channel + 1, r));
        }
    }
    ~Group() { m_host.UnInitialize(); }

    GpsExportHandle Open(Timeline& timeline, bool file)
    {
        char rows[kChannels][MAX_PATH] = {};
        const int channels[kChannels] = {1, 2, 3, 4};
        for (int i = 0; i < kChannels; ++i) std::strncpy(rows[i], m_paths[i].c_str(), MAX_PATH - 1);
        GpsExportHandle job = nullptr;
        if (m_host.OpenFile("libmerrow_fake.so", rows, channels, kChannels, &job) != 0) return nullptr;
        if (file) {
            m_host.ExportFile(job, GPS_EXPORT_KML, (m_out.Path() / ("track" + std::to_string(++m_exports))).c_str());
        } else {
            m_host.SetBFrameCallBack(job, &timeline, Timeline::OnFrame);
        }
        m_host.SetEndCallBack(job, &timeline, Timeline::OnEnd);
        return job;
    }

    HorvendHost& Host() { return m_host; }

private:
    ProgramFolder m_folder;
    HorvendHost m_host;
    testsupport::TempDir m_recordings;
    testsupport::TempDir m_out;
    std::vector<std::string> m_paths;
    int m_exports = 0;
};

Group& TheGroup()
{
    static Group group;
    return group;
}

void Report(benchmark::State& state, double seconds)
{
    state.counters["x_realtime"] = kSeconds / seconds;
}

// As the export dialog runs it: started, paced by the readers' 10 ms cycle
// and the clock at 100 times real time. Frames go to the callback, so the
// time of the last one shows when reading ended.
void BM_StartedExport(benchmark::State& state)
{
    Group& group = TheGroup();
    for (auto _ : state) {
        Timeline timeline;
        const GpsExportHandle job = group.Open(timeline, false);
        group.Host().Start(job, 0, 0);
        {
            std::unique_lock lock(timeline.mutex);
            timeline.ended.wait(lock, [&] { return timeline.end; });
        }
        const double end = timeline.Since(Clock::now());
        group.Host().Stop(job);
        group.Host().CloseFile(job);
        state.SetIterationTime(end);
        state.counters["reading_s"] = static_cast<double>(timeline.lastFrameUs) / 1e6;
        state.counters["end_s"] = end;
        Report(state, end);
    }
}
BENCHMARK(BM_StartedExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same group into a KML file, read through on the calling thread.
void BM_ReadThroughExport(benchmark::State& state)
{
    Group& group = TheGroup();
    for (auto _ : state) {
        Timeline timeline;
        const GpsExportHandle job = group.Open(timeline, true);
        group.Host().ReadInfoFrame(job);
        group.Host().CloseFile(job);
        const double seconds = timeline.Since(Clock::now());
        state.SetIterationTime(seconds);
        Report(state, seconds);
    }
}
BENCHMARK(BM_ReadThroughExport)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
