/*
 * Applies the .264 name rules and gathers a recording's files into groups. Each name field is read
 * at a fixed character position in the name part that CheckFileName returns, so a name too short
 * for a field yields nothing for that field. Readers are CFileMdv objects opened through
 * CreateOpenedReader: a listing reader for the search, a playback reader for play.
 */
#include "FileSearch.h"

#include "FileMdv.h"
#include "NameFields.h"
#include "RecPool.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

namespace {

constexpr char kPattern[] = "R*-*.264";
// Names of one start second differ only in their last 10 characters (frame
// rate, channel mask, extension).
constexpr size_t kGroupSuffix = 10;

// Returns the value 0..15 of a hexadecimal digit in either letter case, or -1; GetFileChn stops
// reading the mask at the first -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

CRecFile* CFileSearch::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                     int checkPassword, int* result)
{
    return CreateOpenedReader<CFileMdv>(path, channel, password, reserved, checkPassword, result,
                                        CFileMdv::Use::Listing);
}

CRecFile* CFileSearch::CreatePlayFile(const char* path, int channel, const char* password, int reserved,
                                      int checkPassword, int* result)
{
    return CreateOpenedReader<CFileMdv>(path, channel, password, reserved, checkPassword, result,
                                        CFileMdv::Use::Playback);
}

const char* CFileSearch::CheckFileName(const char* path)
{
    if (path == nullptr) return nullptr;
    const std::string_view text = FileNamePart(path);
    const char* name = text.data();
    const size_t pathLength = std::strlen(path);
    // The size test comes first so that text[9] stays in range; the extension is checked on the
    // whole path, not on the name part.
    if (text.size() < 10 || text[0] != 'R' || text[9] != '-' || pathLength < 4 ||
        strcasecmp(path + pathLength - 4, ".264") != 0) {
        return nullptr;
    }
    return name;
}

int CFileSearch::GetFileChn(const char* path, std::vector<int32_t>& channels)
{
    const char* name = CheckFileName(path);
    if (name == nullptr) return 0;
    const std::string_view text = name;
    uint32_t mask = 0;
    // For "R20160507-101010N_025_5.264", character 22 is '5' and character 23 is '.', so the mask
    // is 5, giving channels 0 and 2; bits of channel 16 and above are dropped by the loop below.
    for (size_t i = 22; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
        mask = mask << 4 | static_cast<uint32_t>(HexDigit(text[i]));
    }
    for (int32_t channel = 0; channel < kMaxGroupChannels; ++channel) {
        if (mask & (1u << channel)) channels.push_back(channel);
    }
    return 1;
}

int CFileSearch::GetFileAlarm(const char* path)
{
    const char* name = CheckFileName(path);
    if (name == nullptr) return 0;
    const std::string_view text = name;
    // Names of 16 characters or fewer count as normal recordings.
    return text.size() > 16 && text[16] != 'N' ? 1 : 0;
}

int CFileSearch::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    const char* name = CheckFileName(path);
    if (name == nullptr || start == nullptr) return 0;
    SYSTEMTIME parsed{}; // day of week and milliseconds 0
    if (!ReadNameStartTime(name, &parsed)) return 0;
    *start = parsed;
    return 1;
}

int CFileSearch::GetFileFrameRate(const char* path, int* fps)
{
    if (fps == nullptr) return 0;
    *fps = 0;
    const char* name = CheckFileName(path);
    if (name == nullptr) return 0;
    const std::string_view text = name;
    int rate = 0;
    // "_025_" gives 2 then 5, so 25; reading stops at the first non-digit, and the result is
    // capped at 30.
    for (size_t i = 19; i < 21 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        rate = rate * 10 + (text[i] - '0');
    }
    *fps = std::min(rate, 30);
    return 1;
}

void CFileSearch::MatchRecFiles(const _tagRecFile* ref, int, CRecPool& pool, std::vector<_tagRecFile>& group)
{
    const size_t refLength = std::strlen(ref->path);
    // The 27-character example name keeps its first 17 characters, up to the alarm letter; a path
    // of 10 characters or fewer leaves an empty prefix, which matches every entry.
    const size_t compared = refLength > kGroupSuffix ? refLength - kGroupSuffix : 0;
    for (size_t index : pool.WithPathPrefix(std::string_view(ref->path, compared))) {
        group.push_back(pool[index]);
        pool.Take(index);
    }
}

int CFileSearch::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    return SearchFile(folder, kPattern, user, cb);
}
