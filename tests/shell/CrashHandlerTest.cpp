// Crash reports written by a child program that crashes on purpose.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

namespace {

using testsupport::ReadFile;

// Runs the crash child in a process of its own and reads the reports it leaves under the temporary
// home.
class CrashReports : public ::testing::Test
{
protected:
    // Runs the child with the user's data folder in the temporary folder;
    // answers its wait status.
    int RunChild(const char* baseName, const char* crash)
    {
        // The child gets only this environment, not the test's. XDG_DATA_HOME points its data
        // folder into m_home, where Reports() looks.
        const std::string data = "XDG_DATA_HOME=" + m_home.Folder() + "data";
        std::vector<std::string> environment = {data,
                                                "ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=0"};
        std::vector<char*> envp;
        // envp points into the strings of environment, which must outlive posix_spawn.
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = ZV_CRASH_CHILD;
        std::string base = baseName;
        std::string mode = crash;
        char* argv[] = {program.data(), base.data(), mode.data(), nullptr};
        pid_t pid = 0;
        // Returns -1 if the spawn fails. Otherwise it returns the raw waitpid status, read by the
        // tests with WIFSIGNALED, WTERMSIG and WIFEXITED.
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // Sorted for a stable order. Empty when the child never made the Mdump folder.
    std::vector<std::filesystem::path> Reports() const
    {
        std::vector<std::filesystem::path> reports;
        const std::filesystem::path folder = m_home.Path() / "data" / "ZorvanePlayer" / "Mdump";
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                reports.push_back(entry.path());
        std::sort(reports.begin(), reports.end());
        return reports;
    }

    testsupport::TempDir m_home;
};

// The report name starts with the base name and an underscore and has the length of the sample
// name. Its text names the signal, the null address, the crashing function and main. The file
// carries no group permissions.
TEST_F(CrashReports, ACrashWritesItsStackAndEndsByItsSignal)
{
    const int status = RunChild("Quendral", "segv");
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string name = reports[0].filename().string();
    EXPECT_EQ(name.rfind("Quendral_", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("Quendral_2024_03_05 08-01-02.dmp").size()) << name;
    const std::string text = ReadFile(reports[0]);
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("address 0x0"), std::string::npos) << text;
    EXPECT_NE(text.find("CrashOnPurpose"), std::string::npos) << text;
    EXPECT_NE(text.find("main"), std::string::npos) << text;
    EXPECT_EQ(std::filesystem::status(reports[0]).permissions() & std::filesystem::perms::group_all,
              std::filesystem::perms::none);
}

// Files for each of the next 20 seconds, in the handler's own name format, are made ahead of time.
// So the child's usual name is taken, and it must add a new file without overwriting any.
TEST_F(CrashReports, ReportsAreNeverReplacedAndAbortsAreReportedToo)
{
    // Earlier reports under every name the next seconds would give.
    const std::filesystem::path folder = m_home.Path() / "data" / "ZorvanePlayer" / "Mdump";
    std::filesystem::create_directories(folder);
    const time_t now = time(nullptr);
    // Local time, as in the sample name's format.
    for (time_t t = now; t < now + 20; ++t) {
        tm local{};
        localtime_r(&t, &local);
        char name[64];
        strftime(name, sizeof name, "Quendral_%Y_%m_%d %H-%M-%S.dmp", &local);
        testsupport::WriteFile(folder / name, "an earlier report");
    }
    const int status = RunChild("Quendral", "abort");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    int earlier = 0;
    int added = 0;
    for (const auto& report : Reports()) {
        const std::string text = ReadFile(report);
        if (text == "an earlier report") {
            ++earlier;
        } else {
            ++added;
            EXPECT_NE(text.find("SIGABRT"), std::string::npos) << text;
        }
    }
    // All 20 still read as written, and exactly one new file holds the SIGABRT report.
    EXPECT_EQ(earlier, 20) << "no earlier report was replaced";
    EXPECT_EQ(added, 1);
}

// An empty base name still lets the crash end the child abnormally, and a "none" run exits with 0.
// Neither leaves a report.
TEST_F(CrashReports, NothingIsWrittenWithoutABaseNameOrACrash)
{
    const int empty = RunChild("", "segv");
    EXPECT_FALSE(WIFEXITED(empty) && WEXITSTATUS(empty) == 0) << "the crash still ends the program";
    const int normal = RunChild("Quendral", "none");
    EXPECT_TRUE(WIFEXITED(normal) && WEXITSTATUS(normal) == 0);
    EXPECT_TRUE(Reports().empty());
}

} // namespace
