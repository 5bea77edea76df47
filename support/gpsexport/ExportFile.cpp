#include "ExportFile.h"

#include "GpsDataExport.h"
#include "UniqueFile.h"
#include "UserFolders.h"

namespace {

constexpr int kMaxSuffix = 200;

// The base path with its name part cleaned; a relative path goes under the
// user's GPSDATA/ folder, whose folders are made. Empty when that fails.
std::string ResolveBasePath(const std::string& basePath)
{
    const size_t split = basePath.find_last_of('/');
    const std::string folder = split == std::string::npos ? std::string() : basePath.substr(0, split + 1);
    const std::string name = CleanFileName(split == std::string::npos ? basePath : basePath.substr(split + 1));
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
    CFileDescriptor created = CreateUniqueFile(base, extension, kMaxSuffix, path);
    if (!created.IsOpen()) return nullptr;
    FILE* file = fdopen(created.Get(), "w+b");
    if (file != nullptr) created.Release();
    return file;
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
