// Cost of showing a picture in a pane: scale and convert into the off-screen
// display, one picture per handle in turn on one thread. Arguments: handles,
// picture width and height, pane width and height: D1 (704 x 576) in a
// 480 x 270 pane, and 1080p in the panes of four channels in the program's
// window as it opens (374 x 198) and over a full 1920 x 1080 screen
// (953 x 496). items_per_second is frames per second on one core.

#include "AVShow.h"
#include "ColourBars.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void DrawIntoPanes(benchmark::State& state)
{
    const int handles = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const colourbars::Picture picture =
        colourbars::MakeBars(width, height,
                             {colourbars::kWhite, colourbars::kRed, colourbars::kGreen, colourbars::kBlue,
                              colourbars::kBlack, colourbars::kWhite, colourbars::kRed, colourbars::kGreen});
    std::vector<HWND> windows;
    std::vector<int> draws;
    for (int i = 0; i < handles; ++i) {
        windows.push_back(RegisterWindow(nullptr, {}));
        SetWindowClientSize(windows.back(), static_cast<int>(state.range(3)),
                            static_cast<int>(state.range(4)));
        int handle = 0;
        AVSHOW_DWOpenDraw(&handle);
        AVSHOW_DWSetHwnd(handle, windows.back());
        AVSHOW_DWInitDraw(handle, width, height, 0);
        draws.push_back(handle);
    }
    std::int64_t pts = 0;
    for (auto _ : state) {
        for (int handle : draws) {
            const int result = AVSHOW_DWDrawYUV420(handle, picture.y.data(), width, picture.u.data(),
                                                   picture.v.data(), width / 2, 0, pts);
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

BENCHMARK(DrawIntoPanes)
    ->Args({1, 704, 576, 480, 270})
    ->Args({16, 704, 576, 480, 270})
    ->Args({4, 1920, 1080, 374, 198})
    ->Args({4, 1920, 1080, 953, 496})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
