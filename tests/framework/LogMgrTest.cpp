/*
 * Checks how CLogMgr filters lines by level, names, renames and rolls over its files, prunes old
 * files against a size limit, picks its settings file and escapes line breaks. Each test works in
 * a TempDir and gives the logger SteppingClock, so every time in a line or a file name follows
 * from how many readings came before it. Loggers sit in inner blocks where the test needs their
 * files closed and renamed before it looks at the folder.
 */
#include "LogMgr.h"
#include "ModulePath.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A clock that moves one second per reading.
CLogMgr::Clock SteppingClock()
{
    // The counter is shared through the pointer, so every copy of the returned clock advances the
    // same count.
    auto second = std::make_shared<int>(0);
    return [second] {
        const int s = (*second)++;
        // Fields in SYSTEMTIME order (year, month, day of week, day, hour, minute, second,
        // milliseconds): reading 61 gives 2024-03-01 10:01:01, and the minute wraps after 3600
        // readings.
        return SYSTEMTIME{2024, 3, 5, 1, 10, static_cast<WORD>(s / 60 % 60), static_cast<WORD>(s % 60), 0};
    };
}

// The sorted names of the files in the folder, or none if the folder does not exist, so a test can
// check that no file was made.
std::vector<std::string> LogFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    // Without this check, directory_iterator would throw on a folder the logger never created.
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(LogMgr, LevelFilterAndNoFileWithoutLines)
{
    TempDir dir;
    const std::string settings = dir.Folder() + "LOG.INI";
    // LEVEL=3 holds back levels 0 to 2.
    WriteFile(settings, "[LOG]\nLEVEL=3\nSIZE=3\n");
    {
        CLogMgr log(settings, dir.Folder() + "Log/", SteppingClock());
        log.SetLogName("libmerrow_test");
        // The test expects the return value of each held-back write to equal its level.
        for (int level = 0; level <= 2; ++level) EXPECT_EQ(log.Write(level, "hidden %d", level), level);
    }
    // Lines that were all held back leave no file, and not even the folder is needed.
    EXPECT_TRUE(LogFiles(dir.Path() / "Log").empty());

    {
        CLogMgr log(settings, dir.Folder() + "Log/", SteppingClock());
        log.SetLogName("libmerrow_test");
        log.Write(3, "shown %d", 3);
        const uint8_t bytes[] = {0xDE, 0xAD};
        // The level-4 hex dump passes LEVEL=3 and comes out as the text, two spaces, then each
        // byte in upper-case hex followed by a space.
        log.WriteHex(4, bytes, 2, "dump");
    }
    const auto files = LogFiles(dir.Path() / "Log");
    ASSERT_EQ(files.size(), 1u);
    const std::string text = testsupport::ReadFile(dir.Path() / "Log" / files[0]);
    // Every line is the date, three spaces, the time, three spaces, the text and CRLF; the seconds
    // are left open because they depend on the clock readings.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(2024-03-01   10:00:\d\d   shown 3\r\n)"
                                                  R"(2024-03-01   10:00:\d\d   dump  DE AD \r\n)")))
        << text;
}

TEST(LogMgr, FileNamesCarryOpeningAndClosingTimes)
{
    TempDir dir;
    {
        // A settings path that does not exist leaves the defaults, under which a level-2 line is
        // written.
        CLogMgr log(dir.Folder() + "none.ini", dir.Folder() + "Log/", SteppingClock());
        log.SetLogName("libmerrow_test");
        log.Write(2, "line");
    }
    const auto files = LogFiles(dir.Path() / "Log");
    ASSERT_EQ(files.size(), 1u);
    // Lines name the user's recordings: for the user's eyes only.
    EXPECT_EQ(fs::status(dir.Path() / "Log" / files[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The name is the program name, the log name, the opening time and the closing time, joined by
    // four dashes, with dashes in place of colons in each time.
    const std::regex name(R"((\w+)----libmerrow_test----2024-03-01 10-00-(\d\d)----2024-03-01 10-00-(\d\d)\.log)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(files[0], match, name)) << files[0];
    // The first part is the name of the test program itself.
    EXPECT_EQ(match[1].str(), "framework_tests");
    // Renamed at release: the closing time is later than the opening time.
    EXPECT_LT(std::stoi(match[2].str()), std::stoi(match[3].str()));
}

TEST(LogMgr, FileKeepsItsOpeningNameWhenAskedTo)
{
    TempDir dir;
    {
        // KeepOpeningName skips the rename at release.
        CLogMgr log(dir.Folder() + "none.ini", dir.Folder() + "Log/", SteppingClock(),
                    CLogMgr::CloseNaming::KeepOpeningName);
        log.SetLogName("libmerrow_test");
        log.Write(2, "line");
        // The second write reads the clock again, yet the expected name below still shows second
        // 01 twice.
        log.Write(2, "line");
    }
    const auto files = LogFiles(dir.Path() / "Log");
    ASSERT_EQ(files.size(), 1u);
    // Named when it was opened (both times that moment) and never renamed.
    EXPECT_EQ(files[0], "framework_tests----libmerrow_test----2024-03-01 10-00-01----2024-03-01 10-00-01.log");
}

TEST(LogMgr, RollsOverAboveOneMebibyte)
{
    TempDir dir;
    {
        CLogMgr log(dir.Folder() + "none.ini", dir.Folder() + "Log/", SteppingClock());
        log.SetLogName("libmerrow_test");
        const std::string chunk(9000, 'x');
        // Each line is 9026 bytes with its stamp, so 120 lines make 1,083,120 bytes, enough for
        // exactly one rollover past 1,048,576.
        for (int i = 0; i < 120; ++i) log.Write(2, "%s", chunk.c_str());
    }
    const auto files = LogFiles(dir.Path() / "Log");
    ASSERT_EQ(files.size(), 2u);
    // Searching from position 40 skips the separator at 33 and finds the one before the closing
    // time, so this compares names through their opening times, which must differ.
    EXPECT_NE(files[0].substr(0, files[0].find("----2024", 40)), files[1].substr(0, files[1].find("----2024", 40)));
    const auto firstSize = fs::file_size(dir.Path() / "Log" / files[0]);
    EXPECT_GT(firstSize, 1048576u);
    // The first file stops at the line that crosses 1 MiB: 117 lines, 1,056,042 bytes, which is
    // less than one line over the limit.
    EXPECT_LT(firstSize, 1048576u + 10000u);
}

TEST(LogMgr, SizeSettingOutsideItsRangeIsFive)
{
    // Seven files of 1 MiB and a limit of 5 MB: the oldest go at the next opening.
    for (const char* size : {"3", "2048"}) {
        TempDir dir;
        // Both values fall outside the accepted range, and the checks below expect the same
        // outcome for each.
        WriteFile(dir.Folder() + "LOG.INI", std::string("[LOG]\nSIZE=") + size + "\n");
        const fs::path folder = dir.Path() / "Log";
        for (int i = 0; i < 7; ++i) {
            const fs::path old = folder / ("old" + std::to_string(i) + ".log");
            // Seven files of exactly 1 MiB each, 7 MiB in all.
            WriteFile(old, std::string(1048576, 'o'));
            // Backdated so that old0 is the oldest, at ten days, and old6 the newest, at four.
            fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(24 * (10 - i)));
        }
        {
            CLogMgr log(dir.Folder() + "LOG.INI", folder.string() + "/", SteppingClock());
            log.Write(2, "opens a file");
        }
        uintmax_t total = 0;
        for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
        // The allowance of 1000 bytes covers the single short line of the new file.
        EXPECT_LE(total, 5u * 1048576u + 1000u) << size;
        EXPECT_FALSE(fs::exists(folder / "old0.log"));
        EXPECT_TRUE(fs::exists(folder / "old6.log"));
    }
}

TEST(LogMgr, ModuleFormEndsAFileWithTheLineThatFillsIt)
{
    TempDir dir;
    const fs::path folder = dir.Path() / "Log";
    CLogMgr log(dir.Folder() + "none.ini", folder.string() + "/", SteppingClock());
    log.SetLogName("libmerrow_test");
    // The module settings file does not exist, so the defaults apply.
    log.UseModuleSettings(dir.Folder() + "LOG(libmerrow_test.so).INI"); // missing: the defaults
    // In this form a held-back line answers 0 and a written one answers 1.
    EXPECT_EQ(log.Write(1, "held back"), 0);

    // Lines of 9026 bytes with their stamp: the 117th takes the file past 1 MiB.
    const std::string chunk(9000, 'x');
    // 116 lines make 1,047,016 bytes, still under 1,048,576.
    for (int i = 0; i < 116; ++i) ASSERT_EQ(log.Write(2, "%s", chunk.c_str()), 1);
    EXPECT_TRUE(LogFiles(folder).empty() || fs::file_size(folder / LogFiles(folder)[0]) < 1048576);
    ASSERT_EQ(log.Write(2, "%s", chunk.c_str()), 1);
    auto files = LogFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string text = ReadFile(folder / files[0]);
    // The 117th line brings the total to 1,056,042 bytes and is kept whole in the first file
    // rather than starting the next one.
    EXPECT_EQ(text.size(), 117u * 9026u) << "the filling line is written whole into the old file";
    // Closed at once and named for the time of its last line.
    const std::string lastStamp = text.substr(text.size() - 9026 + 13, 8); // "10:mm:ss"
    // The closing time is the eight characters before ".log".
    std::string nameEnd = files[0].substr(files[0].size() - 12, 8);          // "10-mm-ss"
    std::replace(nameEnd.begin(), nameEnd.end(), '-', ':');
    EXPECT_EQ(nameEnd, lastStamp) << files[0];

    // The line after a full file goes into a second, new file.
    EXPECT_EQ(log.Write(2, "next"), 1);
    files = LogFiles(folder);
    ASSERT_EQ(files.size(), 2u);
}

TEST(LogMgr, ModuleSettingsFileBesideTheModuleComesFirst)
{
    TempDir dir;
    const std::string own = dir.Folder() + "LOG(libmerrow_test.so).INI";
    const fs::path program = fs::path(CUserFolders::ConfigFolder()) / "LOG(framework_tests).INI";
    const std::string common = CUserFolders::ReadablePath(GetAppPath(), "LOG.INI");
    // With neither the module's own file nor the program's file present, the common LOG.INI is the
    // answer.
    EXPECT_EQ(CLogMgr::ModuleSettingsPath(dir.Folder(), "libmerrow_test.so"), common);
    WriteFile(program, "[LOG]\nLEVEL=4\n");
    EXPECT_EQ(CLogMgr::ModuleSettingsPath(dir.Folder(), "libmerrow_test.so"), program.string());
    WriteFile(own, "[LOG]\nLEVEL=3\n");
    EXPECT_EQ(CLogMgr::ModuleSettingsPath(dir.Folder(), "libmerrow_test.so"), own);
    // The program's file is in the user's configuration folder, outside the TempDir, so it is
    // removed by hand.
    fs::remove(program);

    // The module's own file sets the level: level 2 is held back.
    CLogMgr log(common, dir.Folder() + "Log/", SteppingClock());
    log.UseModuleSettings(own);
    // LEVEL=3 from the module's own file replaces the common settings.
    EXPECT_EQ(log.Write(2, "held back"), 0);
    EXPECT_EQ(log.Write(3, "written"), 1);
}

// Texts from recordings and folders cannot forge a line, and a file already
// holding the closing name is not replaced: the log keeps its opening name.
TEST(LogMgr, LinesCannotBeForgedAndClosingNeverReplaces)
{
    TempDir dir;
    const fs::path folder = dir.Path() / "Log";
    {
        CLogMgr log(dir.Folder() + "none.ini", dir.Folder() + "Log/", SteppingClock());
        log.SetLogName("libmerrow_test");
        // The argument carries CR LF and a stamp, which must not start a second line.
        log.Write(2, "open %s", "R1.264\r\n2024-03-01   10:00:00   forged");
        // The clock read 1 at the opening, 2 for the line's stamp; the
        // closing name will read 3.
        const std::string closing = "framework_tests----libmerrow_test----2024-03-01 10-00-01----2024-03-01 10-00-03.log";
        // This is exactly the name the rename at release would choose.
        WriteFile(folder / closing, "another log");
    }
    const auto files = LogFiles(folder);
    // One file is the log left under its opening name and the other is the file written above.
    ASSERT_EQ(files.size(), 2u);
    // Sorted by name, the log's closing time of 10-00-01 puts it before this file's 10-00-03.
    EXPECT_EQ(testsupport::ReadFile(folder / files[1]), "another log");
    // In the raw string, \\x0D matches the four literal characters the log writes in place of each
    // break byte.
    EXPECT_TRUE(std::regex_match(testsupport::ReadFile(folder / files[0]),
                                 std::regex(R"(2024-03-01   10:00:\d\d   open R1\.264\\x0D\\x0A2024-03-01   10:00:00   forged\r\n)")))
        << files[0];
}
