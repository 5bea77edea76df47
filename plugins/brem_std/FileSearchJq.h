#pragma once

// The recorder-disk plug-in's search: a folder check chooses the media
// partition of the drive a folder names, and the searches show that
// partition as the virtual tree of DiskNames.h: a folder per recording day,
// groups of the records of one unit and segment whose times overlap, one
// virtual file per record. The one search object of the process keeps the
// chosen partition under its own lock; searches run on the caller's thread.

#include "DiskFileLayer.h"
#include "RecSearch.h"

#include <mutex>

class CFileSearchJq : public CRecSearch
{
public:
    // Chooses the media partition of the drive the folder names: a disk
    // image listed as a drive, a block device, or the root of a volume
    // mounted from such a drive. 0 chosen; 1 for any other folder, a drive
    // without a media partition or no media partition at all (no choice is
    // then left). A folder of the virtual tree ("Z://...", at most 17
    // characters) answers 0 and keeps the choice, 1 while there is none.
    // Only the folder is used.
    int CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                    _tagTerminalInfo* terminal, _tagIOName* ioName, int topLevel) override;
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved, int checkPassword,
                            int* result) override;
    // The name part of a path whose name begins with 'F' and ends with
    // ".asf" (any case) or begins with 'H' and ends with ".264", at least 15
    // characters; a path without a separator is refused.
    const char* CheckFileName(const char* path) override;
    // The channel, start and alarm (none) of a virtual recording name.
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    int GetFileAlarm(const char* path) override;
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    // Not in the name; 0.
    int GetFileFrameRate(const char* path, int* fps) override;

    // One callback per recording day of the chosen partition (the folder is
    // not used); 0.
    int SearchDay(const char* folder, void* user, SearchDayCallBack cb) override;
    // The recording groups of a day folder "Z://yyyy-mm-dd/"; 0, with no
    // callback for another folder or without a chosen partition.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;
    // As SearchFile with the alarm pieces whose event kinds share a bit with
    // the mask shifted right by one (arithmetic); only records of closed
    // units.
    int SearchAlarmFile(int alarmMask, const char* folder, void* user, SearchFileCallBack cb) override;

    DiskPartition ChosenPartition() const;

private:
    int SearchGroups(const char* folder, int64_t alarmFilter, void* user, SearchFileCallBack cb);

    mutable std::mutex m_lock; // guards m_chosen
    DiskPartition m_chosen;
};

// The plug-in's search object, made on first use and never destroyed.
CFileSearchJq* GetFileSearchJq();
