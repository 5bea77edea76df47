#include "UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/tmp";
}

// An XDG base folder without a trailing '/': the variable when it holds an
// absolute path, else the fallback under home.
std::string XdgHome(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    std::string base = (value != nullptr && *value == '/') ? value : HomeFolder() + "/" + underHome;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

bool IsFolder(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string PathWithFolders(const std::string& folder, const std::string& relative)
{
    const std::string path = folder + relative;
    const size_t slash = path.find_last_of('/');
    return CUserFolders::MakeFolders(path.substr(0, slash + 1)) ? path : std::string();
}

} // namespace

std::string CUserFolders::ConfigHome()
{
    return XdgHome("XDG_CONFIG_HOME", ".config");
}

std::string CUserFolders::ConfigFolder()
{
    return ConfigHome() + "/" + kAppName + "/";
}

std::string CUserFolders::DataFolder()
{
    return XdgHome("XDG_DATA_HOME", ".local/share") + "/" + kAppName + "/";
}

std::string CUserFolders::ConfigPath(const std::string& relative)
{
    return PathWithFolders(ConfigFolder(), relative);
}

std::string CUserFolders::DataPath(const std::string& relative)
{
    return PathWithFolders(DataFolder(), relative);
}

std::string CUserFolders::ReadablePath(const std::string& programFolder, const std::string& relative)
{
    for (const std::string& folder : {ConfigFolder(), DataFolder()}) {
        if (IsFile(folder + relative)) return folder + relative;
    }
    return programFolder + relative;
}

bool CUserFolders::MakeFolders(const std::string& folder)
{
    if (folder.empty()) return false;
    for (size_t pos = folder.find('/', 1); pos != std::string::npos; pos = folder.find('/', pos + 1)) {
        const std::string prefix = folder.substr(0, pos);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsFolder(folder);
}
