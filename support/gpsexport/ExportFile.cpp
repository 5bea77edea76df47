#include "ExportFile.h"

#include "GpsDataExport.h"
#include "RegularFile.h"
#include "UserFolders.h"
#include "WinTypes.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxSuffix = 200;

// Separators, control characters and those Windows file systems refuse would
// make a name from recording data (a plate, a file name) unusable elsewhere
// or change where the file goes; a leading dot would hide it.
std::string CleanName(std::string name)
{
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    }
    if (!name.empty() && name.front() == '.') name.front() = '_';
    return name;
}

// The base path with its name part cleaned; a relative path goes under the
// user's GPSDATA/ folder, whose folders are made. Empty when that fails.
std::string ResolveBasePath(const std::string& basePath)
{
    const size_t split = basePath.find_last_of('/');
    const std::string folder = split == std::string::npos ? std::string() : basePath.substr(0, split + 1);
    const std::string name = CleanName(split == std::string::npos ? basePath : basePath.substr(split + 1));
    if (!folder.empty() && folder.front() == '/') return folder + name;
    return CUserFolders::DataPath("GPSDATA/" + folder + name);
}

} // namespace

FILE* MakeExportFileName(std::string& path, const char* basePath, const char* extension)
{
    path.clear();
    if (basePath == nullptr || *basePath == '\0') return nullptr;
    const std::string base = ResolveBasePath(basePath);
    if (base.empty()) return nullptr;
    for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
        const std::string candidate = base + (suffix == 0 ? "" : "_" + std::to_string(suffix)) + extension;
        // A cut path would name another file; longer suffixes fit no better.
        if (candidate.size() >= static_cast<size_t>(MAX_PATH)) return nullptr;
        // Created here, or an empty file of the user reserved for it.
        const int fd = CreateOutputFile(candidate.c_str(), O_RDWR).Release();
        if (fd < 0 && errno == EEXIST) continue;
        path = candidate;
        if (fd < 0) return nullptr;
        FILE* file = fdopen(fd, "w+b");
        if (file == nullptr) close(fd);
        return file;
    }
    return nullptr;
}

CExportFile::~CExportFile()
{
    Finish();
}

int CExportFile::Choose(int type, const char* basePath)
{
    Finish();
    if (type == GPS_EXPORT_CALLBACK) return 0;
    m_path.clear();
    const char* extension = type == GPS_EXPORT_KML ? ".kml" : ".txt";
    if (type < GPS_EXPORT_KML || type > GPS_EXPORT_SENSOR) {
        m_type = GPS_EXPORT_CALLBACK;
        return 0;
    }
    m_type = type;
    m_file = MakeExportFileName(m_path, basePath, extension);
    if (m_file == nullptr) return 1;
    if (type == GPS_EXPORT_KML) WriteKmlHead(m_file);
    if (type == GPS_EXPORT_SENSOR) WriteSensorHead(m_file);
    return 0;
}

void CExportFile::Finish()
{
    if (m_file == nullptr) return;
    if (m_type == GPS_EXPORT_KML) WriteKmlTrailer(m_file);
    std::fclose(m_file);
    m_file = nullptr;
}

void CExportFile::Write(const InfoBlocks& blocks, int64_t pts)
{
    if (m_file == nullptr) return;
    const GpsBlock* gps = blocks.hasGps ? &blocks.gps : nullptr;
    const GSensorBlock* gsensor = blocks.hasGSensor ? &blocks.gsensor : nullptr;
    switch (m_type) {
    case GPS_EXPORT_KML: WriteKmlPoint(m_file, gps); break;
    case GPS_EXPORT_GPRMC: WriteGprmcLine(m_file, gps, pts); break;
    case GPS_EXPORT_PIPE: WritePipeLine(m_file, gps, gsensor, pts); break;
    case GPS_EXPORT_SENSOR: WriteSensorLine(m_file, gsensor, pts); break;
    default: break;
    }
}
