/*
 * Reads partner recorder file names. IsPartnerName checks the shape of a path's last part.
 * PartnerStartFromPath takes the time and channel from the name and the date from the parent
 * folder's name. The other functions turn a start into a calendar time and total up a duration.
 */
#include "PartnerFiles.h"

#include "AsciiCase.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMinNameLength = 17;

bool EndsWithNoCase(const char* text, const char* tail)
{
    const size_t length = std::strlen(text);
    const size_t tailLength = std::strlen(tail);
    return length >= tailLength && EqualsIgnoringAsciiCase(text + length - tailLength, tail);
}

} // namespace

SYSTEMTIME ToSystemTime(const PartnerStart& start)
{
    // The year is stored since 2000, so 23 becomes 2023. The day of week (0) sits between month
    // and day in SYSTEMTIME order.
    return SYSTEMTIME{static_cast<WORD>(start.year + 2000), static_cast<WORD>(start.month), 0,
                      static_cast<WORD>(start.day), static_cast<WORD>(start.hour), static_cast<WORD>(start.minute),
                      static_cast<WORD>(start.second), 0};
}

const char* PartnerNamePart(const char* path)
{
    if (path == nullptr) return nullptr;
    // Only '/' is searched, so a bare name with no '/' gives null and is never a partner name.
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : nullptr;
}

bool IsPartnerName(const char* path)
{
    const char* name = PartnerNamePart(path);
    if (name == nullptr || std::strlen(name) < kMinNameLength) return false;
    // The 'T' is needed only for ".asf". The 17 characters are "T", six time digits, six more
    // characters and a four-character extension.
    return (name[0] == 'T' && EndsWithNoCase(name, ".asf")) || EndsWithNoCase(name, ".avi");
}

bool PartnerStartFromPath(const std::string& path, const char* extension, PartnerStart& start)
{
    const size_t slash = path.find_last_of('/');
    // A path with no '/', or only a leading one, has no parent folder to take a date from.
    if (slash == std::string::npos || slash == 0) return false;
    const size_t folderSlash = path.find_last_of('/', slash - 1);
    const std::string name = path.substr(slash + 1);
    const std::string folder = path.substr(folderSlash == std::string::npos ? 0 : folderSlash + 1,
                                           slash - (folderSlash == std::string::npos ? 0 : folderSlash + 1));
    const std::string nameFormat = std::string("T%02d%02d%02d000%01d00") + extension;
    int channel = 0;
    PartnerStart read;
    // For ".../2023-05-07/T123045000100.asf" this reads 12:30:45 on channel 1, with year 23, month
    // 5 and day 7.
    if (std::sscanf(name.c_str(), nameFormat.c_str(), &read.hour, &read.minute, &read.second, &channel) != 4 ||
        std::sscanf(folder.c_str(), "20%02d-%02d-%02d", &read.year, &read.month, &read.day) != 3) {
        return false;
    }
    // Fields are read into a local first, so start is written only when both name and folder read,
    // never half-filled.
    start = read;
    return true;
}

int PartnerDurationMs(int hours, int minutes, int seconds, int milliseconds)
{
    // The sum is done in 64 bits, then clamped to 0..INT32_MAX. For example, 1 h 2 min 3 s 4 ms
    // gives 3,723,004, and a negative total gives 0.
    const int64_t ms = ((int64_t{hours} * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
    return static_cast<int>(std::clamp<int64_t>(ms, 0, INT32_MAX));
}
