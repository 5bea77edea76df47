/*
 * Finds the path of the browser host file by reading the machine-registry ini file, then joining
 * its folder value with the host file name. Each file and folder on that path must pass an
 * ownership and permission check.
 */
#include "HostLocation.h"

#include "IniFile.h"
#include "UnicodeText.h"
#include "WinTypes.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Belongs to root or the user and nobody else may write it. A missing path
// is trusted: there is nothing to load from it.
bool NobodyElseMayChange(const std::string& path)
{
    struct stat info;
    // A path that does not exist passes; any other stat failure fails.
    if (stat(path.c_str(), &info) != 0) return errno == ENOENT;
    const bool owned = info.st_uid == 0 || info.st_uid == geteuid();
    // Group and other write bits must both be clear. Example: mode 0775 fails and 0755 passes.
    return owned && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

size_t Characters(const std::string& text)
{
    // Counts wide characters, not UTF-8 bytes, to match the length limit.
    return Utf8ToWide(text).size();
}

} // namespace

std::optional<std::string> FindBrowserHost()
{
    const char* named = std::getenv(kMachineRegistryVariable);
    // An unset or empty variable falls back to the default file.
    const std::string registry = named != nullptr && *named != '\0' ? named : kMachineRegistryFile;
    if (!NobodyElseMayChange(registry)) return std::nullopt;
    const std::optional<CIniFile> file = CIniFile::Load(registry);
    if (!file) return std::nullopt;
    const std::optional<std::string> folder = file->GetValue(kBrowserHostKey, kBrowserHostValue);
    if (!folder || folder->empty() || folder->front() != '/') return std::nullopt;

    std::string path = *folder;
    // Example: "/opt/host" becomes "/opt/host/" plus kBrowserHostFile.
    if (path.back() != '/') path += '/';
    const std::string folderPath = path;
    path += kBrowserHostFile;
    if (Characters(path) >= static_cast<size_t>(MAX_PATH)) return std::nullopt;
    // The folder is checked together with the file inside it.
    if (!NobodyElseMayChange(folderPath) || !NobodyElseMayChange(path)) return std::nullopt;
    return path;
}
