#pragma once

// The name rules and the search of the .264 recordings. A name looks like
// "R20160507-101010N_025_5.264": 'R', the start date and time, '-' at 9, the
// alarm letter at 16 ('N' normal), the frame rate at 19-20 and a hexadecimal
// channel mask from 22. Names shorter than a field give that field nothing.
// Stateless, as its base requires.

#include "RecSearch.h"

class CFileSearch : public CRecSearch
{
public:
    using CRecSearch::SearchFile;

    // A new CFileMdv opened with the five open arguments, or null with the
    // open's answer in *result: for the search's listing, or for playback.
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                            int checkPassword, int* result) override;
    CRecFile* CreatePlayFile(const char* path, int channel, const char* password, int reserved,
                             int checkPassword, int* result) override;
    // The name part when it begins with 'R', has '-' at 9 and the path ends
    // in ".264" (any letter case).
    const char* CheckFileName(const char* path) override;
    // The channels of the mask, lowest first.
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    int GetFileAlarm(const char* path) override;
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    // 0..30 from the name; 0 (the core then plays at 25) for other names.
    int GetFileFrameRate(const char* path, int* fps) override;

    // Moves every pool entry whose path agrees with the reference's but for
    // its last 10 characters into the group, whatever `exact` says: the
    // files of one recording share their names up to the alarm letter, and a
    // multi-channel file gives one entry (and one group path) per channel.
    void MatchRecFiles(const _tagRecFile* ref, int exact, CRecPool& pool, std::vector<_tagRecFile>& group) override;
    // The folder's "R*-*.264" files, grouped by name; returns 0.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;
};
