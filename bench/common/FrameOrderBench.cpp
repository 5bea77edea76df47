// The judgement of frames out of their place in time over 100,000 frames of
// 200 bytes held in memory (the reader's own cost left out), asked about
// every frame as a reader asks: time per frame.
// - Continuous: pictures 40 ms apart; no frame breaks away.
// - SecondsApart: pictures 2 s apart (a recorder's time-lapse); every frame
//   breaks away and none comes back, so each one's look behind is the cost.
// - CopiesInserted: pictures 40 ms apart with 4 KiB of frames from 30 s on
//   inserted every 2 MiB; each copy is passed over.

#include "FrameOrder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t kFrameBytes = 200;
constexpr int kFrames = 100000;

std::vector<CFrameOrder::TimedFrame> Frames(int64_t stepMicros, bool copies)
{
    std::vector<CFrameOrder::TimedFrame> frames;
    constexpr int kEvery = (2 << 20) / kFrameBytes;
    constexpr int kCopied = 4096 / kFrameBytes;
    for (int i = 0, copied = 0; static_cast<int>(frames.size()) < kFrames; ++i) {
        const int64_t offset = static_cast<int64_t>(frames.size()) * kFrameBytes;
        int64_t pts = int64_t{i - copied} * stepMicros;
        if (copies && i % kEvery >= kEvery - kCopied) {
            pts += 30000000;
            ++copied;
        }
        frames.push_back({offset, offset + kFrameBytes, pts, {}});
    }
    return frames;
}

void Judge(benchmark::State& state, int64_t stepMicros, bool copies)
{
    const std::vector<CFrameOrder::TimedFrame> frames = Frames(stepMicros, copies);
    const CFrameOrder::NextFrame next = [&](int64_t from, int64_t limit) -> std::optional<CFrameOrder::TimedFrame> {
        const size_t at = static_cast<size_t>((from + kFrameBytes - 1) / kFrameBytes);
        if (at >= frames.size() || frames[at].offset >= limit) return std::nullopt;
        return frames[at];
    };
    int64_t passed = 0;
    for (auto _ : state) {
        CFrameOrder order;
        for (size_t i = 0; i < frames.size();) {
            const std::optional<int64_t> resume = order.OutOfPlaceUntil(frames[i], next);
            if (!resume) {
                ++i;
                continue;
            }
            passed += *resume - frames[i].offset;
            i = static_cast<size_t>(*resume / kFrameBytes);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["passed_bytes"] = benchmark::Counter(static_cast<double>(passed) / state.iterations());
}

void Continuous(benchmark::State& state)
{
    Judge(state, 40000, false);
}
void SecondsApart(benchmark::State& state)
{
    Judge(state, 2000000, false);
}
void CopiesInserted(benchmark::State& state)
{
    Judge(state, 40000, true);
}

} // namespace

BENCHMARK(Continuous)->Unit(benchmark::kMillisecond);
BENCHMARK(SecondsApart)->Unit(benchmark::kMillisecond);
BENCHMARK(CopiesInserted)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
