// The program's end while it copies a recording, converts one or exports
// its GPS data, in a child process that runs them as the main window does
// (end_child): an ordinary end (SIGTERM) stops a copy or a conversion and
// leaves no file but what was there before, and says so; when the output's
// write hangs (a stick that stopped answering, here a write held by
// ptrace), the watchdog's end 30 s after the signal removes what was half
// written before the process goes.

#include "DaxDemo.h"
#include "StalledWrite.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

// Well past the watchdog's own limit of 30 s after the signal.
constexpr int kEndSeconds = 90;

// A folder's files with their bytes (their size only where they are many).
std::map<std::string, std::string> Files(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string bytes = ReadFile(entry.path());
        files[entry.path().filename().string()] = bytes.size() <= 64 ? bytes : std::to_string(bytes.size()) + " bytes";
    }
    return files;
}

// end_child in its own user folders, with its standard input, output and
// error at hand.
class EndChild
{
public:
    EndChild(const std::string& mode, const std::string& source, const std::string& target)
    {
        int input[2], output[2];
        if (pipe(input) != 0 || pipe(output) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string errors = m_home.Folder() + "stderr";
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (int fd : {input[0], input[1], output[0], output[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + m_home.Folder() + "config",
                                                "XDG_DATA_HOME=" + m_home.Folder() + "data",
                                                "HOME=" + m_home.Folder(), "ASAN_OPTIONS=detect_leaks=0"};
        std::vector<std::string> args = {ZV_END_CHILD, mode, source, target};
        std::vector<char*> envp, argv;
        for (std::string& entry : environment) envp.push_back(entry.data());
        for (std::string& arg : args) argv.push_back(arg.data());
        envp.push_back(nullptr);
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        m_output = fdopen(output[0], "r");
    }
    ~EndChild()
    {
        m_stall.Release();
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output != nullptr) std::fclose(m_output);
        if (m_input >= 0) close(m_input);
    }
    EndChild(const EndChild&) = delete;
    EndChild& operator=(const EndChild&) = delete;

    pid_t Pid() const { return m_pid; }

    // Whether the child's next line of output is `line`.
    bool Says(const std::string& line)
    {
        char text[256];
        return m_output != nullptr && std::fgets(text, sizeof text, m_output) != nullptr && text == line + "\n";
    }

    // Starts the child's work with its first write into `folder` held.
    void StartHeld(const std::string& folder)
    {
        std::string problem;
        const bool held = m_stall.Hold(m_pid, folder, [this] { [[maybe_unused]] auto n = write(m_input, "\n", 1); },
                                       problem);
        if (!held && problem.find("does not let") != std::string::npos) GTEST_SKIP() << problem;
        ASSERT_TRUE(held) << problem;
    }

    // Ends the child as the session does, the held write going on once the
    // child's end waits for it.
    int EndReleased()
    {
        kill(m_pid, SIGTERM);
        EXPECT_TRUE(Says("ending"));
        EXPECT_TRUE(testsupport::WaitUntil([&] { return m_stall.WaitsForHeld(m_pid, m_pid); }))
            << "the end waits for the worker";
        m_stall.Release();
        return m_stall.WaitForEnd(m_pid, kEndSeconds);
    }

    // The wait status once the child has ended, after `seconds` -1.
    int WaitForEnd(int seconds) { return m_stall.WaitForEnd(m_pid, seconds); }

    std::string Errors() const { return ReadFile(m_home.Path() / "stderr"); }
    std::string CoreLog() const { return ReadFile(m_home.Path() / "data/ZorvanePlayer/Log/libtalvore.log"); }

private:
    TempDir m_home;
    pid_t m_pid = 0;
    int m_input = -1;
    FILE* m_output = nullptr;
    testsupport::StalledWrite m_stall;
};

class EndDuringOutput : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_recordings = new TempDir;
        s_recording = daxfixture::WriteDemoFolder(s_recordings->Path(),
                                                  // Long enough that the GPS export's text
                                                  // outgrows its buffer before its end.
                                                  {.days = 1, .recordingsPerDay = 1, .seconds = 60, .channels = 4,
                                                   .soundChannel = 0, .width = 176, .height = 144})
                          .at(0)
                          .path.string();
    }
    static void TearDownTestSuite() { delete std::exchange(s_recordings, nullptr); }

    // One output of each kind, into a folder of its own that holds a file
    // before: the copy replaces an older copy; the conversion and the
    // export make a new file beside another.
    struct Output
    {
        const char* mode;
        TempDir folder{};
        std::map<std::string, std::string> before{};

        std::string Target() const
        {
            return std::string(mode) == "copy" ? folder.Folder() + "copy.264" : folder.Folder();
        }
    };

    static void Prepare(Output& output)
    {
        const bool copy = std::string(output.mode) == "copy";
        testsupport::WriteFile(output.folder.Path() / (copy ? "copy.264" : "before.txt"), "kept as it was");
        output.before = Files(output.folder.Path());
    }

    static std::string Recording() { return s_recording; }

    static TempDir* s_recordings;
    static std::string s_recording;
};

TempDir* EndDuringOutput::s_recordings = nullptr;
std::string EndDuringOutput::s_recording;

TEST_F(EndDuringOutput, AnOrdinaryEndStopsTheOutputAndLeavesNothingOfIt)
{
    for (const char* mode : {"copy", "convert"}) {
        SCOPED_TRACE(mode);
        Output output{mode};
        Prepare(output);
        EndChild child(mode, Recording(), output.Target());
        ASSERT_TRUE(child.Says("ready"));
        child.StartHeld(output.folder.Path().string());
        if (testing::Test::IsSkipped()) return;
        const int status = child.EndReleased();
        ASSERT_TRUE(WIFEXITED(status)) << status << '\n' << child.Errors();
        EXPECT_EQ(WEXITSTATUS(status), 0) << child.Errors();
        EXPECT_EQ(Files(output.folder.Path()), output.before);
        if (std::string(mode) == "convert") {
            EXPECT_NE(child.CoreLog().find("output not finished (stopped before its end), removed"), std::string::npos)
                << child.CoreLog();
        }
    }
}

TEST_F(EndDuringOutput, AnEndAtTheWatchdogsLimitRemovesWhatWasHalfWritten)
{
    // All at once: each waits the watchdog's 30 s.
    Output outputs[] = {{"copy"}, {"convert"}, {"export"}};
    std::vector<std::unique_ptr<EndChild>> children;
    for (Output& output : outputs) {
        Prepare(output);
        children.push_back(std::make_unique<EndChild>(output.mode, Recording(), output.Target()));
        ASSERT_TRUE(children.back()->Says("ready"));
        children.back()->StartHeld(output.folder.Path().string());
        if (testing::Test::IsSkipped()) return;
        EXPECT_GT(Files(output.folder.Path()).size(), output.before.size()) << "half written";
    }
    for (const auto& child : children) kill(child->Pid(), SIGTERM);
    // The copy's temporary file; the conversion's too, and its reserved
    // name; the export's file.
    const int removed[] = {1, 2, 1};
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(outputs[i].mode);
        const int status = children[i]->WaitForEnd(kEndSeconds);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "ended by the watchdog\n" << children[i]->Errors();
        EXPECT_NE(children[i]->Errors().find("removed " + std::to_string(removed[i]) + " unfinished output files"),
                  std::string::npos)
            << children[i]->Errors();
        EXPECT_EQ(Files(outputs[i].folder.Path()), outputs[i].before);
    }
}

} // namespace
