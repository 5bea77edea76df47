/*
 * Provides helpers for listing folders and reporting files a search leaves out, and the search
 * steps the formats share. SearchFile lists entries through ListRecFiles, one per file and
 * channel, and puts them into a CRecPool. It then repeatedly takes the first entry left as the
 * reference of a group that GroupRecFiles fills from the pool. The members are laid out by
 * channel, unplaced ones are reported, and FillRecGroup opens the files before the callback. A
 * reader's refusal reason reaches the report through a per-thread slot: it must be told before
 * OpenFile answers and taken before another open on the same thread tells its own.
 */
#include "RecSearch.h"

#include "DebugTrace.h"
#include "LargePages.h"
#include "LittleEndian.h"
#include "ReadProblemReport.h"
#include "RecFile.h"
#include "RecPool.h"
#include "RecordingMath.h"
#include "RegularFile.h"
#include "WinFind.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace {

// The test is less than, not equal, because the copy needs one more byte for the terminating zero.
bool Fits(const std::string& path)
{
    return path.size() < static_cast<size_t>(MAX_PATH);
}

} // namespace

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& pattern)
{
    // The folder is the pattern up to its last '/'.
    const std::string folder = pattern.substr(0, pattern.find_last_of('/') + 1);
    // Names and kinds only: the search of a large folder waits for this.
    std::vector<FoundName> found;
    // The length test runs first, so an overlong folder is never searched.
    const int error = !Fits(folder) ? ENAMETOOLONG : FindNamesA(pattern.c_str(), found) ? 0 : errno;
    if (error != 0) {
        ReportUnreadable(folder.c_str(), error);
        // errno is written back after the report, so the caller reads the listing's reason.
        errno = error;
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    entries.reserve(found.size());
    for (FoundName& record : found) entries.push_back({std::move(record.name), record.folder});
    return entries;
}

// A path that does not fit is refused, never cut, and reported.
bool CopyPath(char (&out)[MAX_PATH], const std::string& path)
{
    if (!Fits(path)) {
        ReportUnreadable(path.c_str(), ENAMETOOLONG);
        return false;
    }
    // Fits left room, so size + 1 copies the terminating zero too.
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

ReadReason UnreadableReason(const char* path)
{
    off_t size = 0;
    const CFileDescriptor file = OpenRegularFile(path, O_RDONLY, &size);
    // errno is read right after the failed open. A size of 0 gives Empty, and an empty ReadReason
    // means the file can be read.
    if (!file.IsOpen()) return {ReasonCode::CannotBeRead, {errno}};
    return size == 0 ? ReadReason{ReasonCode::Empty} : ReadReason{};
}

namespace {

struct Refusal
{
    std::string path;
    ReadReason reason;
};
thread_local Refusal t_refusal;

} // namespace

void TellRefusal(const char* path, const ReadReason& reason)
{
    t_refusal = {path != nullptr ? path : "", reason};
}

ReadReason TakeRefusal(const char* path)
{
    // The slot is cleared whether or not the path matches, so a reason told for one file never
    // reaches a later one. A reason told for a and taken for b gives none and forgets a's.
    Refusal told = std::exchange(t_refusal, {});
    return path != nullptr && told.path == path ? told.reason : ReadReason{};
}

void ReportUnopened(const char* path, int result)
{
    ReportUnopened(path, result, TakeRefusal(path));
}

void ReportUnopened(const char* path, int result, const ReadReason& told)
{
    // Reasons are chosen in this order: Locked for answer 2; else what the file itself shows
    // (cannot be opened, or empty); else the reader's told reason; else NoRecording.
    ReadReason reason = result == 2 ? ReadReason{ReasonCode::Locked} : UnreadableReason(path);
    if (reason.Empty()) reason = told;
    if (reason.Empty()) reason.code = ReasonCode::NoRecording;
    ReportLeftOut(path, reason);
}

namespace {

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int SecondOfDay(const SYSTEMTIME& t)
{
    return t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

} // namespace

void ReportUnplaced(const std::vector<CRecSearch::_tagRecFile>& members, const _tagRecGroup& group)
{
    for (const CRecSearch::_tagRecFile& member : members) {
        // Reported channels count from 1, so channel 0 shows as 1; widening first keeps the + 1
        // from overflowing.
        const int64_t channel = int64_t{member.channel} + 1;
        if (member.channel < 0 || member.channel >= kMaxGroupChannels) {
            ReportLeftOut(member.path, {ReasonCode::ChannelOutside, {channel}});
            continue;
        }
        // This is the slot holding the member's channel; when its path is another file's, the
        // member is reported with the path that was kept.
        const int placed = static_cast<int>(std::find(group.channel, group.channel + group.count, member.channel) -
                                            group.channel);
        if (std::strcmp(group.path[placed], member.path) != 0) {
            ReportLeftOut(member.path, {ReasonCode::ChannelReadElsewhere, {channel}, group.path[placed]});
        }
    }
}

int ParseDayFolder(const char* name, _tagRecDay* day)
{
    if (name == nullptr) return 0;
    std::vector<std::string> parts;
    const std::string text = name;
    size_t start = 0;
    // The text is split at every '-', but only the first three parts are checked, so further
    // dashes are accepted.
    for (size_t dash; (dash = text.find('-', start)) != std::string::npos; start = dash + 1) {
        parts.push_back(text.substr(start, dash - start));
    }
    parts.push_back(text.substr(start));
    // The parts must be four digits, two digits, then at least two characters whose first two are
    // digits; a third part of "07abc" gives day 7.
    if (parts.size() <= 2 || parts[0].size() != 4 || !AllDigits(parts[0]) || parts[1].size() != 2 ||
        !AllDigits(parts[1]) || parts[2].size() < 2 || !AllDigits(parts[2].substr(0, 2))) {
        return 0;
    }
    const int year = std::atoi(parts[0].c_str());
    const int month = std::atoi(parts[1].c_str());
    const int dayOfMonth = std::atoi(parts[2].substr(0, 2).c_str());
    if (year < 1970 || year > 2050 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return 0;
    // A null day checks the name only, as CheckFolder does for sub-folders.
    if (day != nullptr) {
        day->year = year;
        day->month = month;
        day->day = dayOfMonth;
    }
    return 1;
}

CRecFile* CRecSearch::CreatePlayFile(const char* path, int channel, const char* password, int reserved,
                                     int checkPassword, int* result)
{
    return CreateRecFile(path, channel, password, reserved, checkPassword, result);
}

void CRecSearch::CorrectFileName(const char*)
{
}

ReadReason CRecSearch::NameRefusalReason(const char*)
{
    return {};
}

int CRecSearch::SearchAlarmFile(int, const char* folder, void* user, SearchFileCallBack cb)
{
    return SearchFile(folder, user, cb);
}

int CRecSearch::CheckWaterMark(const uint8_t* data, int length)
{
    if (data == nullptr || length < 4) return 1;
    // The value Le32 reads from the last four bytes, minus the length before them: a 100-byte
    // frame subtracts 96, and the low three bytes of the result must equal the tag.
    const uint32_t value = Le32(data + length - 4) - static_cast<uint32_t>(length - 4);
    const uint8_t tag[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16)};
    return std::memcmp(tag, kWaterMarkTag, 3) == 0 ? 0 : 1;
}

int CRecSearch::SearchEvent(const char*, void*, SearchEventCallBack)
{
    return 0;
}

int CRecSearch::SearchDay(const char* folder, void* user, SearchDayCallBack cb)
{
    if (folder == nullptr || cb == nullptr) return 0;
    const auto entries = ListFolder(std::string(folder) + "*-*-*");
    if (!entries) return 0;
    for (const FolderEntry& entry : *entries) {
        _tagRecDay day{};
        if (!entry.isFolder || ParseDayFolder(entry.name.c_str(), &day) == 0) continue;
        // The trailing '/' lets callers append file names. A day folder whose path does not fit is
        // skipped, since CopyPath has already reported it.
        if (!CopyPath(day.folder, std::string(folder) + entry.name + "/")) continue;
        cb(&day, user);
    }
    return 0;
}

int CRecSearch::CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                            _tagTerminalInfo* terminal, _tagIOName* ioName, int)
{
    if (folder == nullptr) return 1;
    const auto entries = ListFolder(std::string(folder) + "*.*");
    if (!entries) return 1;
    int result = 1;
    // The files of the format that did not open: told when none here does,
    // so that a folder of damaged files does not answer without a reason.
    std::vector<std::tuple<std::string, int, ReadReason>> unopened;
    for (const FolderEntry& entry : *entries) {
        if (entry.isFolder) {
            if (ParseDayFolder(entry.name.c_str(), nullptr) == 0) continue;
            // A day folder that does not fit is reported by its own walk.
            const std::string sub = std::string(folder) + entry.name + "/";
            // An opened or locked recording below ends the walk at once. Any other answer is
            // overwritten by later entries, so the final answer is the last probe's or walk's.
            result = CheckFolder(sub.c_str(), password, reserved, checkPassword, terminal, ioName, 0);
            if (result == 0 || result == 2) return result;
            continue;
        }
        const std::string path = std::string(folder) + entry.name;
        if (CheckFileName(path.c_str()) == nullptr) continue;
        if (!Fits(path)) {
            ReportUnreadable(path.c_str(), ENAMETOOLONG);
            continue;
        }
        std::vector<int32_t> channels;
        GetFileChn(path.c_str(), channels);
        // The file is probed on the first channel its name gives, or on channel 0 when it gives
        // none.
        const int channel = channels.empty() ? 0 : channels.front();
        result = ProbeRecFile(path.c_str(), channel, password, reserved, checkPassword, terminal, ioName);
        if (result == 0) return 0;
        // Each file's reason, taken before the next file's replaces it.
        unopened.emplace_back(path, result, TakeRefusal(path.c_str()));
    }
    for (const auto& [path, answer, told] : unopened)
        ReportUnopened(path.c_str(), answer, told);
    return result;
}

int CRecSearch::ProbeRecFile(const char* path, int channel, const char* password, int reserved, int checkPassword,
                             _tagTerminalInfo* terminal, _tagIOName* ioName)
{
    int result = 1;
    std::unique_ptr<CRecFile> reader(CreateRecFile(path, channel, password, reserved, checkPassword, &result));
    if (!reader) return result;
    reader->CopyTerminalInfo(terminal);
    reader->CopyIOName(ioName);
    reader->CloseFile();
    return 0;
}

int CRecSearch::ListRecFiles(const char* folder, const char* pattern, std::vector<_tagRecFile>& out)
{
    const auto entries = ListFolder(pattern);
    // ENOENT is returned when errno holds 0.
    if (!entries) return errno != 0 ? errno : ENOENT;
    int accepted = 0;
    for (size_t at = 0; at < entries->size(); ++at) {
        const FolderEntry& entry = (*entries)[at];
        if (entry.isFolder) continue;
        _tagRecFile file{};
        const std::string path = std::string(folder) + entry.name;
        // A file with an empty reason is skipped silently; only a name of the format's shape on an
        // unusable file is reported.
        if (CheckFileName(path.c_str()) == nullptr) {
            const ReadReason reason = NameRefusalReason(path.c_str());
            if (!reason.Empty()) ReportLeftOut(path.c_str(), reason);
            continue;
        }
        if (!CopyPath(file.path, path)) continue;
        CorrectFileName(file.path);
        GetFileBTime(file.path, &file.start);
        std::vector<int32_t> channels;
        GetFileChn(file.path, channels);
        // There is no continue: with no channels the room test below is false and the loop appends
        // nothing, so the file only gets its report.
        if (channels.empty()) {
            // A format that reads the channels from the file finds none in
            // one it cannot read.
            ReadReason reason = UnreadableReason(file.path);
            if (reason.Empty()) reason.code = ReasonCode::NoChannel;
            ReportLeftOut(file.path, reason);
        }
        // Room for the rest of the folder at once, its files taken to hold
        // as many channels as this one: a folder of tens of thousands of
        // files would otherwise copy its entries over and over.
        if (out.capacity() - out.size() < channels.size()) {
            // With 3 channels at position 10 of a 1000-entry listing, room for 3 x 990 more
            // entries is reserved; folders count among the remaining entries.
            out.reserve(out.size() + channels.size() * (entries->size() - at));
            AdviseLargePagesForRoom(out);
        }
        for (int32_t channel : channels) {
            file.channel = channel;
            out.push_back(file);
        }
        DebugTrace("%d", ++accepted);
    }
    return 1;
}

void CRecSearch::TakeWindow(const SYSTEMTIME& day, int first, int last, CRecPool& pool,
                            std::vector<_tagRecFile>& group, size_t maxGroup)
{
    // A channel already in the group, the reference's among them, is skipped, and its entry stays
    // in the pool for a later group.
    for (size_t index : pool.FirstOfEachChannel(day, first, last)) {
        if (group.size() >= maxGroup) return;
        const _tagRecFile& candidate = pool[index];
        const bool channelTaken = std::any_of(group.begin(), group.end(), [&](const _tagRecFile& member) {
            return member.channel == candidate.channel;
        });
        if (channelTaken) continue;
        group.push_back(candidate);
        pool.Take(index);
    }
}

void CRecSearch::MatchRecFiles(const _tagRecFile* ref, int exact, CRecPool& pool, std::vector<_tagRecFile>& group)
{
    // The exact pass compares the date too: a folder may hold several days.
    const int at = SecondOfDay(ref->start);
    // A file starting at second 3723 matches 3717 to 3729. Near midnight the window runs past the
    // day's bounds, but only the reference's date is looked up, so files of the neighbouring day
    // never match.
    const int reach = exact != 0 ? 0 : 6;
    TakeWindow(ref->start, at - reach, at + reach, pool, group);
}

void CRecSearch::GroupRecFiles(const _tagRecFile* ref, CRecPool& pool, std::vector<_tagRecFile>& group)
{
    MatchRecFiles(ref, 1, pool, group);
    // The exact pass runs first, so a channel's file starting in the same second beats an
    // earlier-listed file a few seconds off. The count of 4 includes the reference.
    if (group.size() < 4) MatchRecFiles(ref, 0, pool, group);
}

int CRecSearch::SearchFile(const char* folder, const char* pattern, void* user, SearchFileCallBack cb)
{
    if (folder == nullptr || pattern == nullptr || cb == nullptr) return 0;
    std::vector<_tagRecFile> listed;
    ListRecFiles(folder, (std::string(folder) + pattern).c_str(), listed);
    CRecPool pool(std::move(listed));
    while (!pool.Empty()) {
        const _tagRecFile ref = pool.TakeFirst();
        // The reference is a member from the start, so no other file of its channel joins.
        std::vector<_tagRecFile> members{ref};
        GroupRecFiles(&ref, pool, members);

        auto group = std::make_unique<_tagRecGroup>();
        *group = _tagRecGroup{};
        group->start = ref.start;
        // Slots fill in ascending channel order, so slot 0 holds the lowest channel, the one
        // FillRecGroup opens every file on.
        for (int channel = 0; channel < kMaxGroupChannels; ++channel) {
            const auto member = std::find_if(members.begin(), members.end(),
                                             [&](const _tagRecFile& m) { return m.channel == channel; });
            if (member == members.end()) continue;
            std::memcpy(group->path[group->count], member->path, MAX_PATH);
            group->channel[group->count] = channel;
            ++group->count;
        }
        ReportUnplaced(members, *group);
        // The group is freed at the end of this pass, so the callback must copy whatever it keeps.
        if (FillRecGroup(group.get()) != 0) cb(group.get(), user);
    }
    return 0;
}

int CRecSearch::FillRecGroup(_tagRecGroup* group)
{
    if (group == nullptr || group->count <= 0) return 0;
    group->count = std::min(group->count, kMaxGroupChannels);
    const int openChannel = group->channel[0];
    // What each file's reader tells, by path: a file that holds several
    // channels of the group is opened once.
    struct Opened
    {
        std::string path;
        _tagRecFileInfo info;
        _tagIOName ioName;
    };
    std::vector<Opened> opened;
    // i advances only past a handled slot; after a failed open the later slots move down, so slot
    // i already holds the next path.
    for (int i = 0; i < group->count;) {
        const std::string path = group->path[i];
        if (std::any_of(opened.begin(), opened.end(), [&](const Opened& o) { return o.path == path; })) {
            ++i;
            continue;
        }
        int result = 1;
        std::unique_ptr<CRecFile> reader(CreateRecFile(path.c_str(), openChannel, nullptr, 0, 0, &result));
        if (!reader) {
            // An unreadable file leaves only its own channels out of the
            // group (every file is opened on the same channel, so its other
            // entries would fail alike), and is reported once.
            ReportUnopened(path.c_str(), result);
            int kept = i;
            // Every slot of the failed path is dropped: paths A, B, A, C with A failing at slot 0
            // leave B, C, a count of 2, and slots 2 and 3 zeroed.
            for (int j = i; j < group->count; ++j) {
                if (path == group->path[j]) continue;
                std::memmove(group->path[kept], group->path[j], MAX_PATH);
                group->channel[kept] = group->channel[j];
                ++kept;
            }
            for (int j = kept; j < group->count; ++j) {
                std::memset(group->path[j], 0, MAX_PATH);
                group->channel[j] = 0;
            }
            group->count = kept;
            continue;
        }
        Opened& file = opened.emplace_back(Opened{path, {}, {}});
        reader->CopyFileInfo(&file.info);
        reader->CopyIOName(&file.ioName);
        reader->CloseFile();
        ++i;
    }
    if (opened.empty()) return 0;
    // Alarm and IO names are those of the first file with a length (or the
    // last). The group runs from its earliest picture to its latest, as the
    // player opens it: it starts with the file that begins first (of files
    // that begin together, that same file), however short.
    const auto named = std::find_if(opened.begin(), opened.end() - 1,
                                    [](const Opened& o) { return o.info.durationMs != 0; });
    const _tagRecFileInfo& info = named->info;
    group->ioName = named->ioName;
    const Opened* first = &*named;
    for (const Opened& file : opened)
        if (file.info.beginPts < first->info.beginPts) first = &file;
    // A zero year means the reader gave no start time, so the file's name supplies it.
    if (first->info.start.wYear != 0) {
        group->start = first->info.start;
    } else {
        GetFileBTime(first->path.c_str(), &group->start);
    }
    std::vector<_tagRecFileInfo> infos;
    for (const Opened& file : opened)
        infos.push_back(file.info);
    group->durationMs = GroupDurationMs(infos);
    // The reader's alarm flag is used, else the name's, as 0 or 1.
    group->alarm = info.alarm != 0 ? info.alarm : (GetFileAlarm(named->path.c_str()) != 0 ? 1 : 0);
    return 1;
}
