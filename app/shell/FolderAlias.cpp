#include "FolderAlias.h"

#include "LogMgr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {

constexpr char kPrefix[] = "/proc/self/fd/";

struct Alias
{
    std::string folder;    // ends with '/'
    std::string shortName; // kPrefix, the descriptor, '/'
};

std::mutex g_lock;
std::vector<Alias> g_aliases; // guarded by g_lock; their descriptors stay open

} // namespace

std::string CFolderAlias::Short(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 <= kLongFolder) return path;
    const std::string folder = path.substr(0, slash + 1);
    const std::string rest = path.substr(slash + 1);
    const std::lock_guard guard(g_lock);
    for (const Alias& alias : g_aliases) {
        if (alias.folder == folder) return alias.shortName + rest;
    }
    if (g_aliases.size() >= kMaxFolders) return path;
    const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return path;
    // The short name must lead to this folder (a system without /proc would
    // leave it leading nowhere).
    const std::string shortName = kPrefix + std::to_string(fd) + '/';
    struct stat opened{};
    struct stat named{};
    if (fstat(fd, &opened) != 0 || stat(shortName.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        close(fd);
        return path;
    }
    g_aliases.push_back({folder, shortName});
    CLogMgr::GetInstance()->Write(2, "The folder '%s' is read as '%s'", folder.c_str(), shortName.c_str());
    return shortName + rest;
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
    if (path.rfind(kPrefix, 0) != 0) return path;
    const std::lock_guard guard(g_lock);
    for (const Alias& alias : g_aliases) {
        if (path.rfind(alias.shortName, 0) == 0) return alias.folder + path.substr(alias.shortName.size());
    }
    return path;
}
