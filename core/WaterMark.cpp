#include "WaterMark.h"

#include "AVShow.h"
#include "ImgBase.h"
#include "ModulePath.h"
#include "UserFolders.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kWatermarkFile = "Theme/watermark.dat";

// Image-library save types by capture kind.
constexpr int kSaveBmp = 2;
constexpr int kSaveJpeg = 1;

// Owns a picture of the image library.
class Picture
{
public:
    Picture() : m_image(CImgBase::SCreateImage()) {}
    ~Picture() { CImgBase::SDeleteImage(m_image); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    CImgBase* get() const { return m_image; }

private:
    CImgBase* m_image;
};

// Saves the picture beside the capture and renames it over the capture, so
// that the capture is never left cut short or empty. The temporary file is
// made exclusively in the capture's folder (a rename cannot cross file
// systems) and takes the capture's permissions.
bool ReplaceCapture(CImgBase& picture, int saveType, const std::string& capture)
{
    struct stat info{};
    if (stat(capture.c_str(), &info) != 0) return false;
    const size_t slash = capture.find_last_of('/');
    std::string temporary = capture.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".watermark-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    const bool madeLikeCapture = fchmod(fd, info.st_mode & 07777) == 0;
    close(fd);
    if (madeLikeCapture && picture.SaveToFile(saveType, temporary.c_str()) != 0 &&
        std::rename(temporary.c_str(), capture.c_str()) == 0) {
        return true;
    }
    unlink(temporary.c_str());
    return false;
}

} // namespace

CWaterMark::~CWaterMark()
{
    Unload();
}

void CWaterMark::Load()
{
    std::string loadedPath;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        UnloadLocked();
        m_path = CUserFolders::ReadablePath(GetAppPath(), kWatermarkFile);
        m_picture = CImgBase::SCreateImage();
        if (m_picture == nullptr) return;
        if (m_picture->LoadFile(m_path.c_str()) == 0) {
            CImgBase::SDeleteImage(m_picture);
            return;
        }
        m_loaded = 1;
        loadedPath = m_path;
    }
    AVSHOW_SetWatermarkFile(loadedPath.c_str());
}

void CWaterMark::Unload()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    UnloadLocked();
}

void CWaterMark::UnloadLocked()
{
    m_loaded = 0;
    CImgBase::SDeleteImage(m_picture);
}

void CWaterMark::Enable(int on)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_enabled = on;
    }
    AVSHOW_EnableWatermark(on);
}

int CWaterMark::Compose(const char* path, int kind)
{
    if (path == nullptr || (kind != 0 && kind != 1)) return 0;
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_loaded == 0 || m_enabled == 0) return 0;
    Picture capture;
    if (capture.get() == nullptr || capture.get()->LoadFile(path) == 0) return 0;
    if (capture.get()->AppendDrawImage(m_picture) == 0) return 0;
    return ReplaceCapture(*capture.get(), kind == 0 ? kSaveBmp : kSaveJpeg, path) ? 1 : 0;
}

CWaterMark& GetTheWaterMark()
{
    static CWaterMark service;
    return service;
}
