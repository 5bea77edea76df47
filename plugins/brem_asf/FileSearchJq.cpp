/*
 * Answers the player's folder and file questions for the partner recorders' recordings. It tells
 * whether a folder holds recordings, and opens a file with the reader that the file's extension
 * picks. It reads the channel, alarm flag, start time and frame rate from the file name, and
 * reports a day folder and the file groups in it. CheckFolder and SearchFile share
 * IsRecordingName, so a folder passes the check when it holds a name the search considers.
 * SearchFile also requires the name to parse as a start time and channel, and gathers consecutive
 * names of one start second into groups that FillRecGroup fills before the callback gets them.
 */
#include "FileSearchJq.h"

#include "FileAsf.h"
#include "FileAvi.h"
#include "LogMgr.h"
#include "PartnerFiles.h"
#include "ReadProblemReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The shortest .avi name taken, counted with its extension: "T123045000100.avi" has 17 characters
// and passes.
constexpr size_t kMinAviNameLength = 17;

void Log(const char* format, const char* text)
{
    CLogMgr::GetInstance()->Write(2, format, text);
}

// The names the folder check and the search take.
bool IsRecordingName(const std::string& name)
{
    // Hidden entries, "." and ".." are refused. Because find is used, either extension may stand
    // anywhere in the name. An .avi name must also start with 'T' and reach kMinAviNameLength.
    if (name.empty() || name[0] == '.') return false;
    return name.find(".asf") != std::string::npos ||
           (name.find(".avi") != std::string::npos && name.size() >= kMinAviNameLength && name[0] == 'T');
}

// Compares the last four characters exactly, so case counts: "A.AVI" does not match ".avi". A path
// shorter than four characters never matches.
bool HasExtension(const char* path, const char* extension)
{
    const size_t length = std::strlen(path);
    return length >= 4 && std::strcmp(path + length - 4, extension) == 0;
}

// Logs the folder with the first file's name part (empty when there is none), the count, the alarm
// flag and the duration, then hands the group to the callback; snprintf cuts the line at the
// buffer.
void Report(const std::string& folder, _tagRecGroup& group, void* user, SearchFileCallBack cb)
{
    const char* name = PartnerNamePart(group.path[0]);
    char line[MAX_PATH * 2];
    std::snprintf(line, sizeof line, "%s%s, %d, %d, %d", folder.c_str(), name != nullptr ? name : "", group.count,
                  group.alarm, group.durationMs);
    Log("SearchFile get(%s)", line);
    cb(&group, user);
}

} // namespace

// One search object per process, built on first use.
CFileSearchJq* GetFileSearchJq()
{
    static CFileSearchJq search;
    return &search;
}

// The folder gets "*.*" appended directly, so it must end with a separator. Returns 0 at the first
// recording name, and 1 when there is none or the folder cannot be listed.
int CFileSearchJq::CheckFolder(const char* folder, const char*, int, int, _tagTerminalInfo*, _tagIOName*, int)
{
    Log("CheckFolder(%s)", folder);
    const auto entries = ListFolder(std::string(folder) + "*.*");
    if (!entries) return 1;
    for (const FolderEntry& entry : *entries) {
        if (entry.name[0] == '.') continue;
        Log("CheckFolder(%s)", (folder + entry.name).c_str());
        if (IsRecordingName(entry.name)) {
            CLogMgr::GetInstance()->Write(2, "CheckFolder(%d)", 1);
            return 0;
        }
    }
    CLogMgr::GetInstance()->Write(2, "CheckFolder(%d)", 0);
    return 1;
}

// Measuring and playing differ only in the use the ASF reader is built with; the AVI reader is the
// same for both.
CRecFile* CFileSearchJq::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                       int checkPassword, int* result)
{
    return CreateReader(path, channel, password, reserved, checkPassword, result, CFileAsf::Use::Measure);
}

CRecFile* CFileSearchJq::CreatePlayFile(const char* path, int channel, const char* password, int reserved,
                                        int checkPassword, int* result)
{
    return CreateReader(path, channel, password, reserved, checkPassword, result, CFileAsf::Use::Play);
}

// *result stays 1 when neither extension matches, else it holds OpenFile's answer. A reader that
// does not open is freed, and the caller owns the one returned.
CRecFile* CFileSearchJq::CreateReader(const char* path, int channel, const char* password, int reserved,
                                      int checkPassword, int* result, CFileAsf::Use use)
{
    Log("CreateRecFile(%s)", path);
    *result = 1;
    std::unique_ptr<CRecFile> reader;
    // By the name's own extension: a folder's name says nothing of its files.
    if (HasExtension(path, ".avi")) {
        reader = std::make_unique<CFileAvi>();
    } else if (HasExtension(path, ".asf")) {
        reader = std::make_unique<CFileAsf>(use);
    } else {
        return nullptr;
    }
    *result = reader->OpenFile(path, channel, password, reserved, checkPassword);
    return *result == 0 ? reader.release() : nullptr;
}

const char* CFileSearchJq::CheckFileName(const char* path)
{
    Log("CheckFileName(%s)", path);
    return IsPartnerName(path) ? PartnerNamePart(path) : nullptr;
}

int CFileSearchJq::GetFileChn(const char* path, std::vector<int32_t>& channels)
{
    const char* name = IsPartnerName(path) ? PartnerNamePart(path) : nullptr;
    // The character at index 10 of the name part is the channel, a single digit; anything else
    // yields no channel and 0.
    if (name == nullptr || name[10] < '0' || name[10] > '9') return 0;
    channels.push_back(name[10] - '0');
    return 1;
}

int CFileSearchJq::GetFileAlarm(const char* path)
{
    const char* name = IsPartnerName(path) ? PartnerNamePart(path) : nullptr;
    // Any character but '0' at index 9 marks an alarm file.
    return name != nullptr && name[9] != '0' ? 1 : 0;
}

int CFileSearchJq::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    PartnerStart read;
    const char* name = PartnerNamePart(path);
    // The name part without its last four characters, the extension, bounds what
    // PartnerStartFromPath reads.
    if (!IsPartnerName(path) || !PartnerStartFromPath(path, name + std::strlen(name) - 4, read)) return 0;
    *start = ToSystemTime(read);
    return 1;
}

int CFileSearchJq::GetFileFrameRate(const char* path, int* fps)
{
    Log("GetFileFrameRate(%s)", path);
    if (!IsPartnerName(path)) return 0;
    const char digit = PartnerNamePart(path)[11];
    // A character above '9' is taken as a letter digit: 'A' (65) gives 10. A null fps still
    // answers 1.
    if (fps != nullptr) *fps = digit > '9' ? digit - 55 : digit - '0';
    return 1;
}

int CFileSearchJq::SearchDay(const char* folder, void* user, SearchDayCallBack cb)
{
    Log("SearchDay(%s)", folder);
    std::string text = folder;
    // One trailing slash is dropped so that the last component, four, two and two digits joined by
    // '-', is the one parsed.
    if (!text.empty() && text.back() == '/') text.pop_back();
    const size_t slash = text.find_last_of('/');
    if (slash == std::string::npos) return 0;
    _tagRecDay day{};
    if (std::sscanf(text.c_str() + slash + 1, "%04d-%02d-%02d", &day.year, &day.month, &day.day) != 3) return 0;
    if (!CopyPath(day.folder, folder)) return 0;
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year, day.month, day.day);
    Log("SearchDay(%s)", date);
    // At most one day, the folder itself, is reported; the answer is 0 either way.
    cb(&day, user);
    return 0;
}

int CFileSearchJq::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    Log("SearchFile(%s)", folder);
    const auto entries = ListFolder(std::string(folder) + "*.*");
    if (!entries) return 1;
    _tagRecGroup group{};
    int groupKey = -1;
    // Each group's files are opened once, by the readers the player opens
    // them with: the group runs from their earliest first frame to their
    // latest picture, and a file that does not open is left out with its
    // reason. It starts at the names' second of the date its files tell,
    // and is no alarm group.
    const auto report = [&] {
        if (FillRecGroup(&group) != 0) {
            // The group's time of day is set from groupKey in seconds: 45045 gives 12:30:45.
            group.start.wHour = static_cast<WORD>(groupKey / 3600);
            group.start.wMinute = static_cast<WORD>(groupKey / 60 % 60);
            group.start.wSecond = static_cast<WORD>(groupKey % 60);
            group.alarm = 0;
            Report(folder, group, user, cb);
        }
        // Reset after every flush, whether FillRecGroup filled it or not.
        group = _tagRecGroup{};
    };
    for (const FolderEntry& entry : *entries) {
        if (!IsRecordingName(entry.name)) continue;
        int hour = 0, minute = 0, second = 0, channel = 0;
        // Names not matching the pattern, with a one-digit channel, are skipped; key is the second
        // of the day.
        if (std::sscanf(entry.name.c_str(), "T%02d%02d%02d000%01d00.", &hour, &minute, &second, &channel) != 4) continue;
        const int key = hour * 3600 + minute * 60 + second;
        const std::string path = folder + entry.name;
        // A path too long for the record's buffer is reported as left out and skipped, without
        // closing the current group.
        if (path.size() >= static_cast<size_t>(MAX_PATH)) {
            ReportLeftOut(path.c_str(), {ReasonCode::CannotBeRead, {ENAMETOOLONG}});
            continue;
        }
        // A group is a run of files of one start second; the record holds 16.
        if (group.count > 0 && (key != groupKey || group.count == kMaxGroupChannels)) report();
        // Grouping follows the listing order: files of one second separated by a file of another
        // second fall into two groups.
        groupKey = key;
        CopyPath(group.path[group.count], path);
        group.channel[group.count] = channel;
        ++group.count;
    }
    if (group.count > 0) report();
    return 0;
}

int CFileSearchJq::SearchAlarmFile(int, const char* folder, void* user, SearchFileCallBack cb)
{
    // The alarm type is ignored; the answer is SearchFile's.
    const int result = SearchFile(folder, user, cb);
    CLogMgr::GetInstance()->Write(2, "AVFILE_SearchAlarmFile %d", result);
    return result;
}
