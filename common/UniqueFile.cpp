#include "UniqueFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string_view>

std::string CleanFileName(std::string name)
{
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    }
    if (!name.empty() && name.front() == '.') name.front() = '_';
    return name;
}

CFileDescriptor CreateUniqueFile(const std::string& base, const std::string& extension, int maxSuffix,
                                 std::string& path)
{
    path.clear();
    for (int suffix = 0; suffix <= maxSuffix; ++suffix) {
        const std::string candidate = base + (suffix == 0 ? "" : "_" + std::to_string(suffix)) + extension;
        // Outputs go where recordings can be read from: any path the system
        // takes. A cut path would name another file; longer suffixes fit no
        // better.
        if (candidate.size() >= static_cast<size_t>(PATH_MAX)) {
            errno = ENAMETOOLONG;
            return {};
        }
        CFileDescriptor file = CreateOutputFile(candidate.c_str(), O_RDWR);
        if (!file.IsOpen() && errno == EEXIST) continue;
        path = candidate;
        return file;
    }
    errno = EEXIST;
    return {};
}
