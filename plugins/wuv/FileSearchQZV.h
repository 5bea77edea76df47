#pragma once

// The name rules and the search of Wuv recordings. A name looks like
// "R20190603-110718-0000-0.264": 'R', the start date at 1 (year, month,
// day), the start time at 10 (hour, minute, second) and a hexadecimal digit
// at 20; at least 11 characters, and the path ends in ".264" (exact case).
// The name part is what follows the last '/' or, in a path without one, the
// last '\'. One file holds several channels: the search lists a file once
// per channel with key frames in its index (0 to 15) and reports the
// channels of one file as one group. Stateless, as its base requires; its
// own opens never write to a recording.

#include "RecSearch.h"

class CFileSearchQZV : public CRecSearch
{
public:
    using CRecSearch::SearchFile;

    // A reader for the search's own opens: an unclosed file is repaired in
    // memory only.
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                            int checkPassword, int* result) override;
    // A reader for playback: the repair of an unclosed file is also written
    // into it when it can be opened for writing.
    CRecFile* CreatePlayFile(const char* path, int channel, const char* password, int reserved,
                             int checkPassword, int* result) override;
    const char* CheckFileName(const char* path) override;
    // The channels (0 to 15) with key frames in the file's index, lowest
    // first; none when the file does not open. Always 1.
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    // The alarm flags of the index's alarm entries; 0 when it does not open.
    int GetFileAlarm(const char* path) override;
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    // The hexadecimal digit at 20 (letters give their code minus 55).
    int GetFileFrameRate(const char* path, int* fps) override;

    // The folder's "R*.264" files, grouped by file; returns 0.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;
};
