// A .264 recording from any bytes: the input is the compact form the fixture
// writer makes (the file without its index area's hole), expanded into one
// file per process that every run rewrites. The reader opens it for two
// channels and reads it through, seeks and steps; nothing may crash or hang.

#include "DaxFile.h"
#include "PluginFuzz.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>

namespace {

// Bounds a run even if a fault made the reader go round in circles.
constexpr int kMaxReads = 200000;

// The folder of the process's recording, removed at exit.
class RecordingFile
{
public:
    RecordingFile()
        : m_folder(std::filesystem::temp_directory_path() / ("zv-dax-fuzz-" + std::to_string(getpid()))),
          m_path((m_folder / "R20240301-100000N_025_3.264").string())
    {
        std::filesystem::create_directories(m_folder);
    }
    ~RecordingFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::string m_path;
};

void Exercise(const char* path, int channel)
{
    void* handle = nullptr;
    if (AVFILE_FEOpenFile(path, channel, nullptr, 0, 0, &handle) != 0) return;
    _tagRecFileInfo info{};
    AVFILE_FEGetFileInfo(handle, &info);
    _tagFrameInfo frame{};
    _tagFrameInfo extra{};
    int reads = 0;
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && AVFILE_FEReadFrame(handle, &frame, &extra) == 0)
        pluginfuzz::Touch(frame);
    const int64_t begin = info.beginPts;
    const int64_t end = info.endPts;
    for (int64_t pts : {begin, begin / 2 + end / 2, end, int64_t{0}}) {
        AVFILE_FESeekIFrame(handle, pts);
        if (AVFILE_FEBackwardIFrame(handle, &frame, &extra) == 0) pluginfuzz::Touch(frame);
        AVFILE_FEForwardIFrame(handle, &frame, &extra);
    }
    AVFILE_FESeekBegin(handle);
    while (reads++ < kMaxReads && AVFILE_FEBackwardIFrame(handle, &frame, &extra) == 0)
        pluginfuzz::Touch(frame);
    AVFILE_FECloseFile(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const RecordingFile file;
    const std::string& path = file.Path();
    daxfixture::ExpandCompactDaxFile(std::span(data, size), path);
    Exercise(path.c_str(), 0);
    Exercise(path.c_str(), 1);
    return 0;
}
