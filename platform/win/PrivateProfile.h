#pragma once

// The Windows private-profile calls over CIniFile. Reads take the file as it
// is on disk, parsed once while it stays unchanged (CIniCache); writes are
// serialised within the process, replace the file atomically and are seen
// by the next read.
//
// GetPrivateProfileString: a null section lists the section names, a null key
// lists the keys of the section, each name followed by a zero and the list by
// a second zero. The result is the count of characters copied without the
// final zero; a value cut to fit gives size - 1, a cut list size - 2. A
// missing file, section or key gives the default (null means empty) with its
// trailing blanks removed.
// GetPrivateProfileInt: the default when the key is missing or empty, else the
// decimal number at the start of the value (sign allowed, 0 when none).
// WritePrivateProfileString: a null key deletes the section, a null value
// deletes the key; FALSE when the section is null or the file can't be written.

#include "WinExport.h"
#include "WinTypes.h"

#include <functional>
#include <string>

class CIniFile;

WINPORT_API DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out,
                                           DWORD size, LPCSTR fileName);
WINPORT_API DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out,
                                           DWORD size, LPCWSTR fileName);
WINPORT_API UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
WINPORT_API UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName);
WINPORT_API BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
WINPORT_API BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

// Several edits of one file in one replacement of it, serialised with the
// writes above: the file is read, `edit` changes it and it is written back.
// FALSE when the file can't be read or written (it is then left as it was).
WINPORT_API BOOL EditPrivateProfile(LPCSTR fileName, const std::function<void(CIniFile&)>& edit);
// The number GetPrivateProfileInt reads from a value that is present.
WINPORT_API UINT ParseProfileInt(const std::string& text, int defaultValue);
