#pragma once

// The rules by which a search's findings are ordered and narrowed: days by
// date, recording groups by start, the days the groups cover, the names of
// event kinds, the groups of one day, and the filter by time, hour and
// recording type. Pure functions over values.
//
// Thread: any.

#include "AVFileContract.h"
#include "RecEvent.h"
#include "RecGroupItem.h"

#include <QString>

#include <map>
#include <vector>

// A calendar date.
struct RecDate
{
    int year = 0;
    int month = 0;
    int day = 0;

    friend bool operator==(const RecDate&, const RecDate&) = default;
    friend auto operator<=>(const RecDate&, const RecDate&) = default;
};

// A date the day chooser can show: years 1 to 5000, a day that exists in
// its month (dates come from recorders' folder names through the plug-ins).
bool IsCalendarDate(const RecDate& date);

// year * 65536 + month * 256 + day.
int DateKey(const _tagRecDay& day);
RecDate DateOf(const SYSTEMTIME& time);

// Days in ascending date order; days of one date stay newest first (the
// order a search found them in, reversed).
void SortDays(std::vector<_tagRecDay>& days);
// Groups in ascending start order; groups that start together keep the
// order they were found in.
void SortGroups(std::vector<_tagRecGroupItem>& groups);

// Events in ascending time order; events of one time keep the order they
// were found in.
void SortEvents(std::vector<_tagRecEvent>& events);
// The date of the first event that has one (IsCalendarDate); none (year
// 0) when no event has a date.
RecDate FirstEventDate(const std::vector<_tagRecEvent>& events);

// Adds to `derived` a day for the group's start date and, when the group
// runs past midnight, one for the next date; a date already there is not
// added again. The day's folder is the first channel path up to and
// including its last '/'; a path without one adds nothing.
void AddDerivedDays(std::vector<_tagRecDay>& derived, const _tagRecGroupItem& group);

// The name the file-type filter gives an event kind: the I/O name of inputs
// 1001..1008 (or "I/O_n" when it has none) followed by the alarm word; the
// speed, G-sensor, video-loss and motion words for 1017..1020; the alarm
// word for any other kind. I/O names are recorded bytes (UTF-8, else code
// page 936).
QString EventName(int type, const _tagIOName& ioNames);

// The first group that holds the file (the exact path) among its channels;
// null for none or an empty path.
const _tagRecGroupItem* GroupHolding(const std::vector<_tagRecGroupItem>& groups, const std::string& file);

// Pointers to the groups of the list, in order, valid while it is unchanged.
std::vector<const _tagRecGroupItem*> GroupPointers(const std::vector<_tagRecGroupItem>& groups);

// The groups whose start date is the date, or which run past midnight and
// end on it; in list order, as pointers into the list (a large folder's
// list is tens of megabytes), valid while the list is unchanged.
std::vector<const _tagRecGroupItem*> GroupsOnDate(const std::vector<_tagRecGroupItem>& groups, const RecDate& date);

// The filter of the group list by time range, hour and recording type.
struct GroupFilter
{
    bool hasRange = false;
    SYSTEMTIME dayStart{};
    SYSTEMTIME dayEnd{};
    int hourMask = -1;  // bit h: groups starting in hour h; -1 every hour
    int alarmMask = -1; // alarm groups sharing a bit; -1 every alarm group
    bool normal = true; // normal (non-alarm) groups shown
};
// Copies of the groups the filter lets through, in list order, with their
// preview pictures forgotten. A group is dropped when it starts after the
// range or ends before it, when its start hour is not in the hour mask, when
// it is a normal group and those are hidden, or when it is an alarm group
// sharing no bit with the alarm mask. They are copied into `room` (its
// entries overwritten) when it holds enough: memory a program already uses
// is filled without the page faults of fresh memory, which for tens of
// megabytes hold the caller up noticeably.
std::vector<_tagRecGroupItem> FilterGroups(const std::vector<const _tagRecGroupItem*>& groups,
                                           const GroupFilter& filter, std::vector<_tagRecGroupItem> room = {});

// The date a day chooser selects for these days (the groups' start dates
// when there are no days): the earliest that IsCalendarDate; none (year 0)
// when there is none.
RecDate FirstRecordDate(const std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupItem>& groups);

// The start and end of the date's day (00:00:00 and 23:59:59).
SYSTEMTIME DayStart(const RecDate& date);
SYSTEMTIME DayEnd(const RecDate& date);

// The folder part of a path, up to and including its last '/'; empty
// without one.
std::string FolderOfPath(const std::string& path);
// The plug-in's file name without its extension ("libmerrow_dax").
std::string PluginStem(const char* pluginName);
