#pragma once

// The search of the frame library's recordings: files "U*-*.26*" in day
// folders, one channel each, whose names the library accepts. By name index:
// 1-8 the date, 10-15 the time, 18 'A' for an alarm recording, 19 the
// channel plus one, 32 the frame rate. Stateless, as its base requires.

#include "RecSearch.h"

class CFileSearch : public CRecSearch
{
public:
    using CRecSearch::SearchFile;

    // A new CFileParse opened with the five open arguments, or null with the
    // open's answer in *result.
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                            int checkPassword, int* result) override;
    // The name part (after the last '/', else the last '\') when the library
    // accepts it; a path without a separator is refused.
    const char* CheckFileName(const char* path) override;
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    int GetFileAlarm(const char* path) override;
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    int GetFileFrameRate(const char* path, int* fps) override;
    // The folder's "U*-*.26*" files, grouped; 1 for a null folder.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;
};
