#pragma once

// The name rules and the search of the .svr recordings: one file per
// channel, named like "H20160507-101010_CH1.svr": 'H', the start date and
// time "yyyymmdd-hhmmss" at 1-15, the channel counted from 1 at 19 ('1' and
// the fifteen characters after it). Names carry no alarm and no frame rate.
// Stateless, as its base requires.

#include "RecSearch.h"

class CFileSearchMOLK : public CRecSearch
{
public:
    using CRecSearch::SearchFile;

    // A new CFileMOLK opened with the five open arguments, or null with the
    // open's answer in *result.
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                            int checkPassword, int* result) override;
    // The name part when it is longer than 20 characters, begins with 'H'
    // and ends in ".svr" (any letter case).
    const char* CheckFileName(const char* path) override;
    // The channel of the character at 19; none (the file is not listed) for
    // a character outside '1'..'@'.
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    // Always 0: the names mark no alarm.
    int GetFileAlarm(const char* path) override;
    // The name's date and time; when they cannot be read *start stays as it
    // was and the answer is still 1.
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    // Always 25.
    int GetFileFrameRate(const char* path, int* fps) override;

    // The folder's "H*.svr" files, grouped by start time; returns 0.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;
};
