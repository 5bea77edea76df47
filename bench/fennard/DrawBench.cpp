// Cost of showing a D1 picture (704 x 576) in a 480 x 270 pane: scale and
// convert into the off-screen display, one picture per handle in turn on one
// thread. items_per_second is frames per second on one core.

#include "AVShow.h"
#include "ColourBars.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void DrawIntoPanes(benchmark::State& state)
{
    const int handles = static_cast<int>(state.range(0));
    const colourbars::Picture picture =
        colourbars::MakeBars(704, 576,
                             {colourbars::kWhite, colourbars::kRed, colourbars::kGreen, colourbars::kBlue,
                              colourbars::kBlack, colourbars::kWhite, colourbars::kRed, colourbars::kGreen});
    std::vector<HWND> windows;
    std::vector<int> draws;
    for (int i = 0; i < handles; ++i) {
        windows.push_back(RegisterWindow(nullptr, {}));
        SetWindowClientSize(windows.back(), 480, 270);
        int handle = 0;
        AVSHOW_DWOpenDraw(&handle);
        AVSHOW_DWSetHwnd(handle, windows.back());
        AVSHOW_DWInitDraw(handle, 704, 576, 0);
        draws.push_back(handle);
    }
    std::int64_t pts = 0;
    for (auto _ : state) {
        for (int handle : draws) {
            const int result = AVSHOW_DWDrawYUV420(handle, picture.y.data(), 704, picture.u.data(),
                                                   picture.v.data(), 352, 0, pts);
            benchmark::DoNotOptimize(result);
        }
        pts += 40000;
    }
    state.SetItemsProcessed(state.iterations() * handles);
    for (int handle : draws)
        AVSHOW_DWCloseDraw(handle);
    for (HWND wnd : windows)
        UnregisterWindow(wnd);
}

BENCHMARK(DrawIntoPanes)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
