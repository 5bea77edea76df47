// The disk search over a year of recording: a sparse disk image of 4400
// storage units of 256 MiB (1.1 TiB), 12 units a day for 365 days, each unit
// two hours of one-minute records on four channels (120 segments a channel)
// and one event.
// - SearchDay: the search of one day (all channels, no filter), the next day
//   at each iteration; time per iteration is the time per day. Counters:
//   records per day and the bytes the search read from the image per day.
// - ReadSameBytes: reading that many bytes of the image sequentially, in
//   the search cache's chunks (the same span each time); the ratio of
//   SearchDay to it is the figure.
// - DayList: the list of recording days.
// Every read comes from the page cache after the first pass; on a disk the
// search's reads are scattered (a few per unit) while the plain read is not.

#include "DiskImage.h"
#include "SearchPart.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace diskfixture;

namespace {

constexpr int kDays = 365;
constexpr int kUnitsPerDay = 12;
constexpr uint32_t kChannels = 4;
constexpr uint32_t kUnitCount = 4400;
constexpr uint32_t kUnitSize = 256u << 20;

uint32_t DayStart(int day)
{
    return static_cast<uint32_t>(DiskSeconds(2023, 1, 1) + int64_t{day} * 86400);
}

class YearImage
{
public:
    YearImage()
    {
        MediaPart media;
        media.blkCount = kUnitCount;
        media.blkSize = kUnitSize;
        for (int day = 0; day < kDays; ++day) {
            for (int u = 0; u < kUnitsPerDay; ++u) {
                const uint32_t number = static_cast<uint32_t>(day * kUnitsPerDay + u);
                const uint32_t start = DayStart(day) + static_cast<uint32_t>(u) * 7200;
                Unit unit;
                unit.number = number;
                unit.recSeq = number + 1;
                unit.recTime = start;
                unit.channelBitmap = (1u << kChannels) - 1;
                unit.preRecTime = 10;
                unit.almDelayTime = 30;
                UnitIndexData index;
                for (uint32_t c = 0; c < kChannels; ++c) {
                    for (uint32_t minute = 0; minute < 120; ++minute) {
                        const uint32_t s = start + minute * 60;
                        index.segments[c].push_back(
                            {s, s + 59, minute * 1000000, minute * 1000000 + 999999, 999999});
                    }
                }
                index.events = {{0x4, int64_t{start + 3000} * 1000000, 0}};
                unit.index = std::move(index);
                media.units.push_back(std::move(unit));
            }
        }
        DiskImage image;
        image.style = TableStyle::None;
        Partition partition;
        partition.startLba = 0;
        partition.media = std::move(media);
        m_length = PartitionBytes(partition);
        image.partitions.push_back(std::move(partition));
        WriteDiskImage(Path(), image);
    }
    std::string Path() const { return m_folder.Folder() + "year.img"; }
    uint64_t Length() const { return m_length; }

    static const YearImage& Instance()
    {
        static const YearImage image;
        return image;
    }

private:
    testsupport::TempDir m_folder;
    uint64_t m_length = 0;
};

PartOpenParam Param()
{
    PartOpenParam param;
    param.devicePath = YearImage::Instance().Path();
    param.partitionLength = YearImage::Instance().Length();
    return param;
}

// Bytes one day's search reads from the image, on average over the year.
uint64_t BytesPerDay()
{
    static const uint64_t bytes = [] {
        CSearchPart part;
        if (!part.Open(Param())) throw std::runtime_error("the year's image has no valid header");
        const uint64_t before = part.Device().DeviceBytes();
        for (int day = 0; day < kDays; ++day) {
            std::vector<RecordItem_t> records;
            part.Search({0, DayStart(day), DayStart(day) + 86399, -1}, 0, records);
        }
        return (part.Device().DeviceBytes() - before) / kDays;
    }();
    return bytes;
}

void SearchDay(benchmark::State& state)
{
    CSearchPart part;
    if (!part.Open(Param())) {
        state.SkipWithError("the year's image has no valid header");
        return;
    }
    int day = 0;
    size_t records = 0;
    const uint64_t before = part.Device().DeviceBytes();
    for (auto _ : state) {
        std::vector<RecordItem_t> found;
        part.Search({0, DayStart(day), DayStart(day) + 86399, -1}, 0, found);
        records += found.size();
        benchmark::DoNotOptimize(found.data());
        day = (day + 1) % kDays;
    }
    const double days = static_cast<double>(state.iterations());
    state.counters["records/day"] = static_cast<double>(records) / days;
    state.counters["bytes read/day"] = static_cast<double>(part.Device().DeviceBytes() - before) / days;
}
BENCHMARK(SearchDay)->Unit(benchmark::kMillisecond);

void ReadSameBytes(benchmark::State& state)
{
    const uint64_t bytes = BytesPerDay();
    const int fd = open(YearImage::Instance().Path().c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> buffer(1024000);
    // The same span each time, so that it is as cached as the search's reads.
    for (auto _ : state) {
        for (uint64_t done = 0; done < bytes;) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(buffer.size(), bytes - done));
            if (pread(fd, buffer.data(), chunk, static_cast<off_t>(done)) <= 0) break;
            done += chunk;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    close(fd);
    state.counters["bytes read/day"] = static_cast<double>(bytes);
}
BENCHMARK(ReadSameBytes)->Unit(benchmark::kMillisecond);

void DayList(benchmark::State& state)
{
    CSearchPart part;
    if (!part.Open(Param())) {
        state.SkipWithError("the year's image has no valid header");
        return;
    }
    size_t days = 0;
    for (auto _ : state) {
        std::vector<uint32_t> found;
        part.CollectDays(found);
        days = found.size();
    }
    state.counters["days"] = static_cast<double>(days);
}
BENCHMARK(DayList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
