// The rules that order and narrow what a search found.

#include "Language.h"
#include "RecGroupList.h"
#include "RecordingLists.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a day record with every other field zeroed; the folder is copied with strcpy, so it must
// fit the record's folder array.
_tagRecDay Day(int year, int month, int day, const char* folder)
{
    _tagRecDay record{};
    record.year = year;
    record.month = month;
    record.day = day;
    std::strcpy(record.folder, folder);
    return record;
}

// Builds a one-file group in 2024 from month, day, hour and minute, lasting the given minutes;
// alarm 0 is the plain kind the filter's normal flag covers.
_tagRecGroupItem Group(int month, int day, int hour, int minute, int minutes, int alarm = 0,
                       const char* path = "/card/2024-03-01/CH1.264")
{
    _tagRecGroupItem group{};
    std::strcpy(group.path[0], path);
    group.count = 1;
    group.start.wYear = 2024;
    group.start.wMonth = static_cast<WORD>(month);
    group.start.wDay = static_cast<WORD>(day);
    group.start.wHour = static_cast<WORD>(hour);
    group.start.wMinute = static_cast<WORD>(minute);
    // Minutes become milliseconds: 60 gives 3,600,000 and 10 gives 600,000.
    group.durationMs = minutes * 60 * 1000;
    group.alarm = alarm;
    return group;
}

// Days sort by date ascending, so 2023-12-31 comes before 2024-03-01 and 2024-03-02. Of the two
// 2024-03-02 days, the one listed later ("/c/") comes first.
TEST(RecordingLists, DaysByDateNewestFirstWithinADate)
{
    std::vector<_tagRecDay> days = {Day(2024, 3, 2, "/a/"), Day(2024, 3, 1, "/b/"), Day(2024, 3, 2, "/c/"),
                                    Day(2023, 12, 31, "/d/")};
    SortDays(days);
    std::vector<std::string> folders;
    for (const _tagRecDay& day : days) folders.push_back(day.folder);
    EXPECT_EQ(folders, (std::vector<std::string>{"/d/", "/b/", "/c/", "/a/"}));
}

// Groups sort by start time, and equal starts keep their input order. The 9:00 group moves ahead,
// while "/x/second" stays before "/x/third".
TEST(RecordingLists, GroupsByStartKeepingTheOrderOfEqualStarts)
{
    std::vector<_tagRecGroupItem> groups = {Group(3, 1, 10, 0, 1, 0, "/x/second"), Group(3, 1, 9, 0, 1),
                                            Group(3, 1, 10, 0, 1, 0, "/x/third")};
    SortGroups(groups);
    EXPECT_EQ(groups[0].start.wHour, 9);
    EXPECT_STREQ(groups[1].path[0], "/x/second");
    EXPECT_STREQ(groups[2].path[0], "/x/third");
}

TEST(RecordingLists, AGroupPastMidnightCoversBothDays)
{
    // 23:30 plus 60 minutes ends at 00:30 on March 2, so this one group adds both March 1 and
    // March 2.
    const _tagRecGroupItem late = Group(3, 1, 23, 30, 60);
    std::vector<_tagRecDay> derived;
    AddDerivedDays(derived, late);
    // A March 1 group adds no second March 1 day, so the size stays 2.
    AddDerivedDays(derived, Group(3, 1, 8, 0, 10));
    ASSERT_EQ(derived.size(), 2u);
    EXPECT_EQ(DateKey(derived[1]), DateKey(Day(2024, 3, 2, "")));
    // A derived day's folder is the group's path cut after its last slash.
    EXPECT_STREQ(derived[0].folder, "/card/2024-03-01/");

    AddDerivedDays(derived, Group(3, 5, 8, 0, 10, 0, "no-folder.264"));
    EXPECT_EQ(derived.size(), 2u) << "a path without a folder adds no day";

    const std::vector<_tagRecGroupItem> groups = {late, Group(3, 2, 8, 0, 10)};
    // March 2 counts the late group that runs into it as well as its own 8:00 group.
    EXPECT_EQ(GroupsOnDate(groups, {2024, 3, 1}).size(), 1u);
    EXPECT_EQ(GroupsOnDate(groups, {2024, 3, 2}).size(), 2u);
    EXPECT_EQ(GroupsOnDate(groups, {2024, 3, 3}).size(), 0u);
}

TEST(RecordingLists, TheFilterByTimeHourAndType)
{
    // At 16 an alarm whose kind the recorder did not name (mask 1).
    std::vector<_tagRecGroupItem> groups = {Group(3, 1, 8, 0, 10),     Group(3, 1, 9, 0, 10, 2),
                                            Group(3, 1, 14, 0, 10, 4), Group(3, 1, 16, 0, 10, 1),
                                            Group(2, 29, 23, 55, 10),  Group(3, 2, 0, 5, 10)};
    // Only this group has a preview. The filter must return every group with its preview cleared.
    std::strcpy(groups[0].previewPicture, "/tmp/preview.jpg");
    struct Case
    {
        const char* what;
        GroupFilter filter;
        std::vector<int> hours; // of the groups let through
    };
    GroupFilter day;
    day.hasRange = true;
    // The range is March 1. The Feb 29 23:55 group runs 10 minutes, to 00:05, so it overlaps the
    // range. The March 2 00:05 group does not.
    day.dayStart = DayStart({2024, 3, 1});
    day.dayEnd = DayEnd({2024, 3, 1});
    GroupFilter morning = day;
    // Each hour is one bit of the mask, so bits 8 and 9 pass only the 8:00 and 9:00 groups.
    morning.hourMask = (1 << 8) | (1 << 9);
    GroupFilter alarms = day;
    // Turning off normal drops the alarm-0 groups. The groups with alarm 2, 4 and 1 remain,
    // because the default alarm mask passes each of these kinds.
    alarms.normal = false;
    GroupFilter kind4 = alarms;
    // The alarm mask is matched against a group's alarm bits: 4 passes only the 14:00 group, and 0
    // passes none.
    kind4.alarmMask = 4;
    GroupFilter noKind = alarms;
    noKind.alarmMask = 0;
    const Case cases[] = {
        {"everything", GroupFilter{}, {8, 9, 14, 16, 23, 0}},
        {"the day, with the group running into it", day, {8, 9, 14, 16, 23}},
        {"two hours", morning, {8, 9}},
        {"alarm groups", alarms, {9, 14, 16}},
        {"one alarm kind", kind4, {14}},
        {"no alarm kind", noKind, {}},
    };
    // Each case runs twice: once into an empty vector, and once into a reused vector that is
    // longer than any result and holds stale groups and previews. Both runs must give the same
    // groups, so nothing left in the reused vector may show through.
    for (const Case& c : cases) {
        // Into fresh memory, and into the room of a list of other groups
        // (more than the filter lets through, each with a preview).
        std::vector<_tagRecGroupItem> room(groups.size() + 1, Group(4, 1, 7, 0, 10));
        for (_tagRecGroupItem& group : room) std::strcpy(group.previewPicture, "/tmp/other.jpg");
        for (bool intoRoom : {false, true}) {
            std::vector<int> hours;
            const std::vector<_tagRecGroupItem> shown =
                FilterGroups(GroupPointers(groups), c.filter, intoRoom ? room : std::vector<_tagRecGroupItem>{});
            for (const _tagRecGroupItem& group : shown) {
                hours.push_back(group.start.wHour);
                EXPECT_EQ(group.previewPicture[0], '\0') << "the preview is made again";
            }
            EXPECT_EQ(hours, c.hours) << c.what << (intoRoom ? ", into a room" : "");
        }
    }
}

TEST(RecordingLists, EventNames)
{
    CLanguage* language = CLanguage::GetInstance();
    const QString alarm = language->GetString(LangId::Alarm);
    _tagIOName names{};
    std::strcpy(names.name[0], "Door");
    std::strcpy(names.name[2], "\xC3\xA9tat");  // UTF-8
    std::strcpy(names.name[3], "\xC3\xC5");      // code page 936
    // Codes from 1001 up name the I/O input at index code−1001. 1001 uses name[0], "Door". 1002
    // finds name[1] empty and falls back to "I/O_" with the input's number, 2.
    EXPECT_EQ(EventName(1001, names), "Door" + alarm);
    EXPECT_EQ(EventName(1002, names), "I/O_2" + alarm);
    EXPECT_EQ(EventName(1003, names), QString::fromUtf8("\xC3\xA9tat") + alarm);
    // A name that is not valid UTF-8 is read as code page 936.
    EXPECT_EQ(EventName(1004, names), QString::fromUtf8("\xE9\x97\xA8") + alarm);
    EXPECT_EQ(EventName(1017, names), language->GetString(LangId::SpeedEvent));
    EXPECT_EQ(EventName(1020, names), language->GetString(LangId::MotionEvent));
    // Codes without a special name, such as 1009 and 7, give only the alarm word.
    EXPECT_EQ(EventName(1009, names), alarm);
    EXPECT_EQ(EventName(7, names), alarm);
}

TEST(RecordingLists, TheDateChosenFirst)
{
    // The earliest listed day is chosen. With no days, the earliest group start is used, and with
    // neither, the year is 0.
    EXPECT_EQ(FirstRecordDate({Day(2024, 3, 2, ""), Day(2024, 2, 29, "")}, {}), (RecDate{2024, 2, 29}));
    EXPECT_EQ(FirstRecordDate({}, {Group(3, 5, 8, 0, 1), Group(3, 4, 8, 0, 1)}), (RecDate{2024, 3, 4}));
    EXPECT_EQ(FirstRecordDate({}, {}).year, 0);
    // A day the day chooser cannot show (none such exists) is not chosen.
    EXPECT_EQ(FirstRecordDate({Day(2024, 2, 30, ""), Day(2024, 3, 5, ""), Day(2023, 13, 1, "")}, {}),
              (RecDate{2024, 3, 5}));
    // Once days are given they alone decide the date. The only day here is invalid, so no date is
    // chosen even though a group exists.
    EXPECT_EQ(FirstRecordDate({Day(0, 1, 1, "")}, {Group(3, 4, 8, 0, 1)}).year, 0)
        << "days given: the groups do not count";
}

TEST(RecordingLists, AListExtendsOnlyWhenItsGroupsComeFirst)
{
    const _tagRecGroupItem a = Group(3, 1, 9, 0, 1, 0, "/a"), b = Group(3, 1, 10, 0, 1, 0, "/b"),
                           c = Group(3, 1, 11, 0, 1, 0, "/c");
    struct Case
    {
        const char* what;
        std::vector<_tagRecGroupItem> whole;
        bool extends;
        std::vector<std::string> after; // first paths
        int addedAt;                    // -1: nothing told
    };
    const Case cases[] = {
        {"more after the same groups", {a, b, c}, true, {"/a", "/b", "/c"}, 2},
        {"the same groups", {a, b}, true, {"/a", "/b"}, -1},
        {"another group first", {b, a, c}, false, {"/a", "/b"}, -1},
        {"fewer groups", {a}, false, {"/a", "/b"}, -1},
    };
    for (const Case& c : cases) {
        CRecGroupList list;
        // Each case starts a fresh list holding a and b, with a preview on the first item, to
        // check that Extend keeps it.
        list.Assign({a, b});
        list.SetPreviewPicture(0, "/tmp/preview-a.bmp");
        int addedAt = -1;
        list.AddListener([&](CRecGroupList::Change change, int index) {
            EXPECT_EQ(change, CRecGroupList::Change::Added) << c.what;
            addedAt = index;
        });
        std::vector<_tagRecGroupItem> whole = c.whole;
        // Extend succeeds only when the new whole begins with the list's current groups. It then
        // appends the rest and reports Added at the first new index, which is 2 here. An identical
        // whole adds nothing and reports nothing. A mismatch leaves both the list and the vector
        // untouched.
        EXPECT_EQ(list.Extend(whole), c.extends) << c.what;
        if (!c.extends) {
            EXPECT_EQ(whole.size(), c.whole.size()) << c.what << ": left to the caller";
        }
        std::vector<std::string> after;
        for (const _tagRecGroupItem& item : list.Items()) after.emplace_back(item.path[0]);
        EXPECT_EQ(after, c.after) << c.what;
        EXPECT_EQ(addedAt, c.addedAt) << c.what;
        EXPECT_STREQ(list.At(0)->previewPicture, "/tmp/preview-a.bmp") << c.what << ": the picture made stays";
    }
}

} // namespace
