// Cost of painting one curve window 1920 x 300 pixels over a whole day of
// samples at 25 Hz (2,160,000 frames), as the window paints itself: the
// background, axis, grid and the series. Reported as the time per paint
// (real_time, milliseconds). The view shows the whole day, or five minutes
// of it (zoomed in as far as the window goes).
//
// - speed: every frame's point is kept (a GPS feed appends each one);
// - sensor: X, Y and Z, kept at most one point a second by the merge rule;
// - lanes: the eight I/O lanes with a status block per frame.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen bench/curves_bench

#include "ImgBase.h"
#include "WndIO.h"
#include "WndSensor.h"
#include "WndSpeedCurve.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 300;
constexpr int kFrames = 86400 * 25;
constexpr int64_t kFrameMicroseconds = 40'000;

_tagRecFileInfo WholeDay()
{
    _tagRecFileInfo info{};
    info.start.wYear = 2024;
    info.start.wMonth = 1;
    info.start.wDay = 15;
    info.durationMs = 86400 * 1000 - 1;
    return info;
}

template <typename Window> std::unique_ptr<Window> MakeWindow()
{
    auto window = std::make_unique<Window>();
    window->Create(nullptr, mfcx::Rect(0, 0, kWidth, kHeight), 1, false);
    window->resize(kWidth, kHeight);
    QApplication::processEvents();
    const _tagRecFileInfo info = WholeDay();
    window->SetFileInfo(&info);
    return window;
}

void Paint(benchmark::State& state, CWndCurveBase& window)
{
    if (state.range(0) != 0) window.SetVisibleRange(43200, 43500); // five minutes at noon
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        mfcx::DC dc(&painter);
        window.PaintWindow(dc);
    }
    state.SetLabel(state.range(0) != 0 ? "5 minutes" : "whole day");
}

void SpeedCurve(benchmark::State& state)
{
    static const std::unique_ptr<CWndSpeedCurve> window = [] {
        auto made = MakeWindow<CWndSpeedCurve>();
        std::mt19937 random(3);
        std::uniform_int_distribution<int> jitter(-2, 2);
        for (int i = 0; i < kFrames; ++i)
            made->AddSpeed(i * kFrameMicroseconds,
                           static_cast<uint32_t>(60 + 50 * std::sin(i / 90000.0) + jitter(random)));
        return made;
    }();
    Paint(state, *window);
}

void SensorCurve(benchmark::State& state)
{
    static const std::unique_ptr<CWndSensor> window = [] {
        auto made = MakeWindow<CWndSensor>();
        std::mt19937 random(5);
        std::normal_distribution<double> jitter(0, 40);
        for (int i = 0; i < kFrames; ++i)
            made->AddSample(i * kFrameMicroseconds, static_cast<int32_t>(jitter(random)),
                            static_cast<int32_t>(jitter(random)), static_cast<int32_t>(1024 + jitter(random)));
        return made;
    }();
    Paint(state, *window);
}

void IOLanes(benchmark::State& state)
{
    static const std::unique_ptr<CWndIO> window = [] {
        auto made = MakeWindow<CWndIO>();
        made->ResetTimeRange();
        for (int i = 0; i < kFrames; ++i) {
            // Inputs that change every few seconds to every few minutes.
            uint8_t bits = 0;
            for (int lane = 0; lane < 8; ++lane)
                if ((i / (25 * (3 << lane))) % 2 != 0) bits |= static_cast<uint8_t>(1 << lane);
            made->AddIOState(i * kFrameMicroseconds, bits, 0);
        }
        return made;
    }();
    Paint(state, *window);
}

} // namespace

BENCHMARK(SpeedCurve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SensorCurve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IOLanes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    CImgBase::SInitGuidPlus();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
