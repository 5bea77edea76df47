/*
 * Lists a folder's files into fixed-size records that carry an MS-DOS stamp of their local
 * last-write time. It uses that oldest-first list to delete files until the folder's total is
 * below a byte limit, and it expands wildcard patterns through folder trees. ItemTraits picks the
 * record type and the narrow or wide size and delete calls for each character type, and every
 * exported function wraps one template. A listing passes through FolderFiles (find, drop folders),
 * MakeItem (path check, stamp), sizing and ordering by Older. Time budgets read the caller's
 * TickSource, so tests can drive them.
 */
#include "FolderListing.h"

#include "FileFind.h"
#include "FileUtil.h"
#include "TimeOut.h"
#include "WinFile.h"

#include <algorithm>
#include <ctime>
#include <string>

using namespace filefind;

namespace {

// Each budget is compared with TickElapsed from one tick read just before its loop.
constexpr DWORD kMeasureBudgetMs = 1000;
constexpr DWORD kDeleteBudgetMs = 3000;
// This is 2^20, so limitMb counts mebibytes: a limit of 10 is 10,485,760 bytes.
constexpr UINT64 kBytesPerMb = 1048576;

template <typename Char>
struct ItemTraits;

template <>
struct ItemTraits<char>
{
    using Item = FolderFileItem;
    static int Measure(const char* path) { return GetFileLength(path); }
    static BOOL Delete(const char* path) { return DeleteFileA(path); }
};

template <>
struct ItemTraits<wchar_t>
{
    using Item = FolderFileItemW;
    static int Measure(const wchar_t* path) { return GetFileLengthW(path); }
    static BOOL Delete(const wchar_t* path) { return DeleteFileW(path); }
};

template <typename Char>
using Item = typename ItemTraits<Char>::Item;

// The order is strict, by date and then by time. Records with equal stamps are neither older,
// which lets stable_sort and upper_bound keep their arrival order.
template <typename ItemT>
bool Older(const ItemT& a, const ItemT& b)
{
    return a.fatDate < b.fatDate || (a.fatDate == b.fatDate && a.fatTime < b.fatTime);
}

// MS-DOS date and time of a local time; the range is 1980 to 2107.
void ToFatTime(const FILETIME& fileTime, std::uint16_t& fatDate, std::uint16_t& fatTime)
{
    // FILETIME counts 100-ns ticks, so dividing by 10,000,000 gives seconds. The constant moves
    // that count from the FILETIME epoch to the time_t epoch before localtime_r splits it into
    // local fields.
    const UINT64 ticks = (static_cast<UINT64>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    const time_t seconds = static_cast<time_t>(ticks / 10000000) - 11644473600LL;
    tm local{};
    // Times that localtime_r rejects or that fall before tm_year 80 clamp to the smallest stamp:
    // year field 0, month 1, day 1, midnight.
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80) {
        fatDate = (1 << 5) | 1;
        fatTime = 0;
        return;
    }
    // The year field has 7 bits (0 to 127 above tm_year 80), so later times clamp to the largest
    // stamp, 23:59:58 on day 31 of month 12.
    if (local.tm_year > 207) {
        fatDate = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        fatTime = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    // The date packs year-80 into bits 9 and up, the month 1..12 into bits 5-8 and the day into
    // bits 0-4. The time packs the hour, the minute and the seconds halved, so tm_sec 59 is stored
    // as 29.
    fatDate = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    fatTime = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// The files of the folder (not the folders); false when it cannot be listed.
template <typename Char>
bool FolderFiles(const Char* folder, std::basic_string<Char>& text, std::vector<FindRecord<Char>>& files)
{
    if (!PathArgument(folder, text) || !FindEntries(text + Char('*'), files)) return false;
    std::erase_if(files, [](const FindRecord<Char>& entry) { return IsFolderEntry(entry.dwFileAttributes); });
    return true;
}

// A record for the entry, or false when its path does not fit.
template <typename Char>
bool MakeItem(const std::basic_string<Char>& folder, const FindRecord<Char>& entry, Item<Char>& item)
{
    // An entry whose joined path fails FitsPath yields no record rather than a cut path. Item{}
    // zeroes the record, so size starts at 0.
    const std::basic_string<Char> path = folder + entry.cFileName;
    if (!FitsPath(path)) return false;
    item = Item<Char>{};
    std::char_traits<Char>::copy(item.path, path.c_str(), path.size() + 1);
    ToFatTime(entry.ftLastWriteTime, item.fatDate, item.fatTime);
    return true;
}

template <typename Char>
int List(const Char* folder, std::vector<Item<Char>>& list, UINT64& total, int& sizesCut, const TickSource& ticks)
{
    total = 0;
    sizesCut = 0;
    std::basic_string<Char> text;
    std::vector<FindRecord<Char>> files;
    if (!FolderFiles(folder, text, files)) return -1;
    const DWORD start = ticks();
    for (const FindRecord<Char>& entry : files) {
        Item<Char> item;
        if (MakeItem(text, entry, item)) {
            // After the cut, records keep the 0 from MakeItem and add nothing to total. The check
            // comes after each entry, so the entry during which the budget ran out was still
            // measured; entries MakeItem skipped also spend budget.
            if (sizesCut == 0) item.size = ItemTraits<Char>::Measure(item.path);
            total += static_cast<UINT64>(item.size);
            list.push_back(item);
        }
        if (sizesCut == 0 && TickElapsed(start, ticks()) >= kMeasureBudgetMs) sizesCut = 1;
    }
    // The listing comes in name order, so equal times stay in name order.
    std::stable_sort(list.begin(), list.end(), Older<Item<Char>>);
    return 1;
}

// Unlike List, this does not reset total, works on a list that may already hold records and has no
// budget. Each record goes in at upper_bound, after every record not later than it, so several
// folders appended into one list keep it oldest first.
template <typename Char>
int ListInOrder(const Char* folder, std::vector<Item<Char>>& list, UINT64& total, bool measureSizes)
{
    std::basic_string<Char> text;
    std::vector<FindRecord<Char>> files;
    if (!FolderFiles(folder, text, files)) return -1;
    for (const FindRecord<Char>& entry : files) {
        Item<Char> item;
        if (!MakeItem(text, entry, item)) continue;
        if (measureSizes) item.size = ItemTraits<Char>::Measure(item.path);
        total += static_cast<UINT64>(item.size);
        list.insert(std::upper_bound(list.begin(), list.end(), item, Older<Item<Char>>), item);
    }
    return 1;
}

template <typename Char>
void Clean(const Char* folder, int limitMb, int noTimeLimit, const TickSource& ticks)
{
    // A limit of 0 can never satisfy total < limit, so every deletable file goes, within the time
    // budget.
    if (limitMb < 0) return;
    const UINT64 limit = static_cast<UINT64>(limitMb) * kBytesPerMb;
    std::vector<Item<Char>> list;
    UINT64 total = 0;
    int sizesCut = 0;
    if (List(folder, list, total, sizesCut, ticks) < 0) return;
    // Deleting on a partial total would thin the folder below its limit.
    if (sizesCut != 0) {
        // A size of 0 marks a record the cut left unmeasured; truly empty files are measured again
        // and add nothing.
        for (Item<Char>& item : list) {
            if (item.size != 0) continue;
            item.size = ItemTraits<Char>::Measure(item.path);
            total += static_cast<UINT64>(item.size);
        }
    }
    if (total < limit) return;
    const DWORD start = ticks();
    // Records are visited oldest first. Example: limit 10 MiB, total 12 MiB, oldest file 3 MiB:
    // deleting it leaves 9 MiB and the loop returns.
    for (const Item<Char>& item : list) {
        if (ItemTraits<Char>::Delete(item.path) != FALSE) {
            total -= static_cast<UINT64>(item.size);
            if (total < limit) return;
        }
        // The deleting budget starts after the listing and late measuring, and it is checked after
        // each attempt, failed ones included.
        if (noTimeLimit == 0 && TickElapsed(start, ticks()) >= kDeleteBudgetMs) return;
    }
}

// Cuts the pattern after the segment that holds its first wildcard; what
// follows (from the separator on) is returned as the tail.
template <typename Char>
std::basic_string<Char> SplitAtWildcard(std::basic_string<Char>& pattern)
{
    const size_t wildcard = pattern.find_first_of(std::basic_string<Char>{Char('*'), Char('?')});
    if (wildcard == std::basic_string<Char>::npos) return {};
    const size_t sep = pattern.find(Char('/'), wildcard);
    if (sep == std::basic_string<Char>::npos) return {};
    std::basic_string<Char> tail = pattern.substr(sep);
    pattern.resize(sep);
    return tail;
}

template <typename Char>
std::basic_string<Char> BaseOf(const std::basic_string<Char>& pattern)
{
    size_t sep = pattern.size();
    while (sep > 0 && !IsSeparator(pattern[sep - 1])) --sep;
    return pattern.substr(0, sep);
}

template <typename Char>
int SearchRecursive(std::basic_string<Char> pattern, std::vector<FindRecord<Char>>& list, int fullPath)
{
    const std::basic_string<Char> tail = SplitAtWildcard(pattern);
    // A split pattern ends just before a separator, so this refuses only an unsplit pattern ending
    // with one, and nothing is appended.
    if (!pattern.empty() && IsSeparator(pattern.back())) return 0;
    const std::basic_string<Char> base = BaseOf(pattern);
    std::vector<FindRecord<Char>> entries;
    FindEntries(pattern, entries);
    for (FindRecord<Char>& entry : entries) {
        const bool isFolder = IsFolderEntry(entry.dwFileAttributes);
        if (!tail.empty()) {
            if (isFolder) SearchRecursive(base + entry.cFileName + tail, list, fullPath);
            continue;
        }
        if (isFolder) continue;
        // cFileName is overwritten with base plus name; a joined path that does not fit drops the
        // entry.
        if (fullPath != 0) {
            const std::basic_string<Char> path = base + entry.cFileName;
            if (!FitsPath(path)) continue;
            std::char_traits<Char>::copy(entry.cFileName, path.c_str(), path.size() + 1);
        }
        list.push_back(entry);
    }
    return 1;
}

template <typename Char>
void SearchInTree(std::basic_string<Char> folderPattern, const std::basic_string<Char>& filePattern,
                  std::vector<FindRecord<Char>>& list, int fullPath)
{
    if (folderPattern.empty()) return;
    std::basic_string<Char> tail;
    if (folderPattern.find_first_of(std::basic_string<Char>{Char('*'), Char('?')}) == std::basic_string<Char>::npos) {
        if (!IsSeparator(folderPattern.back())) folderPattern += Char('/');
        folderPattern += Char('*');
    } else {
        tail = SplitAtWildcard(folderPattern);
    }
    const std::basic_string<Char> base = BaseOf(folderPattern);
    SearchRecursive(base + filePattern, list, fullPath);
    std::vector<FindRecord<Char>> entries;
    FindEntries(folderPattern, entries);
    for (const FindRecord<Char>& entry : entries) {
        if (!IsFolderEntry(entry.dwFileAttributes)) continue;
        const std::basic_string<Char> next = base + entry.cFileName;
        // The trailing '/' sends the next call down the no-wildcard branch, while next plus tail
        // is matched again, so any further wildcards expand in turn.
        SearchInTree(tail.empty() ? next + Char('/') : next + tail, filePattern, list, fullPath);
    }
}

} // namespace

bool CompareFolderFileTime(const FolderFileItem& a, const FolderFileItem& b) { return Older(a, b); }
bool CompareFolderFileTimeW(const FolderFileItemW& a, const FolderFileItemW& b) { return Older(a, b); }

int ListFolderFiles(const char* folder, std::vector<FolderFileItem>& list, UINT64& total, int& sizesCut,
                    const TickSource& ticks)
{
    return List(folder, list, total, sizesCut, ticks);
}

int ListFolderFilesW(const wchar_t* folder, std::vector<FolderFileItemW>& list, UINT64& total, int& sizesCut,
                     const TickSource& ticks)
{
    return List(folder, list, total, sizesCut, ticks);
}

int ListFolderFilesInOrder(const char* folder, std::vector<FolderFileItem>& list, UINT64& total, bool measureSizes)
{
    return ListInOrder(folder, list, total, measureSizes);
}

int ListFolderFilesInOrderW(const wchar_t* folder, std::vector<FolderFileItemW>& list, UINT64& total,
                            bool measureSizes)
{
    return ListInOrder(folder, list, total, measureSizes);
}

// These set total to 0 first; the list is still appended to.
int ListFolderFilesWithSizes(const char* folder, std::vector<FolderFileItem>& list, UINT64& total)
{
    total = 0;
    return ListInOrder(folder, list, total, true);
}

int ListFolderFilesWithSizesW(const wchar_t* folder, std::vector<FolderFileItemW>& list, UINT64& total)
{
    total = 0;
    return ListInOrder(folder, list, total, true);
}

int ListFolderFilesWithoutSizes(const char* folder, std::vector<FolderFileItem>& list)
{
    UINT64 total = 0;
    return ListInOrder(folder, list, total, false);
}

int ListFolderFilesWithoutSizesW(const wchar_t* folder, std::vector<FolderFileItemW>& list)
{
    UINT64 total = 0;
    return ListInOrder(folder, list, total, false);
}

void CleanFolderBySize(const char* folder, int limitMb, int noTimeLimit, const TickSource& ticks)
{
    Clean(folder, limitMb, noTimeLimit, ticks);
}

void CleanFolderBySizeW(const wchar_t* folder, int limitMb, int noTimeLimit, const TickSource& ticks)
{
    Clean(folder, limitMb, noTimeLimit, ticks);
}

void CleanFolderBySizeTimed(const char* folder, int limitMb)
{
    Clean(folder, limitMb, 0, TickSource(GetTickCount));
}

void CleanFolderBySizeTimedW(const wchar_t* folder, int limitMb)
{
    Clean(folder, limitMb, 0, TickSource(GetTickCount));
}

int SearchFilesRecursive(const char* pattern, std::vector<WIN32_FIND_DATAA>& list, int fullPath)
{
    return pattern != nullptr ? SearchRecursive<char>(pattern, list, fullPath) : 0;
}

int SearchFilesRecursiveW(const wchar_t* pattern, std::vector<WIN32_FIND_DATAW>& list, int fullPath)
{
    return pattern != nullptr ? SearchRecursive<wchar_t>(pattern, list, fullPath) : 0;
}

int SearchFilesInTree(const char* folderPattern, const char* filePattern, std::vector<WIN32_FIND_DATAA>& list,
                      int fullPath)
{
    if (folderPattern != nullptr && filePattern != nullptr) SearchInTree<char>(folderPattern, filePattern, list, fullPath);
    return 1;
}

int SearchFilesInTreeW(const wchar_t* folderPattern, const wchar_t* filePattern, std::vector<WIN32_FIND_DATAW>& list,
                       int fullPath)
{
    if (folderPattern != nullptr && filePattern != nullptr) {
        SearchInTree<wchar_t>(folderPattern, filePattern, list, fullPath);
    }
    return 1;
}
