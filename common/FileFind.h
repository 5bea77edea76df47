#pragma once

// Helpers shared by the file, folder and listing routines of this library:
// the narrow and wide find calls behind one template, UTF-8 forms of paths
// for the system calls, and the MAX_PATH rule (a path that does not fit is
// refused, never cut).

#include "UnicodeText.h"
#include "WinFind.h"

#include <cerrno>
#include <string>
#include <vector>

namespace filefind {

template <typename Char>
struct FindTraits;

template <>
struct FindTraits<char>
{
    using Record = WIN32_FIND_DATAA;
    static HANDLE First(const char* pattern, Record* record) { return FindFirstFileA(pattern, record); }
    static BOOL Next(HANDLE find, Record* record) { return FindNextFileA(find, record); }
};

template <>
struct FindTraits<wchar_t>
{
    using Record = WIN32_FIND_DATAW;
    static HANDLE First(const wchar_t* pattern, Record* record) { return FindFirstFileW(pattern, record); }
    static BOOL Next(HANDLE find, Record* record) { return FindNextFileW(find, record); }
};

template <typename Char>
using FindRecord = typename FindTraits<Char>::Record;

inline std::string ToUtf8(const std::string& text)
{
    return text;
}

inline std::string ToUtf8(const std::wstring& text)
{
    return WideToUtf8(text);
}

// Only '/' separates: '\' is an ordinary character of a Linux name.
template <typename Char>
bool IsSeparator(Char c)
{
    return c == Char('/');
}

template <typename Char>
bool FitsPath(const std::basic_string<Char>& path)
{
    return path.size() < static_cast<size_t>(MAX_PATH);
}

// The text of a path argument, or nothing (false) when it is null or does
// not fit MAX_PATH characters.
template <typename Char>
bool PathArgument(const Char* path, std::basic_string<Char>& text)
{
    if (path == nullptr) return false;
    text = path;
    return FitsPath(text);
}

// True when the path names a folder (a link to one counts).
bool IsFolderPath(const std::string& utf8Path);

// The entries that match the pattern, sorted by name. False with errno
// when the folder part of the pattern cannot be listed; a folder without
// matches gives true and no entries.
template <typename Char>
bool FindEntries(const std::basic_string<Char>& pattern, std::vector<FindRecord<Char>>& entries)
{
    FindRecord<Char> record{};
    HANDLE find = FindTraits<Char>::First(pattern.c_str(), &record);
    // errno 0: the folder was listed and nothing matched.
    if (find == INVALID_HANDLE_VALUE) return errno == 0;
    do {
        entries.push_back(record);
    } while (FindTraits<Char>::Next(find, &record) != FALSE);
    FindClose(find);
    return true;
}

inline bool IsFolderEntry(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace filefind
