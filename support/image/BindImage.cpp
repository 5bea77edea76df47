/*
 * Keeps a process-wide cache of images loaded from files, keyed by wide path, so repeated lookups
 * share one loaded CImgBase. The narrow-path entry points convert through AnsiToUnicode, and every
 * entry point runs inside NoThrow. The cache owns the images until FreeBindImages clears it.
 */
#include "BindImage.h"

#include "CodePage.h"
#include "NoThrow.h"

#include <map>
#include <memory>
#include <string>

namespace {

struct ImageDeleter
{
    // Images are released through SDeleteImage.
    void operator()(CImgBase* image) const { CImgBase::SDeleteImage(image); }
};
using ImagePtr = std::unique_ptr<CImgBase, ImageDeleter>;

class BindCache
{
public:
    CImgBase* Find(const std::wstring& path) const
    {
        const auto found = m_pictures.find(path);
        return found != m_pictures.end() ? found->second.get() : nullptr;
    }

    void Add(const std::wstring& path)
    {
        // Empty or already cached paths are ignored, so each path is loaded at most once.
        if (path.empty() || Find(path) != nullptr) return;
        ImagePtr image(CImgBase::SCreateImage());
        // Only an image that loaded and reports a picture is cached; otherwise ImagePtr frees it,
        // and the next Add tries again.
        if (image && image->LoadFileW(path.c_str()) != 0 && image->HasPic() != 0) m_pictures.emplace(path, std::move(image));
    }

    void Clear() { m_pictures.clear(); }

private:
    std::map<std::wstring, ImagePtr> m_pictures; // user-interface thread only
};

BindCache& Cache()
{
    static BindCache cache;
    return cache;
}

CImgBase* LookUp(const std::wstring& path, int add)
{
    if (path.empty()) return nullptr;
    if (CImgBase* image = Cache().Find(path)) return image;
    // With add 0, a miss answers null without loading.
    if (add == 0) return nullptr;
    Cache().Add(path);
    // Looked up again because Add may have declined to cache; the result is then null.
    return Cache().Find(path);
}

std::wstring WidePath(const wchar_t* path) { return path != nullptr ? std::wstring(path) : std::wstring(); }

} // namespace

void AddBindImgW(const wchar_t* path)
{
    NoThrow([&] { Cache().Add(WidePath(path)); });
}

void AddBindImgA(const char* path)
{
    NoThrow([&] { Cache().Add(AnsiToUnicode(path, -1)); });
}

CImgBase* LoadImgByFileW(const wchar_t* path, int add)
{
    return NoThrow<CImgBase*>(nullptr, [&] { return LookUp(WidePath(path), add); });
}

CImgBase* LoadImgByFileA(const char* path, int add)
{
    return NoThrow<CImgBase*>(nullptr, [&] { return LookUp(AnsiToUnicode(path, -1), add); });
}

// Pointers handed out earlier become invalid once the cache is cleared.
void FreeBindImages() { Cache().Clear(); }
