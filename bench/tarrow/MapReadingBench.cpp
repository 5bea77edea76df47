// What a GPS reading costs the user-interface thread on a shown map while a
// group plays: the calls the main window makes for each reading that
// reaches the map (a track point when tracks are on, the selected vehicle
// moved with its popup, the centre set) and the repaints that follow (the
// vehicle and its popup at once, the map thread's picture of the followed
// view when it arrives). The map thread draws meanwhile at its own low
// priority; its time is not counted.
//
// Reported as the user-interface thread's CPU time per reading (manual time,
// ms; "paints" per reading beside it), the map 640x420 at level 16 (shown at
// the offline data's closest, 12) following a vehicle driving circles at
// 60 km/h, with the length of the track shown before as the argument: 0
// (TRACKGPS off, the default), 3,600 and 36,000 points (an hour and ten of
// one reading a second, all in view). The map moves at most once per
// [MAP] CARTIMEOUT and per reading the recording holds (one a second), so
// the time per second of play is at most the time per reading.
//
// Run: taskset -c 7 build-release/bench/map_reading_bench

#include "GpsTrack.h"
#include "Tarrow.h"
#include "TarrowTest.h"
#include "WinWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLoadMs = 120000;
// A reading's repaints are over once the map has not painted for this long.
constexpr int kQuietMs = 150;
constexpr int kReadings = 60; // a minute of play

HWND g_frame = nullptr;

std::wstring Degrees(double value)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%.07f", value);
    return text;
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Counts the map window's paints and ends an event loop once they have
// stopped for kQuietMs; the loop waits for events without spinning.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QWidget* map)
    {
        map->installEventFilter(this);
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(kQuietMs);
        connect(&m_quiet, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    }

    int Paints() const { return m_paints; }

    // Runs the events until the map painted and then stopped painting;
    // false when it did not paint within `milliseconds`.
    bool UntilQuiet(int milliseconds)
    {
        const int before = m_paints;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        limit.start(milliseconds);
        m_waiting = true;
        m_loop.exec();
        m_waiting = false;
        m_quiet.stop();
        return m_paints > before;
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints;
            if (m_waiting) m_quiet.start();
        }
        return false;
    }

private:
    QEventLoop m_loop;
    QTimer m_quiet;
    int m_paints = 0;
    bool m_waiting = false;
};

bool ProcessUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// A map following a vehicle that has driven `trackPoints` readings with its
// track shown (none when 0), told each reading as the main window tells it.
class FollowedMap
{
public:
    explicit FollowedMap(int trackPoints)
    {
        testkit::TrackStart start;
        start.speedKmh = 60;
        start.turnDegreesPerSecond = 1;
        m_drive = testkit::MakeGpsTrack(start, trackPoints + kReadings + 2);
        m_next = static_cast<size_t>(trackPoints);
        const testkit::GpsSample& first = m_drive[m_next];
        if (MAP_InitMapW(0, g_frame, 16, Degrees(first.longitude).c_str(), Degrees(first.latitude).c_str(), 0,
                         L"default", 1, L"0,1,3", &m_map) != 0 ||
            !ProcessUntil([this] { return MAP_IsLoadComplete(m_map) == 0; }, kLoadMs))
            return;
        MAP_InsertVehicle(m_map, 0);
        MAP_SetVehicleNameW(m_map, 0, L"BUS 0042");
        if (trackPoints > 0) {
            MAP_TKInsertTrack(m_map, &m_track);
            for (int i = 0; i < trackPoints; ++i)
                MAP_TKPushPointW(m_track, Degrees(m_drive[static_cast<size_t>(i)].longitude).c_str(),
                                 Degrees(m_drive[static_cast<size_t>(i)].latitude).c_str());
            MAP_TKDrawPoint(m_track);
        }
        m_watch = std::make_unique<PaintWatch>(TarrowMapWidget(m_map));
        // The first reading places the vehicle and opens its popup.
        Tell();
        MAP_SelectVehicle(m_map, 0);
        m_loaded = m_watch->UntilQuiet(kLoadMs);
    }

    ~FollowedMap()
    {
        m_watch.reset();
        if (m_map == 0) return;
        MAP_FreeMap(m_map);
        ProcessUntil([this] { return TarrowMapWidget(m_map) == nullptr; }, kLoadMs);
    }

    bool Loaded() const { return m_loaded; }
    PaintWatch& Watch() { return *m_watch; }

    // The next reading: a track point when the track shows, the vehicle
    // moved with its popup (the main window's form and length), the centre
    // set at `zoom`.
    void Tell(int zoom = 16)
    {
        const testkit::GpsSample& at = m_drive[m_next++];
        const std::wstring longitude = Degrees(at.longitude);
        const std::wstring latitude = Degrees(at.latitude);
        if (m_track != 0) {
            MAP_TKPushPointW(m_track, longitude.c_str(), latitude.c_str());
            MAP_TKDrawPoint(m_track);
        }
        const std::wstring popup =
            L"<span class ='b'>Time:</span>2024-03-01 10:00:" + std::to_wstring(m_next % 60) +
            L"<br/><span class ='b'>Speed:</span>60.0 km/h<br/>"
            L"<span class ='b'>Position:</span>" +
            longitude + L", " + latitude + L"<br/><span class ='b'>Status:</span>ACC ON<br/>&nbsp;";
        MAP_UpdateVehicleW(m_map, 0, longitude.c_str(), latitude.c_str(), (at.course + 22) / 45, 0,
                           L"60.0 km/h", L"", popup.c_str());
        MAP_SetCenterW(m_map, longitude.c_str(), latitude.c_str(), zoom, 0);
    }

private:
    std::vector<testkit::GpsSample> m_drive;
    size_t m_next = 0;
    int m_map = 0;
    int m_track = 0;
    std::unique_ptr<PaintWatch> m_watch;
    bool m_loaded = false;
};

// Runs `tell` per iteration and counts the user-interface thread's CPU time
// until the map's repaints are over.
template <typename Tell> void Measure(benchmark::State& state, FollowedMap& map, Tell tell)
{
    if (!map.Loaded()) {
        state.SkipWithError("the map did not load");
        return;
    }
    const int paintsBefore = map.Watch().Paints();
    for (auto _ : state) {
        const double cpu = ThreadCpuSeconds();
        tell();
        if (!map.Watch().UntilQuiet(kLoadMs)) {
            state.SkipWithError("the map did not paint");
            return;
        }
        state.SetIterationTime(ThreadCpuSeconds() - cpu);
    }
    state.counters["paints"] = benchmark::Counter(static_cast<double>(map.Watch().Paints() - paintsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

void Reading(benchmark::State& state)
{
    FollowedMap map(static_cast<int>(state.range(0)));
    Measure(state, map, [&] { map.Tell(); });
}
BENCHMARK(Reading)
    ->ArgName("track")
    ->Arg(0)
    ->Arg(3600)
    ->Arg(36000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kReadings);

// A reading at another scale (levels 11 and 12 in turn): the track is
// drawn afresh, as when the followed view leaves the track's picture
// (every 256 pixels driven).
void ReadingAtAnotherScale(benchmark::State& state)
{
    FollowedMap map(static_cast<int>(state.range(0)));
    int zoom = 12;
    Measure(state, map, [&] {
        zoom = zoom == 12 ? 11 : 12;
        map.Tell(zoom);
    });
}
BENCHMARK(ReadingAtAnotherScale)
    ->ArgName("track")
    ->Arg(3600)
    ->Arg(36000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Marble's caches in a folder of the bench's own.
    QTemporaryDir home;
    setenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit().constData(), 1);
    QApplication application(argc, argv);
    QWidget frame;
    frame.resize(640, 420);
    frame.show();
    g_frame = RegisterWindow(&frame, {});
    MAP_Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MAP_UnInitialize();
    UnregisterWindow(g_frame);
    return 0;
}
