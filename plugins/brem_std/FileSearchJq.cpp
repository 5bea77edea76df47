#include "FileSearchJq.h"

#include "AsciiCase.h"
#include "DebugTrace.h"
#include "DiskNames.h"
#include "FileJq.h"
#include "FolderUtil.h"
#include "LogMgr.h"
#include "ReadProblemReport.h"
#include "RecordingMath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxVirtualFolderLength = 17;
constexpr uint32_t kChannelBits = 0x7F << 9; // of a record's unit word

uint32_t ChannelOf(const RecordItem_t& record)
{
    return record.recordWord >> 9 & 0x7F;
}

// A folder text that can name a drive: an image file or block device (the
// glue's trailing separator taken off), or a volume's root folder.
bool IsDriveShape(std::string& path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) || S_ISBLK(info.st_mode) || (S_ISDIR(info.st_mode) && IsVolumeRoot(path.c_str()));
}

// A disk given by its device that neither the user nor the disk service
// could open for reading: tells the user what it needs.
void ReportDiskPermission(const std::string& drive)
{
    struct stat info;
    if (stat(drive.c_str(), &info) != 0 || !S_ISBLK(info.st_mode) || access(drive.c_str(), R_OK) == 0) return;
    ReadProblem problem;
    problem.kind = ReadProblemKind::Unreadable;
    problem.path = drive;
    problem.error = errno;
    const struct group* owner = getgrgid(info.st_gid);
    problem.reason.code = ReasonCode::DiskNeedsPermission;
    if (owner != nullptr && info.st_gid != 0 && (info.st_mode & S_IRGRP) != 0) problem.reason.detail = owner->gr_name;
    ReportReadProblem(problem);
}

// A drive named for reading on which no media partition was found: an image
// (its partition table or the partition's head damaged) is left out with
// that reason; a disk given by its device tells what it needs where the user
// may not read it.
void ReportNoMediaPart(const std::string& drive)
{
    struct stat info;
    if (stat(drive.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ReportLeftOut(drive.c_str(), {ReasonCode::NoRecording});
        return;
    }
    ReportDiskPermission(drive);
}

// Hands the group on from its earliest picture, as long as the player opens
// it: from its members' earliest begin to their latest end, each measured by
// its pictures where they can be read (the records tell whole seconds only,
// and a locked channel nothing more).
void Report(const DiskPartition& partition, _tagRecGroup& group, std::vector<RecordItem_t>& members, void* user,
            SearchFileCallBack cb)
{
    if (group.count > 0) {
        std::vector<_tagRecFileInfo> opened;
        for (const std::optional<RecordingTimes>& times : OpenedTimes(partition, members)) {
            if (!times) continue;
            _tagRecFileInfo& info = opened.emplace_back();
            info.beginPts = times->beginPts;
            info.durationMs = times->durationMs;
        }
        if (!opened.empty()) {
            const auto earliest = std::min_element(opened.begin(), opened.end(), [](const auto& a, const auto& b) {
                return int64_t{a.beginPts} < int64_t{b.beginPts};
            });
            group.start = UtcCalendar(int64_t{earliest->beginPts} / 1000000);
            group.durationMs = GroupDurationMs(opened);
        }
        cb(&group, user);
    }
    group = _tagRecGroup{};
    members.clear();
}

} // namespace

CFileSearchJq* GetFileSearchJq()
{
    static CFileSearchJq search;
    return &search;
}

DiskPartition CFileSearchJq::ChosenPartition() const
{
    std::lock_guard lock(m_lock);
    return m_chosen;
}

int CFileSearchJq::CheckFolder(const char* folder, const char*, int, int, _tagTerminalInfo*, _tagIOName*, int)
{
    if (folder == nullptr) return AVFILE_FAIL;
    CLogMgr* log = CLogMgr::GetInstance();
    log->Write(2, "CheckFolder 11 (%s)", folder);
    const bool isVirtual = std::strncmp(folder, kDiskRoot, std::strlen(kDiskRoot)) == 0;
    std::string drive = folder;
    if (isVirtual ? drive.size() > kMaxVirtualFolderLength : !IsDriveShape(drive)) return AVFILE_FAIL;

    log->Write(2, "CheckFolder 22");
    DebugTrace("szFolder = %s", folder);
    if (isVirtual) return ChosenPartition().Chosen() ? AVFILE_OK : AVFILE_FAIL;
    // Only the drive the path names is looked at: an image the user opened
    // is read whether the image setting lists it or not.
    MediaPartItem_t parts[DR_MAX_MEDIA_PARTS] = {};
    const int count = DR_GetDriveMediaPartInfo(drive.c_str(), parts);
    log->Write(2, "CheckFolder(%d)", count);
    {
        std::lock_guard lock(m_lock);
        m_chosen = DiskPartition{};
        if (count > 0) m_chosen = {parts[0].driveNumber, parts[0].partitionStart, parts[0].partitionLength};
    }
    if (count > 0) return AVFILE_OK;
    ReportNoMediaPart(drive);
    return AVFILE_FAIL;
}

CRecFile* CFileSearchJq::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                       int checkPassword, int* result)
{
    return CreateOpenedReader<CFileJq>(path, channel, password, reserved, checkPassword, result);
}

const char* CFileSearchJq::CheckFileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) slash = std::strrchr(path, '\\');
    if (slash == nullptr) return nullptr;
    const char* name = slash + 1;
    const size_t length = std::strlen(name);
    if (length < 15) return nullptr;
    const char* extension = name + length - 4;
    if (name[0] == 'F' && EqualsIgnoringAsciiCase(extension, ".asf")) return name;
    if (name[0] == 'H' && std::strcmp(extension, ".264") == 0) return name;
    return nullptr;
}

int CFileSearchJq::GetFileChn(const char* path, std::vector<int32_t>& channels)
{
    const std::optional<RecordItem_t> record = ParseDiskRecordingName(path);
    if (!record) return 0;
    channels.push_back(static_cast<int32_t>(ChannelOf(*record)));
    return 1;
}

int CFileSearchJq::GetFileAlarm(const char*)
{
    return 0;
}

int CFileSearchJq::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    const std::optional<RecordItem_t> record = ParseDiskRecordingName(path);
    if (!record) return 0;
    *start = UtcCalendar(record->startTime);
    return 1;
}

int CFileSearchJq::GetFileFrameRate(const char*, int*)
{
    return 0;
}

int CFileSearchJq::SearchDay(const char*, void* user, SearchDayCallBack cb)
{
    CLogMgr* log = CLogMgr::GetInstance();
    CCommList<unsigned int> days;
    const int count = SearchDiskDays(ChosenPartition(), &days);
    if (count <= 0) return AVFILE_OK;
    log->Write(2, "SearchDay(%d)", count);
    for (const CCommNode<unsigned int>* node = days.head; node != nullptr; node = node->next) {
        log->Write(2, "SearchDay DateItem( %d)", static_cast<int>(node->data));
        const SYSTEMTIME date = UtcCalendar(node->data);
        _tagRecDay day{};
        day.year = date.wYear;
        day.month = date.wMonth;
        day.day = date.wDay;
        std::snprintf(day.folder, sizeof day.folder, "%s", DiskDayFolder(node->data).c_str());
        log->Write(2, "SearchDay Date Folder(%s, %d)", day.folder, static_cast<int>(node->data));
        cb(&day, user);
    }
    BREM_QOR_FreeDateInfo(&days);
    return AVFILE_OK;
}

int CFileSearchJq::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    const int result = SearchGroups(folder, 0, user, cb);
    CLogMgr::GetInstance()->Write(2, "AVFILE_SearchFile %d", result);
    return result;
}

int CFileSearchJq::SearchAlarmFile(int alarmMask, const char* folder, void* user, SearchFileCallBack cb)
{
    CLogMgr::GetInstance()->Write(2, "AVFILE_SearchAlarmFile: 0x%08x", static_cast<unsigned>(alarmMask));
    const int result = SearchGroups(folder, int64_t{alarmMask >> 1}, user, cb);
    CLogMgr::GetInstance()->Write(2, "AVFILE_SearchAlarmFile %d", result);
    return result;
}

int CFileSearchJq::SearchGroups(const char* folder, int64_t alarmFilter, void* user, SearchFileCallBack cb)
{
    CLogMgr* log = CLogMgr::GetInstance();
    log->Write(2, "SearchFile szFolder(%s)", folder);
    const size_t length = std::strlen(folder);
    if (length <= 14 || std::strncmp(folder, "Z://", 4) != 0 || folder[8] != '-' || folder[11] != '-')
        return AVFILE_OK;
    const std::optional<uint32_t> dayStart = DiskDayStart(folder);
    if (!dayStart) return AVFILE_OK;
    const SearchParam_t param{alarmFilter, *dayStart, *dayStart + 86399, -1};
    log->Write(2, "SearchFile SearchParam(%s, %d, %d, %d, %lld)", folder, static_cast<int>(param.beginTime),
               static_cast<int>(param.endTime), -1, static_cast<long long>(alarmFilter));

    const DiskPartition partition = ChosenPartition();
    CCommList<RecordItem_t> records;
    if (SearchDiskRecords(partition, param, &records) <= 0) return AVFILE_OK;
    _tagRecGroup group{};
    std::vector<RecordItem_t> members;
    uint32_t groupKey = 0;
    uint32_t groupStart = 0;
    uint32_t groupEnd = 0;
    for (const CCommNode<RecordItem_t>* node = records.head; node != nullptr; node = node->next) {
        const RecordItem_t& record = node->data;
        if (alarmFilter != 0 && record.kind != 0) continue;
        const uint32_t key = record.recordWord & ~kChannelBits;
        // A new group for another unit or segment, for times apart, and
        // when the record's 16 places are taken.
        const bool apart = groupStart >= record.endTime || record.startTime >= groupEnd;
        if (group.count > 0 && (key != groupKey || apart || group.count == kMaxGroupChannels))
            Report(partition, group, members, user, cb);
        if (group.count == 0) {
            groupKey = key;
            groupStart = record.startTime;
            groupEnd = record.endTime;
        }
        const std::string name = DiskRecordingName(record);
        std::snprintf(group.path[group.count], MAX_PATH, "%s", name.c_str());
        group.channel[group.count] = static_cast<int32_t>(ChannelOf(record));
        members.push_back(record);
        group.start = UtcCalendar(record.startTime);
        group.durationMs = DurationMs(int64_t{record.startTime} * 1000000, int64_t{record.endTime} * 1000000);
        group.alarm = record.eventMask != 0 ? 1 : 0;
        log->Write(2, "SearchFile Result(%d, %s)", group.count, name.c_str());
        ++group.count;
    }
    BREM_QOR_FreeSearch(&records);
    Report(partition, group, members, user, cb);
    return AVFILE_OK;
}
