// An elementary stream from any bytes, read from memory: the frame library
// indexes it through a name of its family (a link to the file in memory),
// reads it through with a small buffer and a large one, steps its key frames
// both ways and seeks; nothing may crash or hang.

#include "PluginFuzz.h"
#include "OutFile.h"
#include "VorskApi.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxReads = 100000;

// A folder of the process with the family's name linked to the memory file.
class NamedLink
{
public:
    NamedLink(const std::string& target, const char* name)
        : m_folder(std::filesystem::temp_directory_path() / ("zv-vorsk-fuzz-" + std::to_string(getpid()))),
          m_path((m_folder / name).string())
    {
        std::filesystem::create_directories(m_folder);
        std::filesystem::remove(m_path);
        std::filesystem::create_symlink(target, m_path);
    }
    ~NamedLink()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    NamedLink(const NamedLink&) = delete;
    NamedLink& operator=(const NamedLink&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::string m_path;
};

void Exercise(CFF_VorskApi& library, const std::string& path, uint32_t bufferSize)
{
    void* handle = library.Open(path.c_str(), 0, nullptr);
    if (handle == nullptr) return;
    stFF_FileInfo_t info{};
    library.GetFileInfoByHandle(handle, &info);
    std::vector<uint8_t> buffer(bufferSize);
    stFF_AVFrame_t frame;
    frame.buffer = buffer.data();
    frame.bufferSize = bufferSize;
    int reads = 0;
    while (reads++ < kMaxReads && library.ReadFrame(handle, &frame) == 0) {
        if (frame.length > 0) pluginfuzz::g_touched = static_cast<uint8_t>(buffer[0] + buffer[frame.length - 1]);
    }
    for (int64_t ms : {int64_t{0}, int64_t{1000}, int64_t{-1}, int64_t{info.durationMs}}) {
        library.SeekFrameByPts(handle, 0, ms);
        library.ReadNextIFrame(handle, &frame, 1);
        library.ReadPreIFrame(handle, &frame, 1);
    }
    while (reads++ < kMaxReads && library.ReadPreIFrame(handle, &frame, 1) == 0) {
    }
    library.Close(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    static const NamedLink h264(file.Path(), "U20240301-090000-0N1-000000000005.264");
    static const NamedLink h265(file.Path(), "U20240301-090000-0A2-000000000005.265");
    {
        testkit::OutFile out(file.Fd());
        if (size > 0) out.Write(0, std::span(data, size));
    }
    CFF_VorskApi library(1, 16, 1);
    Exercise(library, h264.Path(), 64);
    Exercise(library, h264.Path(), 1 << 20);
    Exercise(library, h265.Path(), 1 << 20);
    return 0;
}
