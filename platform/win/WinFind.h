#pragma once

// Folder listings in the Windows find form. The last segment of the pattern
// may hold the wildcards '*' and '?', which match case-insensitively (ASCII
// letters); a pattern ending in ".*" also matches names without a dot, so
// "*.*" matches every name. '/' separates the folder from the pattern ('\'
// is an ordinary character of a name). Entries come sorted by name; "." and
// ".." are never listed.
// Symbolic links are described, not followed: a link is a reparse point and
// never a directory, whatever it points to.

#include "WinExport.h"
#include "WinTypes.h"

#include <string>
#include <vector>

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;  // no write permission for the owner
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;    // none of the others
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400; // a symbolic link

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Linux keeps no creation time here: ftCreationTime holds the last-write time.
// nFileSize* is the size of a regular file, 0 for anything else.
template <typename Char>
struct FindDataOf
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    Char cFileName[MAX_PATH];
    Char cAlternateFileName[14];
};
using WIN32_FIND_DATAA = FindDataOf<CHAR>;
using WIN32_FIND_DATAW = FindDataOf<WCHAR>;

// The first matching entry and a handle for the rest, or INVALID_HANDLE_VALUE
// when the folder cannot be read (errno says why) or nothing matches (errno
// 0). The handle is released with FindClose.
WINPORT_API HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
WINPORT_API HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
// The next entry; FALSE when there is none left.
WINPORT_API BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
WINPORT_API BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
WINPORT_API BOOL FindClose(HANDLE find);

// A name a folder lists, with only what the folder itself tells of it.
struct FoundName
{
    std::string name;
    bool folder; // a directory (a link never is one)
    bool link;   // a symbolic link
};
// The names FindFirstFileA and FindNextFileA would list for the pattern, in
// the same order, without looking each entry up (no sizes or times): a
// folder of tens of thousands of recordings lists in a small part of the
// time. False when the folder cannot be read (errno says why); true and
// none when nothing matches.
WINPORT_API bool FindNamesA(LPCSTR pattern, std::vector<FoundName>& names);
