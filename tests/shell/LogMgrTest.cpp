// The program's log: lines and file names, the level and its settings file
// read again each minute, files continued at their size, the folder trimmed.

#include "LogMgr.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Tests the log manager through a fixture whose clock and tick counter are plain fields, so each
// test moves time by assigning m_now or m_ticks before a Write. Make builds a manager over a list
// of settings files and the Log/ folder of a temporary directory, and Files lists what that folder
// holds. The tests read the written files back to check the line format, file names made of
// program, log name, opening time and last time joined by four dashes, the level filter and when
// it is read again, size rollover, same-second appends and folder trimming.
SYSTEMTIME Time(int hour, int minute, int second)
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    return t;
}

class Log : public ::testing::Test
{
protected:
    // The settings files are given in order, the program-named one before LOG.INI, and the two
    // lambdas capture this, so later changes to m_now and m_ticks reach the manager.
    std::unique_ptr<CLogMgr> Make(bool isLibrary = false)
    {
        auto log = std::make_unique<CLogMgr>(
            std::vector<std::string>{m_dir.Folder() + "LOG(shell_tests).INI", m_dir.Folder() + "LOG.INI"},
            Folder(), isLibrary, [this] { return m_now; }, [this] { return m_ticks; });
        log->SetLogName("ZorvanePlayer");
        return log;
    }
    std::string Folder() const { return m_dir.Folder() + "Log/"; }
    // An empty set comes back while the folder does not exist, which is how the first test sees
    // that nothing is created before a line is written.
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        if (std::filesystem::exists(Folder()))
            for (const auto& entry : std::filesystem::directory_iterator(Folder()))
                names.insert(entry.path().filename().string());
        return names;
    }
    void Settings(const std::string& name, const std::string& text) { WriteFile(m_dir.Path() / name, text); }

    testsupport::TempDir m_dir;
    SYSTEMTIME m_now = Time(8, 1, 2);
    DWORD m_ticks = 1000;
};

TEST_F(Log, LinesAndFileNames)
{
    auto log = Make();
    EXPECT_TRUE(Files().empty()) << "no file before the first line";
    // Write formats printf-style and returns 1 for an accepted line; this first line opens the
    // file, so both times in its name are 08:01:02.
    EXPECT_EQ(log->Write(2, "Opened %s with %d channels", "/rec/a.264", 4), 1);
    const std::string open = "shell_tests----ZorvanePlayer----2024-03-05 08-01-02----2024-03-05 08-01-02.log";
    ASSERT_EQ(Files(), std::set<std::string>{open});
    m_now = Time(9, 15, 40);
    // Each control byte is written as \x and two upper-case hex digits, so newline, tab and escape
    // become \x0A, \x09 and \x1B and one call stays one line.
    log->Write(3, "a\nforged line\twith\x1b controls");
    EXPECT_EQ(ReadFile(Folder() + open),
              "2024-03-05   08:01:02   Opened /rec/a.264 with 4 channels\r\n"
              "2024-03-05   09:15:40   a\\x0Aforged line\\x09with\\x1B controls\r\n");
    log->Close();
    EXPECT_EQ(Files(),
              std::set<std::string>{
                  "shell_tests----ZorvanePlayer----2024-03-05 08-01-02----2024-03-05 09-15-40.log"})
        << "a closed file is named after its first and last line";

    // A line longer than a line may be is cut between characters.
    std::string text;
    // Each é is two UTF-8 bytes with lead byte 0xC3, so this builds 6000 characters, 12000 bytes,
    // well past the line limit.
    while (text.size() < 12000)
        text += "é";
    log->Write(2, "%s", text.c_str());
    log->Close();
    // The earlier Close left nothing open, so the long line opened a new file whose opening and
    // last times are both 09:15:40.
    const std::string bytes =
        ReadFile(Folder() + "shell_tests----ZorvanePlayer----2024-03-05 09-15-40----2024-03-05 09-15-40.log");
    EXPECT_LE(bytes.size(), CLogMgr::kMaxLineBytes);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_NE(static_cast<unsigned char>(bytes[bytes.size() - 3]), 0xC3u)
        << "no half character before the end";
}

TEST_F(Log, TheLevelComesFromTheSettingsFileAndIsReadAgainEachMinute)
{
    Settings("LOG.INI", "[LOG]\nLEVEL=1\n");
    auto log = Make();
    EXPECT_EQ(log->Write(1, "first"), 1);
    Settings("LOG.INI", "[LOG]\nLEVEL=3\n");
    // 59999 ms after the first read is still under a minute, so LEVEL=1 holds; one more tick
    // reaches 60000 and the next Write reads the settings again.
    m_ticks += 59999;
    EXPECT_EQ(log->Write(2, "still written"), 1) << "read at most once a minute";
    m_ticks += 1;
    // Under LEVEL=3 a level-2 line is dropped and Write returns 0, while level 3 itself passes.
    EXPECT_EQ(log->Write(2, "filtered"), 0);
    EXPECT_EQ(log->Write(3, "written"), 1);

    // The file named after the program comes before LOG.INI.
    Settings("LOG(shell_tests).INI", "[LOG]\nLEVEL=5\n");
    // The program-named file now exists and comes first, so its LEVEL=5 drops a level-4 line.
    m_ticks += 60000;
    EXPECT_EQ(log->Write(4, "filtered"), 0);
    log->Close();
    const std::string text = ReadFile(Folder() + *Files().begin());
    EXPECT_NE(text.find("still written"), std::string::npos);
    EXPECT_EQ(text.find("filtered"), std::string::npos);
}

TEST_F(Log, AFullFileIsClosedAndTheNextLineOpensANewOne)
{
    Settings("LOG.INI", "[LOG]\nFILESIZE=2\n");
    auto log = Make();
    const std::string line(1000, 'x');
    size_t written = 0;
    // Each line is counted as 1025 bytes, no more than the 1026 it takes with its 24-byte stamp
    // and CRLF, so the loop ends only once at least 2097152 bytes, the 2 MiB of FILESIZE=2, are on
    // disk.
    while (written < 2097152) {
        log->Write(2, "%s", line.c_str());
        written += 1000 + 25;
    }
    const std::set<std::string> first = Files();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GE(std::filesystem::file_size(Folder() + *first.begin()), 2097152u);
    m_now = Time(8, 30, 0);
    // The file has reached its size, so this Write closes it and opens a new one named at
    // 08:30:00.
    log->Write(2, "next");
    const std::set<std::string> both = Files();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both.count("shell_tests----ZorvanePlayer----2024-03-05 08-30-00----2024-03-05 08-30-00.log"))
        << "the new file starts at its first line's time";
}

TEST_F(Log, FilesOfTheSameSecondAppendAndNeverReplaceEachOther)
{
    auto log = Make();
    log->Write(2, "one");
    log->Close();
    // The reopened file gets the same name down to the second, so it is appended to instead of
    // overwritten.
    log->Write(2, "two");
    log->Close();
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(ReadFile(Folder() + *Files().begin()),
              "2024-03-05   08:01:02   one\r\n2024-03-05   08:01:02   two\r\n");

    // Closing under a name another file has keeps the opening name.
    m_now = Time(10, 0, 0);
    log->Write(2, "three");
    const std::string occupied =
        "shell_tests----ZorvanePlayer----2024-03-05 10-00-00----2024-03-05 10-00-05.log";
    WriteFile(Folder() + occupied, "another run's log\n");
    m_now = Time(10, 0, 5);
    log->Write(2, "four");
    // The closing name is taken, so the log keeps its opening name, 10-00-00 for both times, and
    // the other file is left untouched.
    log->Close();
    EXPECT_EQ(ReadFile(Folder() + occupied), "another run's log\n");
    EXPECT_TRUE(
        Files().count("shell_tests----ZorvanePlayer----2024-03-05 10-00-00----2024-03-05 10-00-00.log"));
}

TEST_F(Log, OpeningAFileTrimsTheFolderUnlessALibraryLogs)
{
    // Seven 1 MiB files, 7 MiB in all, are more than the 5 MiB that SIZE=0 falls back to.
    Settings("LOG.INI", "[LOG]\nSIZE=0\n"); // out of range: 5 MiB
    const auto fill = [this] {
        for (int i = 0; i < 7; ++i) {
            std::ofstream old(Folder() + "old" + std::to_string(i) + ".log", std::ios::binary);
            old << std::string(1048576, 'o');
        }
    };
    std::filesystem::create_directories(Folder());
    fill();
    // A library's new file joins the seven old ones, giving 8; the program's open below then trims
    // until the total is under 5 MiB, and old0 was written first.
    Make(true)->Write(2, "library");
    EXPECT_EQ(Files().size(), 8u) << "a library never trims";
    Make(false)->Write(2, "program");
    uintmax_t total = 0;
    for (const std::string& name : Files())
        total += std::filesystem::file_size(Folder() + name);
    EXPECT_LT(total, 5u * 1048576u);
    EXPECT_FALSE(Files().count("old0.log")) << "the oldest go first";
}

TEST_F(Log, AFolderThatCannotBeUsedDropsLines)
{
    WriteFile(m_dir.Path() / "Log", "a file where the folder should be");
    auto log = Make();
    // Write still reports the line as accepted though it cannot be stored, and the plain file
    // named Log stays in place.
    EXPECT_EQ(log->Write(2, "dropped"), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir.Path() / "Log"));
}

} // namespace
