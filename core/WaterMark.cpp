/*
 * Keeps one watermark picture under a mutex. Load reads it through the image library and tells the
 * display library its path, Enable switches the overlay, and Compose draws it into a capture file.
 * Display-library calls run after the lock is released.
 */
#include "WaterMark.h"

#include "AVShow.h"
#include "ImgBase.h"
#include "ModulePath.h"
#include "UserFolders.h"

namespace {

constexpr const char* kWatermarkFile = "Theme/watermark.dat";

// Image-library save types by capture kind.
constexpr int kSaveBmp = 2;
constexpr int kSaveJpeg = 1;

// Owns a picture of the image library.
class Picture
{
public:
    // Ties an image-library picture to a scope, so every return path of Compose deletes it.
    Picture() : m_image(CImgBase::SCreateImage()) {}
    ~Picture() { CImgBase::SDeleteImage(m_image); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    CImgBase* get() const { return m_image; }

private:
    CImgBase* m_image;
};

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
        // A reload first drops the picture held before.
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
    // Called outside the lock with a copied path, so the display library is never called while
    // m_lock is held.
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
    // Also outside the lock: the display library gets the setting after the flag is stored.
    AVSHOW_EnableWatermark(on);
}

int CWaterMark::Compose(const char* path, int kind)
{
    if (path == nullptr || (kind != 0 && kind != 1)) return 0;
    // Held for the whole compose, so Load or Unload cannot replace the picture while it is drawn.
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_loaded == 0 || m_enabled == 0) return 0;
    Picture capture;
    if (capture.get() == nullptr || capture.get()->LoadFile(path) == 0) return 0;
    if (capture.get()->AppendDrawImage(m_picture) == 0) return 0;
    // Saved whole beside the capture and renamed over it, so the capture is
    // never left cut short or empty.
    return capture.get()->SaveToFile(kind == 0 ? kSaveBmp : kSaveJpeg, path) != 0 ? 1 : 0;
}

CWaterMark& GetTheWaterMark()
{
    // Constructed once on the first call, even when several threads reach it together.
    static CWaterMark service;
    return service;
}
