#include "ExportFile.h"

#include "GpsDataExport.h"
#include "OutputRegister.h"
#include "UniqueFile.h"
#include "UserFolders.h"

#include <unistd.h>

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
    m_failed = false;
    const char* extension = type == GPS_EXPORT_KML ? ".kml" : ".txt";
    if (type < GPS_EXPORT_KML || type > GPS_EXPORT_SENSOR) {
        m_type = GPS_EXPORT_CALLBACK;
        return 0;
    }
    m_type = type;
    m_file = MakeExportFileName(m_path, basePath, extension);
    if (m_file == nullptr) return 1;
    m_identity = IdentityOf(fileno(m_file));
    if (type == GPS_EXPORT_KML) WriteKmlHead(m_file);
    if (type == GPS_EXPORT_SENSOR) WriteSensorHead(m_file);
    // Where the head cannot be written (a full disk), nothing can.
    if (std::fflush(m_file) != 0) {
        m_failed = true;
        Finish();
        return 1;
    }
    return 0;
}

bool CExportFile::Finish()
{
    if (m_file == nullptr) return !m_failed;
    if (m_type == GPS_EXPORT_KML && !m_failed) WriteKmlTrailer(m_file);
    // Every write, the flush to the disk and the close: a file cut short
    // is no export.
    bool written =
        !m_failed && std::fflush(m_file) == 0 && std::ferror(m_file) == 0 && fsync(fileno(m_file)) == 0;
    written = std::fclose(m_file) == 0 && written;
    m_file = nullptr;
    if (written) {
        COutputRegister::Forget(m_identity);
    } else {
        m_failed = true;
        RemoveOutputFile(m_path.c_str(), m_identity);
    }
    return written;
}

void CExportFile::Write(const InfoBlocks& blocks, int64_t pts)
{
    if (m_file == nullptr || m_failed) return;
    const GpsBlock* gps = blocks.hasGps ? &blocks.gps : nullptr;
    const GSensorBlock* gsensor = blocks.hasGSensor ? &blocks.gsensor : nullptr;
    switch (m_type) {
    case GPS_EXPORT_KML: WriteKmlPoint(m_file, gps); break;
    case GPS_EXPORT_GPRMC: WriteGprmcLine(m_file, gps, pts); break;
    case GPS_EXPORT_PIPE: WritePipeLine(m_file, gps, gsensor, pts); break;
    case GPS_EXPORT_SENSOR: WriteSensorLine(m_file, gsensor, pts); break;
    default: break;
    }
    // The stream notes a write that failed; what follows it is not written.
    if (std::ferror(m_file) != 0) m_failed = true;
}
