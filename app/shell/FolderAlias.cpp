#include "FolderAlias.h"

#include "LogMgr.h"
#include "RegularFile.h"
#include "SystemHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// The open folder and its link, let go together with the last hold.
class OpenFolder
{
public:
    OpenFolder(CFileDescriptor folder, std::string link)
        : m_folder(std::move(folder)), m_link(std::move(link))
    {
    }
    ~OpenFolder() { unlink(m_link.c_str()); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

private:
    CFileDescriptor m_folder;
    std::string m_link;
};

struct Alias
{
    std::string folder;    // ends with '/'
    std::string shortName; // the link, then '/'
    FileIdentity identity;
    std::weak_ptr<const OpenFolder> open;
};

std::mutex g_lock;
std::vector<Alias> g_aliases; // guarded by g_lock; each dropped once its folder is let go
uint64_t g_named = 0;         // guarded by g_lock; the names given so far

bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode;
}

// The live alias the path goes through; null for none.
const Alias* AliasOfLocked(const std::string& path)
{
    for (const Alias& alias : g_aliases) {
        if (path.rfind(alias.shortName, 0) == 0 && !alias.open.expired()) return &alias;
    }
    return nullptr;
}

} // namespace

std::string CFolderAlias::Short(const std::string& path, Hold& hold)
{
    hold = HoldOf(path);
    if (hold) return path;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 <= kLongFolder) return path;
    const std::string folder = path.substr(0, slash + 1);
    const std::string rest = path.substr(slash + 1);
    CFileDescriptor opened(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened.IsOpen()) return path;
    const FileIdentity identity = IdentityOf(opened.Get());
    const std::string links = RunTempFolder();
    const std::lock_guard guard(g_lock);
    std::erase_if(g_aliases, [](const Alias& alias) { return alias.open.expired(); });
    // The folder now at the path may be another than the one named before.
    for (const Alias& alias : g_aliases) {
        if (alias.folder != folder || !SameFile(alias.identity, identity)) continue;
        if (Hold kept = alias.open.lock()) {
            hold = std::move(kept);
            return alias.shortName + rest;
        }
    }
    if (links.empty()) return path;
    const std::string link = links + "folder-" + std::to_string(++g_named);
    const std::string target = "/proc/self/fd/" + std::to_string(opened.Get());
    const std::string shortName = link + '/';
    if (shortName.size() >= folder.size() || symlink(target.c_str(), link.c_str()) != 0) return path;
    auto made = std::make_shared<const OpenFolder>(std::move(opened), link);
    // The short name must lead to this folder (a system without /proc would
    // leave it leading nowhere).
    struct stat named{};
    if (stat(shortName.c_str(), &named) != 0 || !SameFile(identity, {named.st_dev, named.st_ino}))
        return path;
    g_aliases.push_back({folder, shortName, identity, made});
    CLogMgr::GetInstance()->Write(2, "The folder '%s' is read as '%s'", folder.c_str(), shortName.c_str());
    hold = std::move(made);
    return shortName + rest;
}

CFolderAlias::Hold CFolderAlias::HoldOf(const std::string& path)
{
    const std::lock_guard guard(g_lock);
    const Alias* alias = AliasOfLocked(path);
    return alias != nullptr ? alias->open.lock() : nullptr;
}

bool CFolderAlias::Exists(const std::string& path, bool& folder)
{
    struct stat info
    {
    };
    if (path.empty() || stat(path.c_str(), &info) != 0) return false;
    folder = S_ISDIR(info.st_mode);
    return true;
}

std::string CFolderAlias::Real(const std::string& path)
{
    const std::lock_guard guard(g_lock);
    const Alias* alias = AliasOfLocked(path);
    return alias != nullptr ? alias->folder + path.substr(alias->shortName.size()) : path;
}
