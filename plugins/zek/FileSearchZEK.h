#pragma once

// The name rules and the search of the .hdt recordings. A recorder keeps
// them in a folder directly or in its sub-folders Channel001 to Channel008.
// A name looks like "PREC160507-101010-0-F.hdt": 'P' normal or 'A' alarm at
// 0, the date "yymmdd" at 4, the time "hhmmss" at 11 and the frame rate at
// 20 (a digit, or a letter from 'A' on for 10 and more). The channel comes
// from the folder: Channel00N holds channel N - 1, any other folder channel
// 0. Fields a name is too short for give nothing. Stateless, as its base
// requires.

#include "RecSearch.h"

#include <string>

class CFileSearchZEK : public CRecSearch
{
public:
    using CRecSearch::SearchFile;

    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                            int checkPassword, int* result) override;
    // The name part when the path has a folder part, the name is longer than
    // 14 characters, begins with 'P' or 'A' and ends in ".hdt" (this letter
    // case only).
    const char* CheckFileName(const char* path) override;
    // The channel of the file's folder.
    int GetFileChn(const char* path, std::vector<int32_t>& channels) override;
    int GetFileAlarm(const char* path) override;
    int GetFileBTime(const char* path, SYSTEMTIME* start) override;
    // 0 when the name has no frame-rate character.
    int GetFileFrameRate(const char* path, int* fps) override;

    // From the export (topLevel 1), a channel folder stands for its parent,
    // and the walk goes on into the channel folders until one answers 0.
    int CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                    _tagTerminalInfo* terminal, _tagIOName* ioName, int topLevel) override;
    // The "*REC*.hdt" files of the folder and its channel folders (of the
    // parent when the folder is a channel folder), grouped by the date and
    // time numbers of their names (equal dates, times at most 3 apart).
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override;

private:
    // The folder a search of `folder` works on: the parent of a channel folder.
    static std::string SearchedFolder(const char* folder);
};
