/*
 * Orders, narrows and labels a search's findings. Days, groups and events use stable sorts keyed
 * on date or start time. A group's start date, and the next date when it runs past midnight, give
 * its days. A date's groups are picked as pointers into the list, and FilterGroups copies the ones
 * a GroupFilter passes into a reused vector.
 */
#include "RecordingLists.h"

#include "CalendarRules.h"
#include "Language.h"
#include "RecordedText.h"
#include "TimeHelpers.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <tuple>

namespace {

constexpr int kSecondsPerDay = 86400;

// Tuples compare field by field, so the key orders by year first and down to milliseconds.
auto StartKey(const SYSTEMTIME& t)
{
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

int SecondOfDay(const SYSTEMTIME& t)
{
    return t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// For a start of 23:00:00 (82800 s) lasting 7,200,000 ms, 82800 + 7200 = 90000 exceeds 86400, so
// it crosses; a group ending exactly at midnight does not.
bool CrossesMidnight(const _tagRecGroupItem& group)
{
    return SecondOfDay(group.start) + group.durationMs / 1000 > kSecondsPerDay;
}

// Seconds on the calendar alone (no zone enters), for comparing times.
int64_t CalendarSeconds(const SYSTEMTIME& t)
{
    return SystemTimeToTime64(t, 0);
}

} // namespace

bool IsCalendarDate(const RecDate& date)
{
    return date.year >= 1 && date.year <= 5000 && date.day >= 1 &&
           date.day <= calendar::MonthLength(date.year, date.month);
}

int DateKey(const _tagRecDay& day)
{
    // Month and day stay below 256, so the key orders as the dates do.
    return day.year * 65536 + day.month * 256 + day.day;
}

RecDate DateOf(const SYSTEMTIME& time)
{
    return {time.wYear, time.wMonth, time.wDay};
}

void SortDays(std::vector<_tagRecDay>& days)
{
    // Found later, shown first among days of one date.
    std::reverse(days.begin(), days.end());
    std::stable_sort(days.begin(), days.end(),
                     [](const _tagRecDay& a, const _tagRecDay& b) { return DateKey(a) < DateKey(b); });
}

void SortGroups(std::vector<_tagRecGroupItem>& groups)
{
    const auto earlier = [](const _tagRecGroupItem& a, const _tagRecGroupItem& b) {
        return StartKey(a.start) < StartKey(b.start);
    };
    // A search hands its groups over in order as a rule; sorting them anyway
    // moves tens of megabytes for a large folder.
    if (!std::is_sorted(groups.begin(), groups.end(), earlier)) std::stable_sort(groups.begin(), groups.end(), earlier);
}

void SortEvents(std::vector<_tagRecEvent>& events)
{
    std::stable_sort(events.begin(), events.end(), [](const _tagRecEvent& a, const _tagRecEvent& b) {
        return StartKey(a.time) < StartKey(b.time);
    });
}

RecDate FirstEventDate(const std::vector<_tagRecEvent>& events)
{
    // Takes the first event in list order, so it is the earliest only when the events are sorted;
    // events without a valid date are passed over.
    for (const _tagRecEvent& event : events) {
        const RecDate date = DateOf(event.time);
        if (IsCalendarDate(date)) return date;
    }
    return {};
}

void AddDerivedDays(std::vector<_tagRecDay>& derived, const _tagRecGroupItem& group)
{
    // strnlen stops at MAX_PATH bytes even when the path has no terminating zero; a folder of
    // MAX_PATH bytes or more adds nothing.
    const std::string folder = FolderOfPath(std::string(group.path[0], strnlen(group.path[0], MAX_PATH)));
    if (folder.empty() || folder.size() >= MAX_PATH) return;
    auto add = [&](const RecDate& date) {
        // Only the date is compared, so a date already present keeps the folder it was first added
        // with.
        const bool known = std::any_of(derived.begin(), derived.end(), [&](const _tagRecDay& d) {
            return d.year == date.year && d.month == date.month && d.day == date.day;
        });
        if (known) return;
        _tagRecDay day{};
        day.year = date.year;
        day.month = date.month;
        day.day = date.day;
        std::memcpy(day.folder, folder.data(), folder.size());
        derived.push_back(day);
    };
    add(DateOf(group.start));
    if (CrossesMidnight(group)) add(DateOf(AddSecondsToSystemTime(group.start, kSecondsPerDay)));
}

QString EventName(int type, const _tagIOName& ioNames)
{
    CLanguage* language = CLanguage::GetInstance();
    const QString alarm = language->GetString(LangId::Alarm);
    if (type >= 1001 && type <= 1008) {
        // Type 1003 gives input 3 and reads ioNames.name[2]; with that name empty the text is
        // "I/O_3" followed by the alarm word.
        const int input = type - 1000;
        const QString name = RecordedText(ioNames.name[input - 1], kIONameLength);
        return (name.isEmpty() ? QString("I/O_%1").arg(input) : name) + alarm;
    }
    switch (type) {
    case 1017:
        return language->GetString(LangId::SpeedEvent);
    case 1018:
        return language->GetString(LangId::SensorEvent);
    case 1019:
        return language->GetString(LangId::VideoLossEvent);
    case 1020:
        return language->GetString(LangId::MotionEvent);
    default:
        return alarm;
    }
}

const _tagRecGroupItem* GroupHolding(const std::vector<_tagRecGroupItem>& groups, const std::string& file)
{
    // Without this check an empty file would match any channel whose path is empty.
    if (file.empty()) return nullptr;
    for (const _tagRecGroupItem& group : groups) {
        // The count is clamped so that a negative or oversized count never reads past
        // kMaxGroupChannels entries.
        const int count = std::clamp(group.count, 0, kMaxGroupChannels);
        if (std::any_of(group.path, group.path + count, [&](const char* path) { return file == path; }))
            return &group;
    }
    return nullptr;
}

std::vector<const _tagRecGroupItem*> GroupPointers(const std::vector<_tagRecGroupItem>& groups)
{
    std::vector<const _tagRecGroupItem*> pointers;
    pointers.reserve(groups.size());
    for (const _tagRecGroupItem& group : groups) pointers.push_back(&group);
    return pointers;
}

std::vector<const _tagRecGroupItem*> GroupsOnDate(const std::vector<_tagRecGroupItem>& groups, const RecDate& date)
{
    std::vector<const _tagRecGroupItem*> taken;
    for (const _tagRecGroupItem& group : groups) {
        const bool starts = DateOf(group.start) == date;
        // A group crossing midnight is taken for both its start date and the next one.
        if (starts || (CrossesMidnight(group) && DateOf(AddSecondsToSystemTime(group.start, kSecondsPerDay)) == date))
            taken.push_back(&group);
    }
    return taken;
}

std::vector<_tagRecGroupItem> FilterGroups(const std::vector<const _tagRecGroupItem*>& groups,
                                           const GroupFilter& filter, std::vector<_tagRecGroupItem> room)
{
    // With no range, every hour, every alarm kind and normal groups shown, each group passes
    // without being inspected.
    const bool everything = !filter.hasRange && filter.alarmMask == -1 && filter.hourMask == -1 && filter.normal;
    const auto takes = [&](const _tagRecGroupItem* group) {
        if (everything) return true;
        if (filter.hasRange) {
            // The range test is an overlap: a group starting at 23:30 the day before and lasting
            // 3600 s ends at 00:30, not before dayStart, so it is kept; one starting after dayEnd
            // is not.
            const int64_t start = CalendarSeconds(group->start);
            if (start > CalendarSeconds(filter.dayEnd)) return false;
            if (start + group->durationMs / 1000 < CalendarSeconds(filter.dayStart)) return false;
        }
        // A group starting at 14:xx needs bit 1 << 14 set in the mask.
        if (filter.hourMask != -1 && (filter.hourMask & (1 << group->start.wHour)) == 0) return false;
        if (group->alarm == 0 && !filter.normal) return false;
        // Normal groups that reach here are kept; alarm groups need mask -1 or a shared bit, so
        // alarm 0b0110 with mask 0b0100 passes.
        return group->alarm == 0 || filter.alarmMask == -1 || (group->alarm & filter.alarmMask) != 0;
    };
    // Counted first, so that a long list (an entry is nearly 5 KB) is not
    // regrown.
    room.clear();
    // takes runs once per group here and again in the loop, so the reserve matches the copies
    // exactly.
    room.reserve(static_cast<size_t>(std::count_if(groups.begin(), groups.end(), takes)));
    for (const _tagRecGroupItem* group : groups) {
        if (!takes(group)) continue;
        room.push_back(*group);
        room.back().previewPicture[0] = '\0';
    }
    return room;
}

RecDate FirstRecordDate(const std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupItem>& groups)
{
    std::vector<RecDate> dates;
    for (const _tagRecDay& day : days) dates.push_back({day.year, day.month, day.day});
    if (days.empty()) {
        for (const _tagRecGroupItem& group : groups) dates.push_back(DateOf(group.start));
    }
    std::erase_if(dates, [](const RecDate& date) { return !IsCalendarDate(date); });
    if (dates.empty()) return {};
    // RecDate's defaulted ordering compares year, then month, then day, so this is the earliest
    // date.
    return *std::min_element(dates.begin(), dates.end());
}

SYSTEMTIME DayStart(const RecDate& date)
{
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(date.year);
    time.wMonth = static_cast<WORD>(date.month);
    time.wDay = static_cast<WORD>(date.day);
    return time;
}

SYSTEMTIME DayEnd(const RecDate& date)
{
    SYSTEMTIME time = DayStart(date);
    time.wHour = 23;
    time.wMinute = 59;
    time.wSecond = 59;
    return time;
}

std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string PluginStem(const char* pluginName)
{
    const std::string name = pluginName != nullptr ? pluginName : "";
    // Cut at the first dot, so "x.so.1" gives "x"; a null name gives an empty stem.
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
