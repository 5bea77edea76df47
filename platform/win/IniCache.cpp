#include "IniCache.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <list>
#include <mutex>

namespace {

// What tells one version of a file from another.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// Seconds a file's modification time must lie in the past before the file
// is kept: the file system keeps times in coarse steps (two seconds on
// FAT), so a change within the same step as the time read would go
// unseen.
constexpr time_t kSettledSeconds = 2;

bool IsSettled(const FileStamp& stamp)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - stamp.modified.tv_sec > kSettledSeconds;
}

std::optional<FileStamp> StampOf(const std::string& path)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct Entry
{
    std::string path;
    FileStamp stamp;
    std::shared_ptr<const CIniFile> file;
};

std::mutex g_lock;
std::list<Entry> g_entries; // most recently read first

std::shared_ptr<const CIniFile> EmptyFile()
{
    static const auto empty = std::make_shared<const CIniFile>();
    return empty;
}

void EraseLocked(const std::string& path)
{
    g_entries.remove_if([&path](const Entry& entry) { return entry.path == path; });
}

// Drops the least recently read files beyond the total size.
void TrimLocked()
{
    size_t kept = 0;
    for (auto entry = g_entries.begin(); entry != g_entries.end(); ++entry) {
        kept += static_cast<size_t>(entry->stamp.size);
        if (kept > CIniCache::kMaxKeptBytes) {
            g_entries.erase(entry, g_entries.end());
            return;
        }
    }
}

} // namespace

std::shared_ptr<const CIniFile> CIniCache::Get(const std::string& path)
{
    const std::optional<FileStamp> before = StampOf(path);
    {
        std::lock_guard guard(g_lock);
        const auto found = std::find_if(g_entries.begin(), g_entries.end(),
                                        [&path](const Entry& entry) { return entry.path == path; });
        if (found != g_entries.end()) {
            if (before && found->stamp == *before) {
                g_entries.splice(g_entries.begin(), g_entries, found);
                return found->file;
            }
            g_entries.erase(found);
        }
    }
    if (!before) return EmptyFile();
    std::optional<CIniFile> loaded = CIniFile::Load(path);
    if (!loaded) return EmptyFile();
    auto file = std::make_shared<const CIniFile>(std::move(*loaded));
    // A file that changed while it was read, or may still change unseen,
    // is used once and not kept.
    if (StampOf(path) != before || !IsSettled(*before)) return file;
    std::lock_guard guard(g_lock);
    EraseLocked(path);
    g_entries.push_front(Entry{path, *before, file});
    TrimLocked();
    return file;
}

void CIniCache::Forget(const std::string& path)
{
    std::lock_guard guard(g_lock);
    EraseLocked(path);
}
