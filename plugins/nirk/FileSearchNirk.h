#pragma once

// The name rules and the search of the device-typed .h264 recordings: one
// file per channel, names of exactly 32 characters with '-' at 3, 6, 13 and
// 20, like "ABC-X1-101010-ABCDEF-XXXy0X.h264": the channel counted from 1 at
// 5, the start time "hhmmss" at 7-12 (the names carry no date: it reads as
// 2012-01-01), the frame rate as a letter at 24 ('a' 1, 'b' 2, ...) and the
// alarm at 25 ('0' normal). Stateless, as its base requires.

#include "RecSearch.h"

class CFileSearchNirk : public CRecSearch
{
public:
    using CRecSearch::SearchFile;

    // A new CFileNirk opened with the five open arguments, or null with the
    // open's answer in *result.
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                            int checkPassword, int* result) override;
    const char* CheckFileName(const char* path) override;
    // The character at 5 less '1' (channels outside 0..15 are left out of groups).
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    int GetFileAlarm(const char* path) override;
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    // From the letter at 24: 'a' and on give 1, 2, ...; code 127 gives 30;
    // anything below 'a' gives 25.
    int GetFileFrameRate(const char* path, int* fps) override;

    // As the base, except that the tolerant pass takes files that start at
    // most 10 s apart either way, and a group takes at most 8 files.
    void MatchRecFiles(const _tagRecFile* ref, int exact, CRecPool& pool, std::vector<_tagRecFile>& group) override;
    // The folder's "*-*-*-*-*.h264" files, grouped by start time; returns 0.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;
};
