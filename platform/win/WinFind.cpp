/*
 * Emulates Windows directory search. List reads one folder, keeps the entries whose names match
 * the wildcard part of the pattern, and sorts them with ASCII letters folded. FindFirstFile
 * returns that list as the handle after filling the first record, FindNextFile hands out the rest
 * in order, and FindClose frees it. FindNamesA runs the same listing but skips per-entry look-ups
 * when the directory reports each entry's kind, and returns names only.
 */
#include "WinFind.h"

#include "UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <vector>

namespace {

struct Entry
{
    std::string name;
    std::string sortKey; // the name with ASCII letters folded
    DWORD attributes = 0;
    FILETIME lastWrite{};
    FILETIME lastAccess{};
    UINT64 size = 0;
};

// The search handle's state: the sorted matches and the index of the next one to hand out.
struct FindState
{
    std::vector<Entry> entries;
    size_t next = 0;
};

template <typename Char> Char FoldAscii(Char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}

// '*' matches any run of characters, '?' exactly one.
template <typename Char> bool Matches(std::basic_string_view<Char> pattern, std::basic_string_view<Char> name)
{
    constexpr size_t kNone = std::basic_string_view<Char>::npos;
    // Uses single-star backtracking: on a mismatch, the last '*' is made to swallow one more name
    // character. For "a*c" against "abbc", '*' first takes nothing and 'c' fails on 'b'. Then '*'
    // takes "b", then "bb", and 'c' matches the last character.
    size_t p = 0, n = 0, starP = kNone, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != kNone) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" accepts "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

template <typename Char>
bool MatchesWindowsRule(std::basic_string_view<Char> pattern, std::basic_string_view<Char> name)
{
    if (Matches(pattern, name)) return true;
    // A pattern ending in ".*" also matches a dotless name by its part before ".*". So "read*.*"
    // finds "readme", and "*.*" finds every name.
    return pattern.size() >= 2 && pattern[pattern.size() - 2] == '.' && pattern.back() == '*' &&
           name.find('.') == std::basic_string_view<Char>::npos &&
           Matches(pattern.substr(0, pattern.size() - 2), name);
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

FILETIME ToFileTime(const timespec& time)
{
    constexpr INT64 kSecondsFrom1601To1970 = 11644473600LL;
    // Counts 100 ns ticks since 1601. The Unix epoch itself gives 116444736000000000, which is
    // then split into low and high 32 bits.
    const UINT64 ticks = static_cast<UINT64>((time.tv_sec + kSecondsFrom1601To1970) * 10000000LL + time.tv_nsec / 100);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesOf(const struct stat& info)
{
    DWORD attributes = 0;
    if (S_ISLNK(info.st_mode)) {
        // A link reports only that it is a link; whether its target is a folder or read-only is
        // not looked up.
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    } else {
        if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
        if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // FILE_ATTRIBUTE_NORMAL is used only when no other attribute applies.
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

std::string FoldedAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return text;
}

bool FitsAndMatches(std::wstring_view spec, std::wstring_view name)
{
    // Names of MAX_PATH characters or more are skipped, because cFileName must hold the name plus
    // its terminator.
    return name.size() < static_cast<size_t>(MAX_PATH) && MatchesWindowsRule(spec, name);
}

// `lookUp` false: what the directory tells of an entry's kind stands in
// for a look-up, which leaves its size, times and write permission unknown.
FindState* List(const std::string& pattern, bool lookUp)
{
    const size_t sep = pattern.find_last_of('/');
    // The folder keeps its trailing '/', so "/x*" lists "/", while a pattern without '/' lists
    // ".".
    std::string folder = sep == std::string::npos ? "." : pattern.substr(0, sep + 1);
    const std::string narrowSpec = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
    const std::wstring spec = Utf8ToWide(narrowSpec);
    // An ASCII name is matched against an ASCII pattern as it stands (each
    // byte a character): a large folder's names are not widened one by one.
    const bool asciiSpec = IsAscii(narrowSpec);
    // A pattern ending in '/' has no name part and fails with EINVAL.
    if (spec.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    DIR* dir = opendir(folder.c_str());
    // errno is left as opendir set it.
    if (dir == nullptr) return nullptr;
    // Only "." needs the separator added; a folder cut from the pattern already ends with '/'.
    if (folder.back() != '/') folder += '/';
    auto state = std::make_unique<FindState>();
    while (const dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        const bool matches = asciiSpec && IsAscii(name) ? name.size() < static_cast<size_t>(MAX_PATH) &&
                                                              MatchesWindowsRule<char>(narrowSpec, name)
                                                        : FitsAndMatches(spec, Utf8ToWide(name));
        if (!matches) continue;
        Entry entry;
        // Without a look-up, size and times stay zero. DT_UNKNOWN, which some file systems report,
        // falls back to lstat.
        if (!lookUp && item->d_type != DT_UNKNOWN) {
            entry.attributes = item->d_type == DT_DIR   ? FILE_ATTRIBUTE_DIRECTORY
                               : item->d_type == DT_LNK ? FILE_ATTRIBUTE_REPARSE_POINT
                                                        : FILE_ATTRIBUTE_NORMAL;
        } else {
            struct stat info;
            // An entry that cannot be looked up, such as one removed since readdir listed it, is
            // left out.
            if (lstat((folder + name).c_str(), &info) != 0) continue;
            entry.attributes = AttributesOf(info);
            entry.lastWrite = ToFileTime(info.st_mtim);
            entry.lastAccess = ToFileTime(info.st_atim);
            entry.size = S_ISREG(info.st_mode) ? static_cast<UINT64>(info.st_size) : 0;
        }
        entry.name = name;
        entry.sortKey = FoldedAscii(name);
        state->entries.push_back(std::move(entry));
    }
    closedir(dir);
    if (state->entries.empty()) {
        // errno 0 tells callers that nothing matched, as opposed to a failure, which leaves errno
        // set.
        errno = 0;
        return nullptr;
    }
    std::sort(state->entries.begin(), state->entries.end(), [](const Entry& a, const Entry& b) {
        // Names that are equal after folding, such as "A" and "a", are ordered by their bytes, so
        // the order never depends on readdir's.
        return std::tie(a.sortKey, a.name) < std::tie(b.sortKey, b.name);
    });
    // From here the caller owns the state; FindClose or FindNamesA deletes it.
    return state.release();
}

template <typename Record>
void Fill(const Entry& entry, Record* data)
{
    *data = Record{};
    data->dwFileAttributes = entry.attributes;
    // Creation time is not known here, so the last-write time is used in its place.
    data->ftCreationTime = entry.lastWrite;
    data->ftLastAccessTime = entry.lastAccess;
    data->ftLastWriteTime = entry.lastWrite;
    data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(entry.size);
    if constexpr (sizeof(data->cFileName[0]) == sizeof(char)) {
        std::memcpy(data->cFileName, entry.name.c_str(), entry.name.size() + 1);
    } else {
        const std::wstring wide = Utf8ToWide(entry.name);
        std::wmemcpy(data->cFileName, wide.c_str(), wide.size() + 1);
    }
}

template <typename Record>
BOOL Next(HANDLE find, Record* data)
{
    if (find == nullptr || find == INVALID_HANDLE_VALUE || data == nullptr) return FALSE;
    FindState* state = static_cast<FindState*>(find);
    // After the last entry, every call returns FALSE; the handle stays valid until FindClose.
    if (state->next >= state->entries.size()) return FALSE;
    Fill(state->entries[state->next++], data);
    return TRUE;
}

template <typename Record>
HANDLE First(const std::string& pattern, Record* data)
{
    if (data == nullptr) return INVALID_HANDLE_VALUE;
    FindState* state = List(pattern, true);
    if (state == nullptr) return INVALID_HANDLE_VALUE;
    // List never returns an empty list, so this call always fills data.
    Next(state, data);
    return state;
}

} // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data)
{
    return pattern != nullptr ? First(pattern, data) : INVALID_HANDLE_VALUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data)
{
    // The wide pattern is converted to UTF-8 here, and Fill converts names back to wide text.
    return pattern != nullptr ? First(WideToUtf8(pattern), data) : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data)
{
    return Next(find, data);
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data)
{
    return Next(find, data);
}

bool FindNamesA(LPCSTR pattern, std::vector<FoundName>& names)
{
    // names is emptied first, so it is empty on every failure.
    names.clear();
    if (pattern == nullptr) {
        errno = EINVAL;
        return false;
    }
    const std::unique_ptr<FindState> state(List(pattern, false));
    // Returns true with no names when nothing matched, and false on a failure, with errno set.
    if (!state) return errno == 0;
    names.reserve(state->entries.size());
    for (Entry& entry : state->entries) {
        // Names are moved out because the state is freed on return.
        names.push_back({std::move(entry.name), (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    }
    return true;
}

BOOL FindClose(HANDLE find)
{
    if (find == nullptr || find == INVALID_HANDLE_VALUE) return FALSE;
    // The handle is invalid after this call and must not be passed again.
    delete static_cast<FindState*>(find);
    return TRUE;
}
