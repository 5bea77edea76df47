#pragma once

// The search of MP4 recordings: files ending in ".mp4" or ".h264" (any
// letter case), one channel each, their start in the name when it is
// "<x>_<x>_<yymmdd>_<hhmmss…>" (the fourth part 12 characters long).
// Stateless, as its base requires.

#include "RecSearch.h"

// The start time a recording's name tells: the name (after the last '/',
// else the whole text; a backslash is part of it) split at '_' into exactly
// four parts, the third of 6 digits (year since 2000, month, day), the fourth
// 12 characters long beginning with hour, minute and second. Day of week and
// milliseconds are left as they are.
bool ParseNameTime(const char* path, SYSTEMTIME* start);

class CFileSearchmp4 : public CRecSearch
{
public:
    using CRecSearch::SearchFile;

    // As the base; when no recording of the folder opens, its ".mp4" files
    // and the MP4 files named ".h264" are reported left out with the reason
    // their reader told (else why they cannot be read, else that no
    // recording could be read from them), also the only one in a folder.
    int CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                    _tagTerminalInfo* terminal, _tagIOName* ioName, int topLevel) override;
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                            int checkPassword, int* result) override;
    // The path when it ends in ".mp4" or ".h264".
    const char* CheckFileName(const char* path) override;
    // Channel 0: an MP4 file is one channel.
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    int GetFileAlarm(const char* path) override;
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    // 0: the name tells no frame rate.
    int GetFileFrameRate(const char* path, int* fps) override;
    // Always 1: no MP4 frame carries the watermark tag.
    int CheckWaterMark(const uint8_t* data, int length) override;
    // The folder's "*.mp4" files, then its "*.h264" files.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;
};
