#include "UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kNoHome = "the user has no home folder (HOME is not set and the user has no passwd entry)";

std::string AbsoluteOrEmpty(const char* value)
{
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    if (std::string home = AbsoluteOrEmpty(std::getenv("HOME")); !home.empty()) return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return AbsoluteOrEmpty(found->pw_dir);
    }
    return {};
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An XDG base folder without a trailing '/': the variable when it holds an
// absolute path, else the fallback under home; empty without a home.
std::string XdgHome(const char* variable, const char* underHome)
{
    std::string base = AbsoluteOrEmpty(std::getenv(variable));
    if (base.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        base = WithoutTrailingSlashes(home) + "/" + underHome;
    }
    return WithoutTrailingSlashes(base);
}

bool Fail(std::string* problem, const std::string& text)
{
    if (problem != nullptr) *problem = text;
    return false;
}

bool FailErrno(std::string* problem, const std::string& path)
{
    return Fail(problem, path + ": " + std::strerror(errno));
}

// Writable by someone other than the owner: by everyone, or by a group that
// is not the user's own.
bool OthersMayWrite(const struct stat& info)
{
    return (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != getegid());
}

bool OwnedByUserOrRoot(const struct stat& info)
{
    return info.st_uid == geteuid() || info.st_uid == 0;
}

// Walks every folder of an absolute path from the root, making the missing
// ones (0700) when `create` is set. Folders before `ownFrom` (a position in
// the text) may be root's and may be shared with the sticky bit; the rest
// must be the user's and writable by no one else.
bool CheckChain(const std::string& folder, size_t ownFrom, bool create, std::string* problem)
{
    const std::string path = WithoutTrailingSlashes(folder);
    if (path.empty() || path[0] != '/') return Fail(problem, "'" + folder + "' is not an absolute folder");
    struct stat info{};
    if (lstat("/", &info) != 0) return FailErrno(problem, "/");
    bool parentShared = OthersMayWrite(info);
    size_t begin = 1;
    while (begin < path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        if (end == begin) {
            begin = end + 1;
            continue;
        }
        const std::string prefix = path.substr(0, end);
        const bool own = end > ownFrom;
        if (lstat(prefix.c_str(), &info) != 0) {
            if (errno != ENOENT || !create) return FailErrno(problem, prefix);
            if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno(problem, prefix);
            if (lstat(prefix.c_str(), &info) != 0) return FailErrno(problem, prefix);
        }
        if (S_ISLNK(info.st_mode)) {
            // A link is as trustworthy as the folder that holds it, and leads
            // to a path that must pass on its own.
            if (own) return Fail(problem, prefix + ": a symbolic link where the program keeps its files");
            if (parentShared && !OwnedByUserOrRoot(info)) {
                return Fail(problem, prefix + ": a symbolic link placed by another user");
            }
            char real[PATH_MAX];
            if (realpath(prefix.c_str(), real) == nullptr) return FailErrno(problem, prefix);
            if (!CheckChain(real, SIZE_MAX, false, problem)) return false;
            if (stat(real, &info) != 0) return FailErrno(problem, real);
        }
        if (!S_ISDIR(info.st_mode)) return Fail(problem, prefix + ": not a folder");
        if (!OwnedByUserOrRoot(info) || (own && info.st_uid != geteuid())) {
            return Fail(problem, prefix + ": belongs to another user");
        }
        const bool shared = OthersMayWrite(info);
        if (shared && (own || (info.st_mode & S_ISVTX) == 0)) {
            return Fail(problem, prefix + ": other users may change it");
        }
        parentShared = shared;
        begin = end + 1;
    }
    return true;
}

// The base joined with the relative name, with the folders above it made:
// everything from the program's folder down is the user's own.
std::string PathUnder(const std::string& base, const std::string& relative, std::string* problem)
{
    if (base.empty()) {
        Fail(problem, kNoHome);
        return {};
    }
    const std::string path = base + "/" + CUserFolders::kAppName + "/" + relative;
    const size_t slash = path.find_last_of('/');
    return CheckChain(path.substr(0, slash + 1), base.size(), true, problem) ? path : std::string();
}

bool IsFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string CUserFolders::ConfigHome()
{
    return XdgHome("XDG_CONFIG_HOME", ".config");
}

std::string CUserFolders::DataHome()
{
    return XdgHome("XDG_DATA_HOME", ".local/share");
}

std::string CUserFolders::ConfigFolder()
{
    const std::string base = ConfigHome();
    return base.empty() ? base : base + "/" + kAppName + "/";
}

std::string CUserFolders::DataFolder()
{
    const std::string base = DataHome();
    return base.empty() ? base : base + "/" + kAppName + "/";
}

std::string CUserFolders::ConfigPath(const std::string& relative, std::string* problem)
{
    return PathUnder(ConfigHome(), relative, problem);
}

std::string CUserFolders::DataPath(const std::string& relative, std::string* problem)
{
    return PathUnder(DataHome(), relative, problem);
}

std::string CUserFolders::ReadablePath(const std::string& programFolder, const std::string& relative)
{
    for (const std::string& base : {ConfigHome(), DataHome()}) {
        if (base.empty()) continue;
        const std::string path = base + "/" + kAppName + "/" + relative;
        const size_t slash = path.find_last_of('/');
        if (IsFile(path) && CheckChain(path.substr(0, slash + 1), base.size(), false, nullptr)) return path;
    }
    return programFolder + relative;
}

bool CUserFolders::MakeFolders(const std::string& folder, std::string* problem)
{
    const std::string path = WithoutTrailingSlashes(folder);
    const size_t last = path.find_last_of('/');
    return CheckChain(path, last == std::string::npos || last == 0 ? 0 : last, true, problem);
}
