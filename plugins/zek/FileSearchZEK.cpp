/*
 * Recognises these recordings by file name, reads a file's channel, alarm flag, start time and
 * frame rate from fixed places in its path and name, and groups files of one recording spread over
 * channel folders for the search. CheckFolder and SearchFile both lift a channel folder path to
 * its parent with SearchedFolder, then visit that parent and each of its Channel001 to Channel008
 * folders. Every name reader passes through CheckFileName, which returns a pointer into the
 * caller's own path string.
 */
#include "FileSearchZEK.h"

#include "DebugTrace.h"
#include "FileFind.h"
#include "FileZek.h"
#include "NameFields.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <strings.h>

namespace {

// The pattern SearchFile lists in each visited folder: any name holding "REC" and ending ".hdt".
constexpr char kPattern[] = "*REC*.hdt";
constexpr char kChannelFolder[] = "Channel00";
// The length of kChannelFolder; the offsets in GetFileChn and SearchedFolder count from it.
constexpr size_t kChannelFolderLength = 9;
constexpr int kChannelFolders = 8;
constexpr size_t kMinNameLength = 15;
// The greatest difference between two files' time numbers for SearchFile to put them in one group.
constexpr int kGroupSeconds = 3;

// The channel folder Channel00<number> of `folder` (its name in any letter
// case) with a trailing '/', or nothing. Links are not followed.
std::optional<std::string> ChannelFolder(const std::string& folder, int number)
{
    const std::string wanted = kChannelFolder + std::to_string(number);
    std::vector<WIN32_FIND_DATAA> entries;
    // The '?' wildcard takes any one character after "Channel00", so one listing serves every
    // number; pattern and result are joined straight to `folder`, so it needs its own trailing
    // separator.
    if (!filefind::FindEntries(folder + kChannelFolder + "?", entries)) return std::nullopt;
    for (const WIN32_FIND_DATAA& entry : entries) {
        if (filefind::IsFolderEntry(entry.dwFileAttributes) &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
            strcasecmp(entry.cFileName, wanted.c_str()) == 0) {
            // The name is returned as the file system spells it, not as `wanted`.
            return folder + entry.cFileName + "/";
        }
    }
    return std::nullopt;
}

// The first two runs of digits of a name ("PREC160507-101010..." gives
// 160507 and 101010), each behind at least one other character.
std::optional<std::pair<int64_t, int64_t>> NameNumbers(std::string_view name)
{
    int64_t numbers[2] = {};
    size_t at = 0;
    for (int64_t& number : numbers) {
        const size_t start = at;
        while (at < name.size() && (name[at] < '0' || name[at] > '9'))
            ++at;
        // at == start means a name beginning with a digit, which fails; reaching the end means no
        // second run is left.
        if (at == start || at == name.size()) return std::nullopt;
        const auto [end, error] = std::from_chars(name.data() + at, name.data() + name.size(), number);
        // Values above INT32_MAX fail too, so the differences SearchFile takes cannot overflow.
        if (error != std::errc() || number > INT32_MAX) return std::nullopt;
        at = static_cast<size_t>(end - name.data());
    }
    return std::make_pair(numbers[0], numbers[1]);
}

} // namespace

CRecFile* CFileSearchZEK::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                        int checkPassword, int* result)
{
    return CreateOpenedReader<CFileZek>(path, channel, password, reserved, checkPassword, result);
}

const char* CFileSearchZEK::CheckFileName(const char* path)
{
    if (path == nullptr) return nullptr;
    const std::string_view name = FileNamePart(path);
    // A name starting at the path's first character has no folder before it and is refused.
    if (name.data() == path || name.size() < kMinNameLength || (name[0] != 'P' && name[0] != 'A') ||
        !name.ends_with(".hdt")) {
        return nullptr;
    }
    // A pointer into `path`, not a copy.
    return name.data();
}

int CFileSearchZEK::GetFileChn(const char* path, std::vector<int32_t>& channels)
{
    const char* name = CheckFileName(path);
    if (name == nullptr) return 0;
    // ".../Channel003/PREC...": the folder's nine letters begin eleven
    // characters before the name, its digit right before the separator.
    const size_t at = static_cast<size_t>(name - path);
    int32_t channel = 0;
    if (at >= kChannelFolderLength + 2 &&
        strncasecmp(path + at - kChannelFolderLength - 2, kChannelFolder, kChannelFolderLength) == 0 &&
        path[at - 2] >= '1' && path[at - 2] <= '9') {
        // Channel003 gives 2, since channels count from zero; a file directly in the parent folder
        // also gets channel 0.
        channel = path[at - 2] - '1';
    }
    // One channel per valid name, so the count returned is 1.
    channels.push_back(channel);
    return 1;
}

int CFileSearchZEK::GetFileAlarm(const char* path)
{
    const char* name = CheckFileName(path);
    return name != nullptr && name[0] == 'A' ? 1 : 0;
}

int CFileSearchZEK::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    const char* checked = CheckFileName(path);
    if (checked == nullptr || start == nullptr) return 0;
    const std::string_view name = checked;
    int year, month, day, hour, minute, second;
    // After the four letters at the start, year, month and day take two digits each at 4, 6 and 8;
    // character 10 separates them from hour, minute and second at 11, 13 and 15.
    if (!ReadDecimal(name, 4, 2, year) || !ReadDecimal(name, 6, 2, month) || !ReadDecimal(name, 8, 2, day) ||
        !ReadDecimal(name, 11, 2, hour) || !ReadDecimal(name, 13, 2, minute) ||
        !ReadDecimal(name, 15, 2, second)) {
        return 0;
    }
    *start = NameTime(2000 + year, month, day, hour, minute, second);
    return 1;
}

int CFileSearchZEK::GetFileFrameRate(const char* path, int* fps)
{
    if (fps == nullptr) return 0;
    *fps = 0;
    const char* checked = CheckFileName(path);
    if (checked == nullptr) return 0;
    const std::string_view name = checked;
    // Character 20 codes the rate as one base-36 digit: '7' gives 7, 'A' gives 10, 'C' gives 12;
    // any other character, or a shorter name, leaves 0 and still returns 1.
    if (name.size() > 20) {
        const char c = name[20];
        if (c >= '0' && c <= '9') *fps = c - '0';
        if (c >= 'A' && c <= 'Z') *fps = c - 55;
    }
    return 1;
}

std::string CFileSearchZEK::SearchedFolder(const char* folder)
{
    // ".../Channel003/": its last 12 characters begin with a separator and
    // "Channel00".
    const std::string text = folder;
    if (text.size() >= kChannelFolderLength + 3) {
        const size_t at = text.size() - kChannelFolderLength - 3;
        if (text[at] == '/' &&
            strncasecmp(text.c_str() + at + 1, kChannelFolder, kChannelFolderLength) == 0) {
            // "/rec/Channel003/" becomes "/rec/"; the digit itself is not checked.
            return text.substr(0, at + 1);
        }
    }
    return text;
}

int CFileSearchZEK::CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                                _tagTerminalInfo* terminal, _tagIOName* ioName, int topLevel)
{
    if (topLevel == 0 || folder == nullptr) {
        // Below the top level the folder is checked as given.
        return CRecSearch::CheckFolder(folder, password, reserved, checkPassword, terminal, ioName, topLevel);
    }
    const std::string searched = SearchedFolder(folder);
    int result =
        CRecSearch::CheckFolder(searched.c_str(), password, reserved, checkPassword, terminal, ioName, 0);
    // The loop stops at the first folder giving 0; a missing channel folder counts as 1, so absent
    // folders never fail the check, and the result is the last folder's.
    for (int number = 1; number <= kChannelFolders && result != 0; ++number) {
        const auto channelFolder = ChannelFolder(searched, number);
        result = channelFolder ? CRecSearch::CheckFolder(channelFolder->c_str(), password, reserved,
                                                         checkPassword, terminal, ioName, 0)
                               : 1;
    }
    return result;
}

int CFileSearchZEK::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    if (folder == nullptr || cb == nullptr) return 0;
    const std::string searched = SearchedFolder(folder);
    DebugTrace("%s%s", searched.c_str(), kPattern);
    std::vector<_tagRecFile> pool;
    // The pool holds the parent's files first, then each existing channel folder's in number
    // order; groups are built in that order.
    ListRecFiles(searched.c_str(), (searched + kPattern).c_str(), pool);
    for (int number = 1; number <= kChannelFolders; ++number) {
        if (const auto channelFolder = ChannelFolder(searched, number))
            ListRecFiles(channelFolder->c_str(), (*channelFolder + kPattern).c_str(), pool);
    }

    // Each round matches only against its reference, the first file left: with time numbers 100,
    // 103 and 106 on one date, 100 takes 103, and 106 starts a group of its own.
    while (!pool.empty()) {
        const _tagRecFile ref = pool.front();
        pool.erase(pool.begin());
        // Later files whose date number is the reference's and whose time
        // number lies within 3 of it.
        std::vector<_tagRecFile> members;
        const auto refNumbers = NameNumbers(FileNamePart(ref.path));
        // A name without two digit runs forms a group alone.
        if (refNumbers) {
            std::erase_if(pool, [&](const _tagRecFile& file) {
                const auto numbers = NameNumbers(FileNamePart(file.path));
                const bool match = numbers && numbers->first == refNumbers->first &&
                                   std::abs(numbers->second - refNumbers->second) <= kGroupSeconds;
                if (match) members.push_back(file);
                return match;
            });
        }
        members.push_back(ref);

        _tagRecGroup group{};
        // The group's start is the reference's, not taken from the other members.
        group.start = ref.start;
        // A single file keeps channel 0 in its slot from the group's zero initialisation.
        if (members.size() < 2) {
            std::memcpy(group.path[0], ref.path, MAX_PATH);
            group.count = 1;
        } else {
            std::erase_if(pool, [&](const _tagRecFile& file) {
                return std::any_of(members.begin(), members.end(),
                                   [&](const _tagRecFile& m) { return std::strcmp(m.path, file.path) == 0; });
            });
            // Slots are filled in channel order with the first member of each channel; members
            // sharing a channel, or outside 0 to kMaxGroupChannels-1, get no slot and go to
            // ReportUnplaced.
            for (int channel = 0; channel < kMaxGroupChannels; ++channel) {
                const auto member = std::find_if(members.begin(), members.end(),
                                                 [&](const _tagRecFile& m) { return m.channel == channel; });
                if (member == members.end()) continue;
                std::memcpy(group.path[group.count], member->path, MAX_PATH);
                group.channel[group.count] = channel;
                ++group.count;
            }
            ReportUnplaced(members, group);
        }
        // Only groups FillRecGroup accepts reach the callback; the alarm flag is read from the
        // first slot's name alone.
        if (FillRecGroup(&group) != 0) {
            group.alarm = GetFileAlarm(group.path[0]);
            cb(&group, user);
        }
    }
    // 0 whatever was found.
    return 0;
}
