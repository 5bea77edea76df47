#pragma once

// A plug-in's search object: walks folders, recognises and lists the
// format's files, reads start time, channels, alarm and frame rate from file
// names, groups channel files into recording groups and probes recordings. A
// format supplies the name rules, the reader factory and its SearchFile entry.
// The object keeps no state between calls, so searches from several threads
// may run at once; callbacks run on the searching thread.

#include "AVFileContract.h"
#include "ReadProblems.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CRecFile;

struct FolderEntry
{
    std::string name;
    bool isFolder; // a real folder; links to folders are not followed
};

// The entries matching `pattern` (folder plus wildcard), sorted by name.
// Nothing when the folder cannot be listed or its text does not fit a path:
// the folder and the reason are reported (ReadProblemReport.h), errno keeps
// the reason.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& pattern);

// Copies a path into a path record; false (nothing copied, the path reported)
// when it does not fit, as paths are refused, never cut.
bool CopyPath(char (&out)[MAX_PATH], const std::string& path);

// Why a file cannot be read at all (it cannot be opened as a regular file,
// or it is empty); none when it can be read.
ReadReason UnreadableReason(const char* path);
// A reader that refuses a file of its format for a reason it can tell (a
// damaged index, codecs the player does not decode) tells it here before its
// OpenFile answers; the search's report of the file then gives that reason.
// Kept per thread, the last one only.
void TellRefusal(const char* path, const ReadReason& reason);
// The reason told for `path` on this thread, or none; forgotten once taken.
ReadReason TakeRefusal(const char* path);
// Reports a file of the format that a search leaves out because its reader
// did not open it (`result`: the open's answer, 1 or 2), with the reason its
// reader told, else the reason told from the file (ReadProblemReport.h).
void ReportUnopened(const char* path, int result);
// The same with the reason its reader told, taken already.
void ReportUnopened(const char* path, int result, const ReadReason& told);
class CRecPool;

// 1 when a folder name is a date (yyyy-mm-dd, anything after the day's two
// digits ignored; 1970..2050), filling year, month and day.
int ParseDayFolder(const char* name, _tagRecDay* day);

class CRecSearch
{
public:
    // One listed file and channel (a file that holds several channels gives
    // one entry per channel). Search lists only.
    struct _tagRecFile
    {
        char path[MAX_PATH];
        SYSTEMTIME start;
        int32_t channel;
    };

    CRecSearch() = default;
    virtual ~CRecSearch() = default;
    CRecSearch(const CRecSearch&) = delete;
    CRecSearch& operator=(const CRecSearch&) = delete;

    // Walks the folder and its day folders for a recording of the format and
    // probes it: 0 when one opened (terminal and ioName filled from it); else
    // the answer of the last probe or sub-folder walk (2 locked), or 1 when
    // nothing was probed, and each file of a folder none of whose files
    // opened is reported with the reason (ReportUnopened). `topLevel`
    // changes nothing.
    virtual int CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                            _tagTerminalInfo* terminal, _tagIOName* ioName, int topLevel);

    // The format's reader factory: a new opened reader, or null with *result
    // set to the open's answer (1 or 2).
    virtual CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                    int checkPassword, int* result) = 0;
    // The reader AVFILE_FEOpenFile hands out, opened for playback; the
    // search's own opens use CreateRecFile. The same by default.
    virtual CRecFile* CreatePlayFile(const char* path, int channel, const char* password, int reserved,
                                     int checkPassword, int* result);
    // The file-name part of `path` when it has the format's shape, else null.
    virtual const char* CheckFileName(const char* path) = 0;
    // Called for every listed file before its start time is read.
    virtual void CorrectFileName(const char* path);
    // For a file that the search's wildcard matched and CheckFileName
    // refused: why it is a file of the format that cannot be listed (a name
    // of the format's shape on a file that cannot hold a recording), or empty
    // when it is simply not the format's. Empty in the base.
    virtual ReadReason NameRefusalReason(const char* path);
    // Appends the channels the file holds; 1, or 0 when the name is not the format's.
    virtual int GetFileChn(const char* path, std::vector<int32_t>& channels) = 0;
    // Non-zero when the name marks an alarm recording.
    virtual int GetFileAlarm(const char* path) = 0;
    // Start time from the name; 1, or 0 when the name is not the format's.
    virtual int GetFileBTime(const char* path, SYSTEMTIME* start) = 0;
    virtual int GetFileFrameRate(const char* path, int* fps) = 0;

    // Completes a group from its files, each opened once: alarm and IO names
    // of the first file with a non-zero duration (or the last); the start of
    // the file that begins first and the duration of them all, from the
    // earliest picture to the latest, as the player opens the group
    // (GroupDurationMs).
    // Files that cannot be opened are left out of the group and reported
    // with the reason; 0 when none can be opened.
    virtual int FillRecGroup(_tagRecGroup* group);
    // Lists `pattern` (folder plus the format's wildcard) into `out`; 1, or
    // the system error when the folder cannot be listed. A file of the
    // format that gives no entry is reported with the reason.
    virtual int ListRecFiles(const char* folder, const char* pattern, std::vector<_tagRecFile>& out);
    // Moves the pool entries that start with `ref` (exact: same date and
    // second; else same day and less than 7 s apart) and whose channel is not
    // yet in `group` into `group`: the first in listing order of each such
    // channel. A format's own rule uses the pool's lookups, so that it takes
    // no walk through the whole pool.
    virtual void MatchRecFiles(const _tagRecFile* ref, int exact, CRecPool& pool, std::vector<_tagRecFile>& group);

    // The exports' entries. SearchFile is the format's; the alarm search falls
    // back to it and the event search delivers nothing.
    virtual int SearchFile(const char* folder, void* user, SearchFileCallBack cb) = 0;
    virtual int SearchAlarmFile(int alarmMask, const char* folder, void* user, SearchFileCallBack cb);
    virtual int SearchEvent(const char* folder, void* user, SearchEventCallBack cb);
    // 0 when the frame's last four bytes hold the watermark tag plus the
    // length of what precedes them, else 1.
    virtual int CheckWaterMark(const uint8_t* data, int length);

    // One callback per day folder directly under `folder`; returns 0.
    virtual int SearchDay(const char* folder, void* user, SearchDayCallBack cb);
    // Opens the recording as a probe: 0 with its terminal texts and IO names
    // copied, else the open's answer.
    int ProbeRecFile(const char* path, int channel, const char* password, int reserved, int checkPassword,
                     _tagTerminalInfo* terminal, _tagIOName* ioName);
    // Moves into `group` the entries of the pool that start on the date of
    // `day` at a second of the day from `first` to `last` (hour x 3600 +
    // minute x 60 + second): the first in listing order of each channel not
    // yet in the group, until the group holds `maxGroup` entries.
    static void TakeWindow(const SYSTEMTIME& day, int first, int last, CRecPool& pool,
                           std::vector<_tagRecFile>& group, size_t maxGroup = static_cast<size_t>(-1));
    // The exact pass, then the tolerant pass while the group has fewer than 4 files.
    void GroupRecFiles(const _tagRecFile* ref, CRecPool& pool, std::vector<_tagRecFile>& group);
    // Lists folder + pattern, groups the files and calls back once per group
    // that FillRecGroup completes; returns 0. Every listed file that no
    // group takes is reported with the reason.
    int SearchFile(const char* folder, const char* pattern, void* user, SearchFileCallBack cb);
};

// Reports the files a group built from `members` does not hold: a channel
// outside the record's 16, or a channel another file of the group holds.
void ReportUnplaced(const std::vector<CRecSearch::_tagRecFile>& members, const _tagRecGroup& group);

// The plug-in's search object, made on first use and never destroyed. Each
// plug-in defines it for its own search class.
CRecSearch* GetFileSearch();

// The CreateRecFile of every format: a new `Reader`, made with `made`,
// opened with the five open arguments, or null with the open's answer (1 or
// 2) in *result.
template <typename Reader, typename... Made>
CRecFile* CreateOpenedReader(const char* path, int channel, const char* password, int reserved, int checkPassword,
                             int* result, Made... made)
{
    auto reader = std::make_unique<Reader>(made...);
    *result = 1;
    *result = reader->OpenFile(path, channel, password, reserved, checkPassword);
    return *result == 0 ? reader.release() : nullptr;
}
