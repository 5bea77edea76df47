// The helpers the windows share: time texts and conversions, placing a
// window by an aspect ratio, positions on a scale, small drawings, text
// measures and lists, the alarm-type names of a group, copying a group,
// and temporary files.

#include "GdiHelpers.h"
#include "MemDC.h"
#include "QtTestSupport.h"
#include "RecGroupItem.h"
#include "ShellTestSupport.h"
#include "SystemHelpers.h"
#include "TimeHelpers.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <utility>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/stat.h>

namespace {

using mfcx::Rect;
using testsupport::PixelAt;

// Fills only the date and clock fields; the day of week and milliseconds stay zero, which the
// conversions must not depend on.
SYSTEMTIME Time(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    return time;
}

// Whole seconds print as MM:SS below an hour and as H:MM:SS from an hour on, with hours unbounded
// (360000 s gives 100:00:00); the short form is a plain "Ns" below a minute.
TEST(TimeTexts, SecondsAndCalendarTimes)
{
    const struct
    {
        unsigned seconds;
        const char* full;
        const char* shortText;
    } cases[] = {
        {0, "00:00", "0s"},        {59, "00:59", "59s"},           {61, "01:01", "01:01"},
        {3599, "59:59", "59:59"}, {3661, "01:01:01", "01:01:01"}, {360000, "100:00:00", "100:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSeconds(c.seconds), c.full) << c.seconds;
        // FormatLengthShort takes milliseconds, so the seconds are multiplied by 1000.
        EXPECT_EQ(FormatLengthShort(static_cast<int>(c.seconds) * 1000), c.shortText) << c.seconds;
    }
    // A length is told to its nearest second: 250 pictures at 25 a second
    // span 9.96 s from the first to the last.
    for (const auto& [ms, text] : {std::pair{9960, "10s"}, std::pair{9499, "9s"}, std::pair{59500, "01:00"},
                                   std::pair{-40, "0s"}})
        EXPECT_EQ(FormatLengthShort(ms), text) << ms;
    // Every field is zero-padded to two digits and the year to four.
    EXPECT_EQ(FormatSystemTime(Time(2024, 2, 9, 7, 5, 3)), "2024-02-09 07:05:03");
}

// The Gregorian leap rule holds: 1900 is not a leap year, while 2000 and 2024 are; month numbers
// outside 1 to 12 (0 and 13) give 30 here.
TEST(TimeTexts, DaysOfMonths)
{
    const struct
    {
        int year;
        int month;
        int days;
    } cases[] = {{1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2023, 1, 31},
                 {2023, 4, 30}, {2023, 12, 31}, {2023, 13, 30}, {2023, 0, 30}};
    for (const auto& c : cases) EXPECT_EQ(GetDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

// Fixes TZ for each test so that local-time results are repeatable, and restores the user's
// setting, or its absence, afterwards.
class TimeZone : public ::testing::Test
{
protected:
    // A zone with daylight saving: local standard time is UTC+1.
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        // Only a variable that is set gets saved, so TearDown can tell an unset TZ from one set to
        // any value.
        if (zone != nullptr) m_saved = zone;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // tzset makes the C library re-read TZ; without it, local-time conversions would keep
        // using the old zone.
        tzset();
    }
    void TearDown() override
    {
        if (m_saved) {
            setenv("TZ", m_saved->c_str(), 1);
        } else {
            // TZ was not set before the test, so it is removed again rather than left set to the
            // test zone.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty when TZ was unset when the test began.
    std::optional<std::string> m_saved;
};

// 1719835200 is 2024-07-01 12:00:00 UTC, as the formatted check below confirms.
TEST_F(TimeZone, ConversionsOfTimeValues)
{
    const SYSTEMTIME summer = Time(2024, 7, 1, 12, 0, 0);
    EXPECT_EQ(SystemTimeToTime64(summer, 0), 1719835200);
    // Flag 0 reads the SYSTEMTIME as UTC; flag 1 reads it as local standard time, UTC+1 even in
    // July, so the value is one hour earlier.
    EXPECT_EQ(SystemTimeToTime64(summer, 1), 1719835200 - 3600) << "local standard time, no daylight saving";

    const SYSTEMTIME utc = Time64ToSystemTime(1719835200, 0);
    EXPECT_EQ(FormatSystemTime(utc), "2024-07-01 12:00:00");
    EXPECT_EQ(utc.wDayOfWeek, 1) << "a Monday";
    // Converting to local time with flag 1 does apply summer time (UTC+2), so noon UTC shows as
    // 14:00.
    EXPECT_EQ(FormatSystemTime(Time64ToSystemTime(1719835200, 1)), "2024-07-01 14:00:00") << "summer time shown";
    // Zero and negative values give an all-zero SYSTEMTIME rather than a date around 1970.
    for (const int64_t none : {int64_t{0}, int64_t{-5}}) {
        const SYSTEMTIME zero = Time64ToSystemTime(none, 1);
        SYSTEMTIME expected = {};
        EXPECT_EQ(std::memcmp(&zero, &expected, sizeof zero), 0) << none;
    }

    // Across the change to summer time the calendar moves by the seconds alone.
    const SYSTEMTIME later = AddSecondsToSystemTime(Time(2024, 3, 31, 1, 30, 0), 3600);
    // 01:30 plus 3600 s gives 02:30, a local time this zone skips on that night, so the addition
    // is plain calendar arithmetic with no zone applied.
    EXPECT_EQ(FormatSystemTime(later), "2024-03-31 02:30:00");
    // Negative seconds borrow across the day, the month and the year in one step.
    EXPECT_EQ(FormatSystemTime(AddSecondsToSystemTime(Time(2024, 1, 1, 0, 0, 10), -20)), "2023-12-31 23:59:50");

    const QDateTime a(QDate(2024, 1, 1), QTime(10, 0, 5));
    const QDateTime b(QDate(1999, 5, 5), QTime(9, 59, 0));
    // 10:00:05 minus 09:59:00 is 65 s.
    EXPECT_EQ(DiffTimeOfDay(a, b), 65) << "dates are ignored";
    // An invalid QDateTime's hour, minute and second each count as -1, making -3661 s, from which
    // b's 35940 s are subtracted.
    EXPECT_EQ(DiffTimeOfDay(QDateTime(), b), -3661 - (9 * 3600 + 59 * 60));
}

// The area is cut to a ratio and centred: mode 2 on 1000x1000 gives a height of 1000*9/16 = 562.5,
// placed at (1000-562.5)/2 = 218.75 and truncated to 218..780; mode 3 gives 4:3, so it is 750 high
// at 125, or 1200 wide at 200 in a 1600x900 area. Modes 0 and 1 keep the area, and a zero-width
// area gives an empty rectangle.
TEST(WindowPlaces, AspectRatiosCentreTheWindow)
{
    const struct
    {
        Rect area;
        int mode;
        Rect expected;
    } cases[] = {
        {{0, 0, 1000, 1000}, 2, {0, 218, 1000, 780}}, // 562 high at 218.75
        {{0, 0, 1000, 1000}, 3, {0, 125, 1000, 875}},
        {{0, 0, 1600, 900}, 3, {200, 0, 1400, 900}},  // wider than 4:3: the height stays
        {{10, 20, 410, 320}, 1, {10, 20, 410, 320}},
        {{10, 20, 410, 320}, 0, {10, 20, 410, 320}},  // its own ratio
        {{0, 0, 0, 100}, 2, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(AspectRect(c.area.left, c.area.top, c.area.right, c.area.bottom, c.mode), c.expected);

    // The value maps linearly from min..max onto left..right: 50 of 0..100 over 10..110 gives 60,
    // and 99.9 gives 109.9, truncated to 109. A value outside the range is not clamped (-10 gives
    // -20), and an empty range or a zero-width rectangle gives 0 here.
    const struct
    {
        Rect rect;
        double value;
        double min;
        double max;
        int x;
    } scale[] = {{{10, 0, 110, 5}, 50, 0, 100, 60}, {{10, 0, 110, 5}, 0, 0, 100, 10},
                 {{10, 0, 110, 5}, 99.9, 0, 100, 109}, {{0, 0, 100, 5}, 5, 5, 5, 0},
                 {{0, 0, 0, 5}, 5, 0, 10, 0},         {{0, 0, 200, 5}, -10, 0, 100, -20}};
    for (const auto& c : scale) EXPECT_EQ(ValueToX(c.rect, c.value, c.min, c.max), c.x) << c.value;
}

TEST(SmallDrawings, FramesMarksAndArcs)
{
    mfcx::MemDC dc(12, 12);
    dc.FillSolidRect(Rect(0, 0, 12, 12), RGB(255, 255, 255));
    // Setting a distinct background colour lets the test check later that the fill helper leaves
    // it unchanged.
    dc.SetBkColor(RGB(9, 9, 9));
    // Right and bottom are exclusive: the frame lies on pixels 1 to 10.
    DrawRectFrame(dc, 1, 1, 11, 11, RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(dc.Image(), 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(dc.Image(), 10, 10), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(dc.Image(), 5, 5), RGB(255, 255, 255)) << "inside untouched";

    // With these flags, three-pixel marks appear only at the top-left and bottom-right corners,
    // each along both edges; the inner pixel 1,1 and the other two corners stay unmarked.
    DrawCornerMarks(dc, 0, 0, 12, 12, RGB(0, 0, 255), 1, 0, 0, 1);
    for (const QPoint p : {QPoint(0, 0), QPoint(2, 0), QPoint(0, 2), QPoint(11, 11), QPoint(9, 11), QPoint(11, 9)})
        EXPECT_EQ(PixelAt(dc.Image(), p.x(), p.y()), RGB(0, 0, 255)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(3, 0), QPoint(1, 1), QPoint(11, 0), QPoint(0, 11)})
        EXPECT_NE(PixelAt(dc.Image(), p.x(), p.y()), RGB(0, 0, 255)) << p.x() << "," << p.y();

    FillSolidRect(dc, Rect(4, 4, 6, 6), RGB(0, 200, 0));
    EXPECT_EQ(PixelAt(dc.Image(), 5, 5), RGB(0, 200, 0));
    EXPECT_EQ(dc.GetBkColor(), RGB(9, 9, 9)) << "the background colour is left as it was";

    // A quarter arc counter-clockwise from 90 degrees: from the top to the
    // left of the circle.
    mfcx::MemDC arc(21, 21);
    arc.MoveTo(10, 0);
    DrawArc(arc, RGB(255, 255, 0), 10, 10, 10, 90.0F, 90.0F);
    EXPECT_EQ(PixelAt(arc.Image(), 10, 0), RGB(255, 255, 0));
    EXPECT_EQ(PixelAt(arc.Image(), 0, 10), RGB(255, 255, 0));
    EXPECT_EQ(PixelAt(arc.Image(), 3, 3), RGB(255, 255, 0));
    EXPECT_EQ(PixelAt(arc.Image(), 17, 3), RGB(0, 0, 0)) << "not the other way round";
    EXPECT_EQ(arc.GetCurrentPosition(), mfcx::Point(0, 10));
}

TEST(TextHelpers, MeasuresListsAndAlarmNames)
{
    mfcx::MemDC dc(10, 10);
    dc.SelectFont(CreateUiFont(12, 400));
    int height = 0;
    // An empty string measures 0 even when the count is larger than the text.
    EXPECT_EQ(GetTextExtentBuf(dc, "", 3, &height), 0);
    // Only the first count characters are measured, so "WWxx" with 2 equals "WW"; the height is
    // returned through the pointer, and a null pointer skips it.
    const int two = GetTextExtentBuf(dc, "WWxx", 2, &height);
    EXPECT_EQ(two, GetTextExtentStr(dc, "WW", nullptr));
    EXPECT_GT(height, 10);
    // GetTextExtentHeight measures in a font of the given pixel size and then selects the original
    // font again.
    EXPECT_LT(GetTextExtentHeight(dc, 8, "WW", -1, nullptr), two) << "in a smaller font";
    EXPECT_EQ(dc.GetFont().pixelSize(), 12) << "the font is put back";

    // Empty items are skipped, and each item's own separator is used only when something comes
    // before it, so the list starts without a separator.
    QString list;
    AppendWithSeparator(list, "", ",");
    AppendWithSeparator(list, "a", ",");
    AppendWithSeparator(list, "b", ", ");
    EXPECT_EQ(list, "a, b");

    ASSERT_EQ(CLanguage::GetInstance()->SetLanguageFile(ZV_SOURCE_DIR "/language/english"), 1);
    _tagRecGroup group = {};
    // Bit n from 1 on names "Alarm type n", joined by bare commas; bit 0 gives the plain word only
    // when it is alone (3 gives "Alarm type 1", 0x12 gives types 1 and 4).
    const struct
    {
        int32_t mask;
        const char* text;
    } cases[] = {{0, ""}, {1, "Alarm"}, {3, "Alarm type 1"}, {0x12, "Alarm type 1,Alarm type 4"}};
    for (const auto& c : cases) {
        group.alarm = c.mask;
        EXPECT_EQ(AlarmTypesToText(&group), c.text) << c.mask;
    }
    EXPECT_EQ(AlarmTypesToText(nullptr), "");
    CLanguage::ReleaseLanguage();
}

// The copy must keep every path inside its slot: a slot without a terminator is cut to MAX_PATH-1
// characters plus a terminator, and a field the group does not have, such as previewPicture, comes
// out empty.
TEST(RecordingGroups, CopyKeepsEveryPathInsideItsSlot)
{
    _tagRecGroup group = {};
    std::strcpy(group.path[0], "/rec/ch1.264");
    std::memset(group.path[1], 'x', MAX_PATH); // no terminator
    group.channel[0] = 0;
    group.channel[1] = 3;
    group.count = 2;
    group.start.wYear = 2024;
    group.durationMs = 60000;
    group.alarm = 4;
    group.ioName.count = 2;
    _tagRecGroupItem item;
    // Pre-filling with 0x55 makes any field or terminator the copy did not write show up as wrong.
    std::memset(&item, 0x55, sizeof item);
    CopyRecGroup(&item, &group);
    EXPECT_STREQ(item.path[0], "/rec/ch1.264");
    EXPECT_EQ(std::strlen(item.path[1]), MAX_PATH - 1u);
    EXPECT_EQ(item.channel[1], 3);
    EXPECT_EQ(item.count, 2);
    EXPECT_EQ(item.start.wYear, 2024);
    EXPECT_EQ(item.durationMs, 60000);
    EXPECT_EQ(item.alarm, 4);
    EXPECT_EQ(item.ioName.count, 2);
    EXPECT_STREQ(item.previewPicture, "");
}

// Each name is the prefix plus ".tmp" and then the suffix, taken by an empty file in a per-run
// folder with mode 0700 owned by the user; removing the folder makes the next call create a new
// one.
TEST(TemporaryFiles, MadeInAPrivateFolderOfTheRun)
{
    const std::string first = MakeTempFileName("quendral", "");
    const std::string second = MakeTempFileName("preview", ".bmp");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.ends_with(".tmp"));
    EXPECT_TRUE(second.ends_with(".tmp.bmp"));
    EXPECT_NE(second.find("/preview"), std::string::npos);
    struct stat st
    {
    };
    ASSERT_EQ(stat(second.c_str(), &st), 0) << "the name is taken by an empty file";
    EXPECT_EQ(st.st_size, 0);
    const std::string folder = first.substr(0, first.rfind('/'));
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());

    RemoveRunTempFolder();
    EXPECT_NE(stat(folder.c_str(), &st), 0) << "gone with the run";
    // rfind with position 0 tests whether the new name starts with the old folder's path.
    EXPECT_NE(MakeTempFileName("next", "").rfind(folder, 0), 0u) << "a new run folder";
    RemoveRunTempFolder();
}

class TemporaryFolders : public testsupport::UserFoldersTest
{
};

// Cleaning at start removes run folders whose lock is not held, and unlocked folders that are an
// hour old. It keeps a folder whose lock is held, a fresh unlocked one, names with another prefix
// or a longer suffix, a symbolic link together with its target's contents, and the current run's
// own folder.
TEST_F(TemporaryFolders, ThoseLeftByEndedRunsGoAtStartThoseInUseStay)
{
    namespace fs = std::filesystem;
    // Run folders lie directly under XDG_RUNTIME_DIR, as the assertion below checks.
    const fs::path base = std::getenv("XDG_RUNTIME_DIR");
    const std::string own = MakeTempFileName("own", "");
    ASSERT_EQ(fs::path(own).parent_path().parent_path(), base);
    auto makeFolder = [&base](const char* name, bool withLock) {
        const fs::path folder = base / name;
        fs::create_directories(folder / "inner");
        std::ofstream(folder / "inner" / "preview.bmp") << "x";
        if (withLock) std::ofstream(folder / ".lock");
        return folder;
    };
    const fs::path crashed = makeFolder("ZorvanePlayer-crash1", true);
    const fs::path running = makeFolder("ZorvanePlayer-runnin", true);
    const fs::path oldUnlocked = makeFolder("ZorvanePlayer-nolock", false);
    const fs::path newUnlocked = makeFolder("ZorvanePlayer-making", false);
    const fs::path otherName = makeFolder("ZorvanePlayerX-abcde", true);
    const fs::path longer = makeFolder("ZorvanePlayer-1234567", true);
    const fs::path target = makeFolder("elsewhere", true);
    const fs::path link = base / "ZorvanePlayer-linked";
    fs::create_directory_symlink(target, link);
    // Back-dating the unlocked folder an hour makes it old enough to remove, while the one named
    // "making" keeps its fresh time.
    const timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimes(oldUnlocked.c_str(), old), 0);
    // Another instance holds its lock.
    const int held = open((running / ".lock").c_str(), O_RDONLY);
    // The crashed folder has a lock file too, so only whether a lock is actually held can tell the
    // two apart.
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    RemoveStaleTempFolders();
    const std::pair<fs::path, bool> expected[] = {
        {crashed, false}, {oldUnlocked, false}, {running, true}, {newUnlocked, true}, {otherName, true},
        {longer, true},   {link, true},         {target / "inner", true}, {own, true},
    };
    for (const auto& [path, stays] : expected) EXPECT_EQ(fs::exists(path), stays) << path;
    // Closing the descriptor releases the lock before the run's folder is removed.
    close(held);
    RemoveRunTempFolder();
}

// Every drive listed must be an existing directory; an empty list passes.
TEST(Drives, OnlyMountedFolders)
{
    for (const std::string& drive : GetLocalDrives()) {
        struct stat st
        {
        };
        EXPECT_EQ(stat(drive.c_str(), &st), 0) << drive;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << drive;
    }
}

} // namespace
