#pragma once

// Whole-file reads and writes, file size, time and extension tests, and the
// cleaning of a path into a name that Windows file systems accept. A path of
// MAX_PATH characters or more is refused like a file that cannot be opened.
// Buffers allocated here are released by the caller with delete[].

#include "WinTypes.h"

// The name part of a path: the text after its last '/' ('\' is an ordinary
// character of a Linux name), the whole text when it has none.
inline const char* PathNamePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') name = p + 1;
    }
    return name;
}

// Creates the file, or truncates it to 0 bytes; true when that worked. A
// symbolic link at the path is refused, never followed (also below).
bool CreateEmptyFile(const char* path);

// Creates (or truncates) the file and sets its size. False when it cannot be
// created; else true when the size could be set (never for a negative size).
bool CreateSizedFile(const char* path, int size);
bool CreateSizedFileW(const wchar_t* path, int size);

// The size of a regular file in bytes, at most INT_MAX; 0 when there is no
// such file (an empty file cannot be told from a missing one).
int GetFileLength(const char* path);
int GetFileLengthW(const wchar_t* path);

// The last-write time in local time; false when the file cannot be examined.
bool GetFileModifyTime(const char* path, SYSTEMTIME* time);
bool GetFileModifyTimeW(const wchar_t* path, SYSTEMTIME* time);

// Linux files carry no version resource: `out` stays unchanged, as it does
// for a Windows file without one.
void GetFileVersionText(const char* path, char* out);
void GetFileVersionTextW(const wchar_t* path, wchar_t* out);

// 1 when the text after the path's last dot equals `ext` (no dot), ignoring
// the case of ASCII letters; 0 otherwise, also for a path without a dot.
int HasFileExt(const char* path, const char* ext);
int HasFileExtW(const wchar_t* path, const wchar_t* ext);

// 1 and the text after the path's last dot, at most size - 1 characters and
// then a terminator; 0 when the path holds no dot.
int GetFileExt(const char* path, char* out, int size);
int GetFileExtW(const wchar_t* path, wchar_t* out, int size);

// Writes the bytes as the whole file: written beside it and renamed over it,
// so the path holds the old file or the whole new one, never part of it, and
// a link there is replaced rather than written through. 1 when every byte
// was written and the file took the name; 0 otherwise (also for a negative
// length).
int SaveFileData(const char* path, const void* data, int length);
int SaveFileDataW(const wchar_t* path, const void* data, int length);

// 1 with the whole file in a new array (*data, *length; an empty file gives
// an empty array); 0 when it is not a readable regular file, is 2 GB or
// more or memory is short (outputs untouched).
int LoadFileData(const char* path, char** data, int* length);
int LoadFileDataW(const wchar_t* path, char** data, int* length);

// 1 after reading at most *length bytes from the file's start into the
// buffer, with *length set to the bytes read; 0 when it cannot be opened.
int ReadFileToBuffer(const char* path, void* buffer, int* length);
int ReadFileToBufferW(const wchar_t* path, void* buffer, int* length);

// Collapses runs of '/' and '\' to their first character and, from the third
// character on, replaces " * : < > ? | by ' + ; ( ) ! -. 1 when the path was
// already clean, 0 when it was changed (in place; it never grows).
int FixFileName(char* path);
int FixFileNameW(wchar_t* path);
