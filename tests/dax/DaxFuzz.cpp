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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const RecordingFile file;
    const std::string& path = file.Path();
    daxfixture::ExpandCompactDaxFile(std::span(data, size), path);
    pluginfuzz::ExerciseReader(path.c_str(), 0);
    pluginfuzz::ExerciseReader(path.c_str(), 1);
    return 0;
}
