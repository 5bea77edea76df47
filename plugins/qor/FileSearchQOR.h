#pragma once

// The name rules of the .grec recordings. A name looks like
// "A-160507-101010-000000-XX50x1xx.grec": counted from the last '-' (P), the
// date "yymmdd" at P-20, the time "hhmmss" at P-13, the alarm character at
// P+4 ('0' or '1' normal), the channel counted from 1 at P+6 (one digit when
// the extension's '.' lies 9 characters after P, two when it lies 10 or
// more), and the frame rate, one digit, 11 characters before the end. Only
// files of more than 10240 bytes are recordings. Fields a name is too short
// for give nothing. Stateless, as its base requires.

#include "RecSearch.h"

class CFileSearchQOR : public CRecSearch
{
public:
    using CRecSearch::SearchFile;

    // A new CFileH264 opened with the five open arguments, or null with the
    // open's answer in *result.
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                            int checkPassword, int* result) override;
    // The name part when it ends in ".grec" (any letter case), holds at least
    // four '-' and the file is larger than 10240 bytes (a file that cannot be
    // measured is not refused).
    const char* CheckFileName(const char* path) override;
    // For a name of that shape: the file cannot be read, or it is too small
    // to hold a recording.
    ReadReason NameRefusalReason(const char* path) override;
    // The channel of the name, counted from 0; none when the name has no
    // channel field.
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    int GetFileAlarm(const char* path) override;
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    // The digit 11 characters before the end; 0 (the core then plays at 25)
    // when it is not a digit.
    int GetFileFrameRate(const char* path, int* fps) override;
    // The folder's "*-*-*-*.grec" files, grouped by start time; returns 0.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;
};
