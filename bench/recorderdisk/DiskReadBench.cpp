// Reading a recording from a recorder disk: one unit of 64 MiB holding
// 2400 frames of 24 KiB (96 s at 25 frames per second, a key frame each
// second) on one channel, plain and enciphered.
// - ReadRecording: every frame of the recording through DR_ReadFrame, from
//   its start; bytes per second are payload bytes.
// - SeekTime: a seek by time to a second of the recording and the frame
//   there, the second changing each time.
// - KeyFrameSteps: every key frame of the recording by forward steps.
// Every read comes from the page cache after the first pass.

#include "DiskImage.h"
#include "TestSupport.h"
#include "VostrelRead.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace diskfixture;

namespace {

constexpr int kFrames = 2400;
constexpr int kFrameRate = 25;
// 24 << 10 is 24,576 bytes of payload in every frame.
constexpr uint32_t kPayload = 24 << 10;
constexpr uint32_t kStart = 1709629200; // 2024-03-05 09:00:00

class RecordingImage
{
public:
    explicit RecordingImage(int32_t encrypt)
    {
        MediaPart media;
        media.blkCount = 1;
        // One block of 64 << 20 bytes; the 2400 payloads of 24 KiB take 56.25 MiB of it.
        media.blkSize = 64 << 20;
        media.encrypt = encrypt;
        media.cipherCode = "k3y";
        Unit unit;
        // A fixed seed gives the payload the same bytes in each run, and one payload is shared by
        // every frame.
        std::mt19937 random(7);
        Bytes payload(kPayload);
        for (uint8_t& byte : payload)
            byte = static_cast<uint8_t>(random());
        for (int i = 0; i < kFrames; ++i) {
            // Timestamps are in microseconds: frame i sits i * 40000 after the start, so frame 25
            // is exactly one second in. Multiplying before dividing by the rate keeps that exact.
            const int64_t pts = int64_t{kStart} * 1000000 + int64_t{i} * 1000000 / kFrameRate;
            // Every 25th frame, counting from frame 0, is a key frame: 96 in all.
            unit.frames.push_back({pts, i % kFrameRate == 0 ? kKeyFrame : kVideoFrame, 0, payload});
        }
        media.units = {unit};
        DiskImage image;
        image.style = TableStyle::None;
        Partition partition;
        partition.startLba = 0;
        partition.media = std::move(media);
        // Taken before the partition is moved into the image, since the move leaves this partition
        // moved-from.
        m_length = PartitionBytes(partition);
        image.partitions.push_back(std::move(partition));
        WriteDiskImage(Path(), image);
    }

    std::string Path() const { return m_folder.Folder() + "unit.img"; }

    CReadDisk* Open() const
    {
        // The 64-bit length is passed as its low and high 32-bit halves.
        return DR_Read_Init(Path().c_str(), 0, 0, static_cast<uint32_t>(m_length),
                            static_cast<uint32_t>(m_length >> 32));
    }

    // The recording of channel 0 from the search.
    RecordItem_t Record() const
    {
        CSearchDisk* search = DR_Search_Init(Path().c_str(), 0, 0, static_cast<uint32_t>(m_length),
                                             static_cast<uint32_t>(m_length >> 32));
        CCommList<RecordItem_t> list;
        DR_SearchUnit(search, 0, &list, nullptr);
        // With no record found, a default RecordItem_t is returned.
        const RecordItem_t record = list.head != nullptr ? list.head->data : RecordItem_t{};
        // The list is freed before the search it came from is quit.
        DR_FreeSearch(&list);
        DR_Search_Quit(search);
        return record;
    }

    static const RecordingImage& Of(int32_t encrypt)
    {
        // Both images are built and written on the first call, whatever the argument, and kept
        // until the program ends. Any argument other than 2 gives the plain one.
        static const RecordingImage plain(0);
        static const RecordingImage enciphered(2);
        return encrypt == 2 ? enciphered : plain;
    }

private:
    testsupport::TempDir m_folder;
    uint64_t m_length = 0;
};

void ReadRecording(benchmark::State& state)
{
    const RecordingImage& image = RecordingImage::Of(static_cast<int32_t>(state.range(0)));
    CReadDisk* disk = image.Open();
    const RecordItem_t record = image.Record();
    // One frame pointer is handed to every read and released once after the loop.
    uint8_t* data = nullptr;
    int64_t frames = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        // A new stream each iteration, so every pass reads from the recording's first frame.
        ReadStream_t* stream = DR_StartRead(disk, 0, &record);
        DiskFrameHead_t head;
        while (DR_ReadFrame(disk, stream, &head, &data) == 0) {
            ++frames;
            bytes += head.length;
        }
        DR_StopRead(disk, stream);
    }
    // Each pass must yield all 2400 frames; fewer means the reads stopped early.
    if (frames != kFrames * static_cast<int64_t>(state.iterations())) state.SkipWithError("frames missing");
    state.SetBytesProcessed(bytes);
    // kIsRate divides the frame total by the elapsed time.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    DR_FreeFrame(&data);
    DR_Read_Quit(disk);
}
BENCHMARK(ReadRecording)->Arg(0)->Arg(2)->ArgNames({"encrypt"})->Unit(benchmark::kMillisecond);

void SeekTime(benchmark::State& state)
{
    const RecordingImage& image = RecordingImage::Of(static_cast<int32_t>(state.range(0)));
    CReadDisk* disk = image.Open();
    const RecordItem_t record = image.Record();
    // One stream, started once, serves every seek.
    ReadStream_t* stream = DR_StartRead(disk, 0, &record);
    uint8_t* data = nullptr;
    int second = 0;
    for (auto _ : state) {
        // In microseconds, as the frames' timestamps are.
        const int64_t time = (int64_t{kStart} + second) * 1000000;
        DiskFrameHead_t head;
        if (DR_SeekTime(disk, stream, &time) != 0 || DR_ReadFrame(disk, stream, &head, &data) != 0) {
            state.SkipWithError("seek failed");
            break;
        }
        // 37 and 96 share no factor, so the seconds run 0, 37, 74, 15, 52 and on through all 96
        // before repeating.
        second = (second + 37) % (kFrames / kFrameRate);
    }
    DR_FreeFrame(&data);
    DR_Read_Quit(disk);
}
BENCHMARK(SeekTime)->Arg(0)->Arg(2)->ArgNames({"encrypt"})->Unit(benchmark::kMicrosecond);

void KeyFrameSteps(benchmark::State& state)
{
    // Only the plain image is stepped.
    const RecordingImage& image = RecordingImage::Of(0);
    CReadDisk* disk = image.Open();
    const RecordItem_t record = image.Record();
    uint8_t* data = nullptr;
    int64_t steps = 0;
    for (auto _ : state) {
        ReadStream_t* stream = DR_StartRead(disk, 0, &record);
        DiskFrameHead_t head;
        // This recording gives 96 key frames a pass.
        while (DR_ReadNextIFrame(disk, stream, &head, &data) == 0)
            ++steps;
        DR_StopRead(disk, stream);
    }
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    DR_FreeFrame(&data);
    DR_Read_Quit(disk);
}
BENCHMARK(KeyFrameSteps)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
