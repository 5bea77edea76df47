#pragma once

// Listing the files of one folder with their sizes and times, oldest first;
// removing the oldest files of a folder until it is below a size limit (the
// clean-up of log and capture folders); wildcard file searches through folder
// trees. Folder texts end with '/'. Sub-folders are never listed, measured or
// deleted by the listing and clean-up; the searches enter only real folders,
// never symbolic links. An entry whose path would not fit MAX_PATH characters
// is skipped, never cut. The lists belong to the caller; the routines append.

#include "WinFind.h"
#include "WinTime.h"
#include "WinTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

struct FolderFileItem
{
    char path[MAX_PATH];  // the folder text as given, then the file's name
    std::int32_t size;    // bytes (GetFileLength); 0 when not measured
    std::uint16_t fatDate; // MS-DOS date of the local last-write time
    std::uint16_t fatTime; // MS-DOS time (2-second steps) of the same instant
};

struct FolderFileItemW
{
    wchar_t path[MAX_PATH];
    std::int32_t size;
    std::uint16_t fatDate;
    std::uint16_t fatTime;
};

// True when `a` is older than `b`: its date is smaller, or the dates are equal
// and its time is smaller.
bool CompareFolderFileTime(const FolderFileItem& a, const FolderFileItem& b);
bool CompareFolderFileTimeW(const FolderFileItemW& a, const FolderFileItemW& b);

// The millisecond tick the time budgets are measured on; tests give their own.
using TickSource = std::function<DWORD()>;

// Appends the folder's files, oldest first (equal times in name order), and
// sets the total of their sizes. Sizes are measured for 1000 ms; after that
// *sizesCut is 1 and further sizes stay 0. -1 when the folder cannot be
// listed (total and flag already set to 0, list unchanged); otherwise 1.
int ListFolderFiles(const char* folder, std::vector<FolderFileItem>& list, UINT64& total, int& sizesCut,
                    const TickSource& ticks = GetTickCount);
int ListFolderFilesW(const wchar_t* folder, std::vector<FolderFileItemW>& list, UINT64& total, int& sizesCut,
                     const TickSource& ticks = GetTickCount);

// Inserts each file after every record that is not later than it (so an
// oldest-first list stays so, equal times in listing order) and adds the
// sizes, measured only when `measureSizes` is set, to `total`. -1 when the
// folder cannot be listed; otherwise 1.
int ListFolderFilesInOrder(const char* folder, std::vector<FolderFileItem>& list, UINT64& total, bool measureSizes);
int ListFolderFilesInOrderW(const wchar_t* folder, std::vector<FolderFileItemW>& list, UINT64& total,
                            bool measureSizes);
// In order with sizes, the total first set to 0.
int ListFolderFilesWithSizes(const char* folder, std::vector<FolderFileItem>& list, UINT64& total);
int ListFolderFilesWithSizesW(const wchar_t* folder, std::vector<FolderFileItemW>& list, UINT64& total);
// In order without sizes.
int ListFolderFilesWithoutSizes(const char* folder, std::vector<FolderFileItem>& list);
int ListFolderFilesWithoutSizesW(const wchar_t* folder, std::vector<FolderFileItemW>& list);

// Deletes the oldest files while the folder's total is not below limitMb
// MiB, so it ends below the limit. Sizes the listing did not measure in time
// are measured before anything is deleted. The deleting stops after 3000 ms
// unless noTimeLimit is set. A file that cannot be deleted stays, and its
// size is not taken off the total. A negative limit deletes nothing.
void CleanFolderBySize(const char* folder, int limitMb, int noTimeLimit, const TickSource& ticks = GetTickCount);
void CleanFolderBySizeW(const wchar_t* folder, int limitMb, int noTimeLimit,
                        const TickSource& ticks = GetTickCount);
// CleanFolderBySize with the time limit.
void CleanFolderBySizeTimed(const char* folder, int limitMb);
void CleanFolderBySizeTimedW(const wchar_t* folder, int limitMb);

// Appends the find records of the files that match the pattern, which may
// hold '*' and '?' in any segment ("/rec/*/ch1/*.264"): each folder matched by
// a wildcard segment is searched for the rest. With fullPath set, the name
// field holds the folder part and the name. 0 when the pattern ends with a
// separator; otherwise 1.
int SearchFilesRecursive(const char* pattern, std::vector<WIN32_FIND_DATAA>& list, int fullPath);
int SearchFilesRecursiveW(const wchar_t* pattern, std::vector<WIN32_FIND_DATAW>& list, int fullPath);

// Appends the files matching `filePattern` in the folders matching
// `folderPattern` and in all their sub-folders, depth first, the files of a
// folder before those of its sub-folders. An empty folder pattern finds
// nothing. Always 1.
int SearchFilesInTree(const char* folderPattern, const char* filePattern, std::vector<WIN32_FIND_DATAA>& list,
                      int fullPath);
int SearchFilesInTreeW(const wchar_t* folderPattern, const wchar_t* filePattern, std::vector<WIN32_FIND_DATAW>& list,
                       int fullPath);
