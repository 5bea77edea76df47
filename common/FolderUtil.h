#pragma once

// Creating, deleting, copying and testing folders. Paths use '/' ('\' is
// accepted as a separator); a path of MAX_PATH characters or more is refused
// (false), and an entry whose path would not fit is skipped, never cut. The
// tree walks do not follow symbolic links: a link inside a tree is deleted or
// copied as a file, never entered.

#include "WinTypes.h"

// True when the path already existed (file or folder). Otherwise the missing
// folders are created, parents first, and the result is false whatever the
// creation gave: test IsFolderExist afterwards where success matters.
bool CreateFolderTree(const char* path);
bool CreateFolderTreeW(const wchar_t* path);

// Deletes the folder with everything in it, dot-files included. True when
// the folder is gone; false when it did not exist, is a symbolic link or
// anything could not be deleted (a read-only file stays, see DeleteFileA).
bool DeleteFolderTree(const char* path);
bool DeleteFolderTreeW(const wchar_t* path);

// Copies the files and sub-folders of `source` into `destination` (created
// when missing), overwriting existing files. False when the source folder
// cannot be listed; failures of single copies are not reported.
bool CopyFolderTree(const char* destination, const char* source);
bool CopyFolderTreeW(const wchar_t* destination, const wchar_t* source);

bool IsFolderExist(const char* path);
bool IsFolderExistW(const wchar_t* path);
// 1 when the path exists, else 0; *isFolder (may be null) gets 1 for a
// folder and 0 for a file.
int IsPathExist(const char* path, int* isFolder);
int IsPathExistW(const wchar_t* path, int* isFolder);
// True when the path exists and is not a folder.
bool IsFileExist(const char* path);
bool IsFileExistW(const wchar_t* path);

// True for a recorder disk's virtual path ("Z://..."): a recording on a raw
// disk, no file of this computer. Such a path must never reach a file copy,
// delete or existence test (on Linux it would read as a relative path).
bool IsVirtualDiskPath(const char* path);

// True when the folder is the root of a mounted volume ("/" or a mount
// point): its parent lies on another device, or is the folder itself.
bool IsVolumeRoot(const char* folder);

// `path` (a folder text ending with '/', MAX_PATH bytes, in and out) is
// created; when it is not empty and a probe file can be created in it, the
// probe is deleted and the result is the deletion's (non-zero: writable).
// Otherwise the path becomes the user's data folder joined with `subFolder`
// and '/', which is created, and the result is 1 only when it already existed.
// The drive letter has no meaning on Linux and is ignored.
int PrepareWritableFolder(char drive, const char* subFolder, char* path);

namespace CommonUtil {
using ::IsFileExist;
using ::IsPathExist;
} // namespace CommonUtil
