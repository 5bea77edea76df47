// The MP4 plug-in's open of a camera recording cut before its movie box was
// written, whose pictures it finds by scanning the media data: ten minutes
// of 1280 x 720 pictures at 25 frames a second (a key frame a second, its
// parameter sets in front) with 16 kHz AAC sound between them.
// - OpenCut: the open (the scan) and the close; bytes per second are of the
//   file. Counter read_ratio: bytes the open read from the file (rchar of
//   /proc/self/io) over the file's size.
// - PlainRead: plain sequential reads of the same file, the floor.

#include "Mp4File.h"
#include "PluginHost.h"
#include "PluginTestSupport.h"
#include "SoundFrames.h"
#include "VideoEncoder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSeconds = 600;
constexpr int kFrameRate = 25;
constexpr int64_t kSecond = 1000000;

class Fixture
{
public:
    Fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "zv-mp4-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        // One second of pictures and sound, repeated: each second starts
        // with a key frame, so the numbering restarts as in a real stream.
        const std::vector<testkit::MediaFrame> second =
            testkit::EncodeVideo({.width = 1280, .height = 720, .gop = kFrameRate}, kFrameRate);
        const std::vector<testkit::MediaFrame> sound =
            testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 16000}, 16).frames;
        mp4fixture::Mp4Content content;
        for (int s = 0; s < kSeconds; ++s) {
            for (testkit::MediaFrame frame : second) {
                frame.pts += s * kSecond;
                content.pictures.push_back(std::move(frame));
            }
            for (testkit::MediaFrame frame : sound) {
                if (frame.pts >= kSecond) break;
                frame.pts += s * kSecond;
                content.sound.push_back(std::move(frame));
            }
        }
        path = (m_folder / "CH1_N_240301_110000-1.mp4").string();
        mp4fixture::WriteCutMp4(path, content, {});
        bytes = static_cast<int64_t>(fs::file_size(path));
    }
    ~Fixture() { fs::remove_all(m_folder); }

    std::string path;
    int64_t bytes = 0;

private:
    fs::path m_folder;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Bytes this process has read through read calls so far.
int64_t ReadChars()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

void OpenCut(benchmark::State& state)
{
    Fixture& f = Shared();
    PluginHost host(MP4_PLUGIN);
    int64_t read = 0;
    for (auto _ : state) {
        const int64_t before = ReadChars();
        plugintest::Reader reader(host, f.path, 0);
        if (reader.openResult != 0) state.SkipWithError("the cut file does not open");
        read += ReadChars() - before;
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["read_ratio"] =
        static_cast<double>(read) / static_cast<double>(state.iterations() * f.bytes);
}

void PlainRead(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const int fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
        while (read(fd, buffer.data(), buffer.size()) > 0)
            benchmark::DoNotOptimize(buffer.data());
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

} // namespace

BENCHMARK(OpenCut)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
