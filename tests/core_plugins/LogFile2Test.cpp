// The log-file library and the core's one log object.

#include "CoreLog.h"
#include "LogFile2.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

using namespace coretest;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Splits on '\n' without keeping the breaks; a last line without a break still counts.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A date, a time to milliseconds, 'L' with a one-digit level, then the text; group 1 is the level
// and group 2 the text.
const std::regex kLine(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} L(\d) (.*))");

} // namespace

TEST(LogFile2, WritesStampedLinesWithLevelAndFormattedText)
{
    TempDir dir;
    CLogFile2 log(dir.Folder().c_str(), CLogFile2::kDefaultMaxFileBytes);
    log.SetLogName("unit");
    log.WriteStrInfoEx(1, "CAVFileMgr::CheckFolder %s Factory:%s", "/rec/", "libmerrow_dax.so");
    log.WriteStrInfoEx(2, "CAVFile::SeekIFrame Hand:%X pts:%lld", 0xABCDu, -5LL);
    // This text is far longer than kMaxLineChars, so the check below expects it cut to
    // kMaxLineChars - 1 characters and the file to hold still just three lines.
    log.WriteStrInfoEx(2, "%s", std::string(10000, 'x').c_str());
    const auto lines = Lines(ReadFile(dir.Path() / "unit.log"));
    ASSERT_EQ(lines.size(), 3u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
    EXPECT_EQ(match[1], "1");
    EXPECT_EQ(match[2], "CAVFileMgr::CheckFolder /rec/ Factory:libmerrow_dax.so");
    ASSERT_TRUE(std::regex_match(lines[1], match, kLine));
    EXPECT_EQ(match[2], "CAVFile::SeekIFrame Hand:ABCD pts:-5");
    ASSERT_TRUE(std::regex_match(lines[2], match, kLine));
    EXPECT_EQ(match[2].length(), static_cast<long>(CLogFile2::kMaxLineChars) - 1); // cut, still one line
}

// A folder name with a line break cannot forge a line, and a link planted
// where the log file goes is not written through.
TEST(LogFile2, LinesCannotBeForgedNorRedirected)
{
    TempDir dir;
    CLogFile2 log(dir.Folder().c_str(), CLogFile2::kDefaultMaxFileBytes);
    log.SetLogName("unit");
    // The text carries a line break followed by something shaped like a stamp. The expected line
    // shows the break written as the four characters \x0A, so the file holds one line.
    log.WriteStrInfoEx(1, "CAVFileMgr::CheckFolder %s", "/rec/a\n2024-01-01 00:00:00.000 L1 forged/");
    const auto lines = Lines(ReadFile(dir.Path() / "unit.log"));
    ASSERT_EQ(lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
    EXPECT_EQ(match[2], "CAVFileMgr::CheckFolder /rec/a\\x0A2024-01-01 00:00:00.000 L1 forged/");

    const fs::path victim = dir.Path() / "victim.txt";
    testsupport::WriteFile(victim, "keep");
    // After SetLogName("planted") and Close, the next write would open planted.log, a link to
    // victim.txt; the victim must still read "keep".
    fs::create_symlink(victim, dir.Path() / "planted.log");
    log.SetLogName("planted");
    log.Close();
    log.WriteStrInfoEx(1, "through the link?");
    EXPECT_EQ(ReadFile(victim), "keep");
}

TEST(LogFile2, NameNeverLeadsOutOfTheFolder)
{
    TempDir dir;
    const std::string folder = dir.Folder() + "Log/";
    CLogFile2 log(folder.c_str(), CLogFile2::kDefaultMaxFileBytes);
    // Only the last part of a name is kept: "../../evil" gives evil.log inside Log/. The later
    // ".." leaves that name in place, so the one write lands there and the temporary folder holds
    // only Log/.
    log.SetLogName("../../evil");
    log.SetLogName("..");
    log.WriteStrInfoEx(1, "x");
    EXPECT_TRUE(fs::exists(folder + "evil.log"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(LogFile2, RollsOverIntoOneOlderFile)
{
    TempDir dir;
    // A 300-byte limit makes forty lines roll over several times.
    constexpr long kLimit = 300;
    CLogFile2 log(dir.Folder().c_str(), kLimit);
    log.SetLogName("unit");
    for (int i = 0; i < 40; ++i) log.WriteStrInfoEx(2, "line %02d", i);
    const std::string current = ReadFile(dir.Path() / "unit.log"), older = ReadFile(dir.Path() / "unit.old.log");
    EXPECT_LE(static_cast<long>(current.size()), kLimit);
    EXPECT_LE(static_cast<long>(older.size()), kLimit);
    // The newest lines, each once, in order, up to the last one written.
    const auto kept = Lines(older + current);
    ASSERT_GE(kept.size(), 2u);
    const int first = 40 - static_cast<int>(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "line %02d", first + static_cast<int>(i));
        EXPECT_NE(kept[i].find(text), std::string::npos) << kept[i];
    }
    // Only unit.log and unit.old.log may exist after all the rollovers.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(LogFile2, WritingAfterCloseOpensTheFileAgain)
{
    TempDir dir;
    CLogFile2 log(dir.Folder().c_str(), CLogFile2::kDefaultMaxFileBytes);
    log.SetLogName("unit");
    // Close before any write finds nothing open and returns 1. A write opens the file, so Close
    // then returns 0. The write after the second Close opens the file again and appends, keeping
    // both lines.
    EXPECT_EQ(log.Close(), 1);
    log.WriteStrInfoEx(1, "first");
    EXPECT_EQ(log.Close(), 0);
    EXPECT_EQ(log.Close(), 1);
    log.WriteStrInfoEx(1, "second");
    const auto lines = Lines(ReadFile(dir.Path() / "unit.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("second"), std::string::npos);
}

TEST(LogFile2, LinesFromManyThreadsStayWhole)
{
    TempDir dir;
    CLogFile2 log(dir.Folder().c_str(), CLogFile2::kDefaultMaxFileBytes);
    log.SetLogName("unit");
    constexpr int kThreads = 8, kLines = 500;
    {
        // The jthreads join when this block ends, so every line has been written before the file
        // is read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i) log.WriteStrInfoEx(2, "thread %d line %d %s", t, i, "payload");
            });
        }
    }
    const auto lines = Lines(ReadFile(dir.Path() / "unit.log"));
    // The count shows no line was lost or split; the pattern shows each line is whole and unmixed.
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    const std::regex whole(R"(.* L2 thread \d line \d+ payload)");
    for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(LogFile2, AModulesLogLiesInTheUsersDataFolderUnderItsName)
{
    // With a null folder, the line must turn up in the core log's files under the user's data
    // folder; the object's address makes it this test's own line.
    CLogFile2 log(nullptr);
    log.WriteStrInfoEx(1, "module log %p", static_cast<void*>(&log));
    char text[64];
    std::snprintf(text, sizeof text, "L1 module log %p\n", static_cast<void*>(&log));
    EXPECT_NE(CoreLogText().find(text), std::string::npos);
}

// GetCoreLog(0) only looks and gives null before the log exists; GetCoreLog(1) makes it, and after
// that both calls give that same object.
TEST(CoreLog, IsMadeOnFirstUseOnlyAndStaysTheSame)
{
    // In a fresh process: nothing in this program made it before.
    EXPECT_EXIT(
        {
            const bool none = GetCoreLog(0) == nullptr;
            CLogFile2* made = GetCoreLog(1);
            std::exit(none && made != nullptr && GetCoreLog(0) == made && GetCoreLog(1) == made ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
