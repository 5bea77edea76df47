#include "IniCache.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <string_view>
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

// Seconds a file's modification time must lie in the past before its stamp
// alone tells it is the file kept: the file system keeps times in coarse
// steps (two seconds on FAT), so a change within the same step as the time
// read would go unseen; until then its bytes are compared.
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
    bool settled;   // its time had settled when its bytes were read
    size_t content; // a hash of the bytes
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
    const bool settled = before && IsSettled(*before);
    {
        std::lock_guard guard(g_lock);
        const auto found = std::find_if(g_entries.begin(), g_entries.end(),
                                        [&path](const Entry& entry) { return entry.path == path; });
        if (found != g_entries.end()) {
            if (before && found->stamp == *before && found->settled) {
                g_entries.splice(g_entries.begin(), g_entries, found);
                return found->file;
            }
            if (!before || found->stamp != *before) g_entries.erase(found);
        }
    }
    if (!before) return EmptyFile();
    std::optional<std::string> bytes = CIniFile::ReadBytes(path);
    if (!bytes) return EmptyFile();
    // A file kept while it had changed lately is the same file while its
    // stamp and its bytes are, without parsing it again; once its time has
    // settled, its stamp alone tells.
    const size_t content = std::hash<std::string_view>()(*bytes);
    {
        std::lock_guard guard(g_lock);
        const auto found = std::find_if(g_entries.begin(), g_entries.end(), [&](const Entry& entry) {
            return entry.path == path && entry.stamp == *before && entry.content == content;
        });
        if (found != g_entries.end()) {
            found->settled = settled;
            g_entries.splice(g_entries.begin(), g_entries, found);
            return found->file;
        }
    }
    auto file = std::make_shared<const CIniFile>(CIniFile::Take(std::move(*bytes)));
    // A file that changed while it was read is used once and not kept.
    if (StampOf(path) != before) return file;
    std::lock_guard guard(g_lock);
    EraseLocked(path);
    g_entries.push_front(Entry{path, *before, settled, content, file});
    TrimLocked();
    return file;
}

void CIniCache::Keep(const std::string& path, std::shared_ptr<const CIniFile> file, std::string_view bytes)
{
    const std::optional<FileStamp> stamp = StampOf(path);
    std::lock_guard guard(g_lock);
    EraseLocked(path);
    // Not the bytes written: someone else's write came between.
    if (!stamp || static_cast<size_t>(stamp->size) != bytes.size()) return;
    g_entries.push_front(
        Entry{path, *stamp, IsSettled(*stamp), std::hash<std::string_view>()(bytes), std::move(file)});
    TrimLocked();
}

void CIniCache::Forget(const std::string& path)
{
    std::lock_guard guard(g_lock);
    EraseLocked(path);
}
