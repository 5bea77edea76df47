#pragma once

// The partner recorders' search: their ".asf" and ".avi" files lie in a
// day folder, one per channel and recording; the files of one recording
// start in the same second. Every operation writes a level-2 log line
// naming itself. Stateless, as its base requires.

#include "FileAsf.h"
#include "RecSearch.h"

class CFileSearchJq : public CRecSearch
{
public:
    // 0 when the folder itself holds an ".asf" file or a "T…"-named ".avi"
    // file of at least 17 characters (its sub-folders are not entered), else
    // 1. Nothing else is read or written.
    int CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                    _tagTerminalInfo* terminal, _tagIOName* ioName, int topLevel) override;
    // A CFileAvi for a name ending in ".avi", a CFileAsf for one ending in
    // ".asf", opened; null (with the open's answer) otherwise. The search's
    // own readers are only measured (CFileAsf::Use::Measure); those
    // AVFILE_FEOpenFile hands out are read.
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                            int checkPassword, int* result) override;
    CRecFile* CreatePlayFile(const char* path, int channel, const char* password, int reserved,
                             int checkPassword, int* result) override;
    const char* CheckFileName(const char* path) override;
    // The channel digit at name index 10.
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    // Non-zero when the alarm digit at name index 9 is not '0'.
    int GetFileAlarm(const char* path) override;
    // Date from the day folder, time from the name.
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    // The hexadecimal digit at name index 11; 0 (nothing written) for a name
    // the plug-in does not take.
    int GetFileFrameRate(const char* path, int* fps) override;

    // Only the searched folder itself can be a day: one callback when its
    // own name reads as "yyyy-mm-dd".
    int SearchDay(const char* folder, void* user, SearchDayCallBack cb) override;
    // The folder's recordings, a group per run of files (in name order)
    // that start in the same second, at most 16 files each, filled by the
    // base's FillRecGroup from its files as their readers open them: from
    // their earliest first frame to their latest picture. A file that
    // cannot be read, or holds nothing the player decodes, is left out with
    // its reason. 1 when the folder cannot be listed.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;
    // As SearchFile; the mask is not used.
    int SearchAlarmFile(int alarmMask, const char* folder, void* user, SearchFileCallBack cb) override;

private:
    CRecFile* CreateReader(const char* path, int channel, const char* password, int reserved,
                           int checkPassword, int* result, CFileAsf::Use use);
};

// The plug-in's search object.
CFileSearchJq* GetFileSearchJq();
