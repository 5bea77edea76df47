// The real program in two processes: the first starts and shows its main
// window, a second start hands its folder over and ends at once, and the
// first ends cleanly when the session asks it to, also while a message is
// open or before its main window runs; stuck, it still ends, leaving its
// settings as they were. Hostile counts in its settings files do not hold
// its start, and its exit writes the settings once.

#include "DaxDemo.h"
#include "MapTestSupport.h"
#include "PrivateProfile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

namespace {

using testsupport::ReadFile;

// How long a test waits for the program to end after its SIGTERM: well past
// the program's own limit (it ends itself 30 s after the signal), so that a
// slow close is seen as the program ended it, never as a tie with that limit.
constexpr int kEndSeconds = 90;
// The program's map comes within the bound of the other tests that show one.
constexpr int kMapLoadSeconds = testsupport::kMapLoadMs / 1000;

// Ends a child that is still running when the test leaves early.
struct ChildGuard
{
    pid_t pid;
    ~ChildGuard()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(Runtime(), m_home.Path());
        // The user's settings as shipped, but without the start-up question
        // on file associations, which would wait for an answer.
        std::filesystem::create_directories(m_home.Path() / "config/ZorvanePlayer");
        std::filesystem::copy_file(std::filesystem::path(ZV_PROGRAM).parent_path() / "Player.ini",
                                   Settings());
        ASSERT_TRUE(WritePrivateProfileStringA("SYSTEM", "AUTOCHK", "0", Settings().c_str()));
    }

    std::string Settings() const { return m_home.Folder() + "config/ZorvanePlayer/Player.ini"; }

    std::string Runtime() const { return m_home.Folder() + "run"; }
    std::string Socket() const
    {
        return Runtime() + "/ZorvanePlayer/handover.sock";
    }

    // `fileSizeLimit`: the program's RLIMIT_FSIZE, in bytes.
    pid_t Start(std::vector<std::string> args, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        std::vector<std::string> environment = {
            "XDG_CONFIG_HOME=" + m_home.Folder() + "config", "XDG_DATA_HOME=" + m_home.Folder() + "data",
            "XDG_RUNTIME_DIR=" + Runtime(), "HOME=" + m_home.Folder(), "QT_QPA_PLATFORM=offscreen",
            // The offscreen platform keeps its screen past the end of the program.
            "ASAN_OPTIONS=detect_leaks=0"};
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        args.insert(args.begin(), ZV_PROGRAM);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (fileSizeLimit == RLIM_INFINITY) {
            EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
            return pid;
        }
        pid = fork();
        if (pid == 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) == 0) execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        EXPECT_GT(pid, 0);
        return pid;
    }

    // The wait status, or -1 when the process did not end in time.
    static int WaitFor(pid_t pid, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    template <typename Condition> static bool Eventually(Condition condition, int seconds)
    {
        return testsupport::WaitUntil(condition, seconds * 1000);
    }

    // A short recording to start with: the main window plays it in its
    // video view, beside the map's pane, where the map is made once the
    // first pictures show.
    std::string Recording() const
    {
        const std::vector<daxfixture::DemoRecording> written =
            daxfixture::WriteDemoFolder(m_home.Path() / "card", {.days = 1,
                                                                 .recordingsPerDay = 1,
                                                                 .seconds = 4,
                                                                 .channels = 1,
                                                                 .soundChannel = -1,
                                                                 .width = 96,
                                                                 .height = 64});
        return written.front().path.string();
    }

    // The main window runs; it has made its map; and the map has loaded
    // (making it holds the user-interface thread for a while).
    bool WindowOpen() const { return Log().find("The main window is open") != std::string::npos; }
    bool MapMade() const { return Log().find("The map is made") != std::string::npos; }
    bool MapLoaded() const { return Log().find("The map is loaded") != std::string::npos; }

    std::string Log() const
    {
        const std::filesystem::path folder = m_home.Path() / "data" / "ZorvanePlayer" / "Log";
        std::string text;
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().filename().string().rfind("ZorvanePlayer----", 0) == 0)
                    text += ReadFile(entry.path());
        return text;
    }

    // The message boxes shown so far.
    size_t Boxes() const
    {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("Message box: "); at != std::string::npos; at = log.find("Message box: ", at + 1))
            ++count;
        return count;
    }

    // The runs the user log holds.
    int UserLogRows() const
    {
        const std::string store = m_home.Folder() + "data/ZorvanePlayer/UserLog.db";
        sqlite3* db = nullptr;
        int rows = -1;
        if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_exec(
                db, "SELECT COUNT(*) FROM TableUserLog",
                [](void* out, int, char** values, char**) {
                    *static_cast<int*>(out) = values[0] != nullptr ? std::atoi(values[0]) : -1;
                    return 0;
                },
                &rows, nullptr);
        }
        sqlite3_close(db);
        return rows;
    }

    testsupport::TempDir m_home;
};

TEST_F(Program, ASecondStartHandsOverToTheFirstWhichEndsCleanly)
{
    const pid_t first = Start({});
    ChildGuard firstGuard{first};
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(Socket()); }, 30))
        << "the first instance listens";

    const std::string folder = m_home.Folder() + "card/2024-03-05";
    std::filesystem::create_directories(folder);
    const auto started = std::chrono::steady_clock::now();
    const pid_t second = Start({folder});
    ChildGuard secondGuard{second};
    const int secondStatus = WaitFor(second, 30);
    ASSERT_TRUE(WIFEXITED(secondStatus)) << secondStatus;
    EXPECT_EQ(WEXITSTATUS(secondStatus), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15))
        << "the second start ends at once";

    EXPECT_TRUE(Eventually(
        [&] { return Log().find("Handed over by a later start: folder " + folder) != std::string::npos; },
        30))
        << Log();

    // Another user cannot even reach the first instance's socket.
    if (geteuid() == 0) {
        const pid_t stranger = fork();
        if (stranger == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            strncpy(address.sun_path, Socket().c_str(), sizeof address.sun_path - 1);
            _exit(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 1 : 0);
        }
        const int status = WaitFor(stranger, 10);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user connected";
    }

    kill(first, SIGTERM);
    const int firstStatus = WaitFor(first, 30);
    ASSERT_TRUE(WIFEXITED(firstStatus)) << firstStatus;
    EXPECT_EQ(WEXITSTATUS(firstStatus), 0);
    EXPECT_FALSE(std::filesystem::exists(Socket())) << "the listener is gone with the program";
}

TEST_F(Program, OneSigtermEndsItWhileAMessageIsOpen)
{
    // A small file that is no recording is told while the main window
    // starts, before its own run begins; a larger one is told once the
    // search for a recorder disk in it has ended.
    const struct
    {
        const char* name;
        std::string file;
        size_t bytes;
    } cases[] = {{"told at the start", m_home.Folder() + "notes.txt", 16},
                 {"told after a search", m_home.Folder() + "blank.img", 1 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(c.file) << std::string(c.bytes, 'x');
        const int runsBefore = std::max(0, UserLogRows());
        const size_t boxesBefore = Boxes();
        const pid_t program = Start({c.file});
        ChildGuard guard{program};
        ASSERT_TRUE(Eventually([&] { return Boxes() > boxesBefore; }, 60)) << Log();
        kill(program, SIGTERM);
        const int status = WaitFor(program, kEndSeconds);
        ASSERT_TRUE(WIFEXITED(status)) << "one SIGTERM ends the program: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(UserLogRows(), runsBefore + 1) << "the run is recorded as at a normal close";
    }
}

// A count in a settings file is held to the entries the file holds: the
// four lines of this MapType.ini once made the start read the file up to
// 10^9 times, and the language count would have filled the list of the
// settings dialog with 2^31 names.
TEST_F(Program, HostileCountsInTheSettingsDoNotHoldItsStart)
{
    testsupport::WriteFile(m_home.Path() / "config/ZorvanePlayer/MapType.ini",
                           "[CONFIG]\nCOUNT=2147483647\n[MAP_999999999]\n");
    ASSERT_TRUE(WritePrivateProfileStringA("LANGUAGE", "COUNT", "2147483647", Settings().c_str()));
    const pid_t program = Start({Recording()});
    ChildGuard guard{program};
    ASSERT_TRUE(Eventually([&] { return MapMade(); }, 60)) << "the main window runs\n" << Log();
    ASSERT_TRUE(Eventually([&] { return MapLoaded(); }, kMapLoadSeconds)) << "the map tells its types\n" << Log();
    kill(program, SIGTERM);
    const int status = WaitFor(program, kEndSeconds);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed in order, not ended by the watchdog";
}

// Hostile settings files do not hold the start either: a Player.ini of
// 5 MiB whose last section has a name of 1 MiB over key lines (each line
// once cost the whole name again), and a MapType.ini of 200,000 map types.
TEST_F(Program, HostileSettingsFilesDoNotHoldItsStart)
{
    std::string types = "[CONFIG]\nCOUNT=2147483647\n";
    for (int n = 0; n < 200000; ++n)
        types += "[MAP_" + std::to_string(n) + "]\nVALUE=" + std::to_string(n) + "\n";
    testsupport::WriteFile(m_home.Path() / "config/ZorvanePlayer/MapType.ini", types);
    std::string settings = testsupport::ReadFile(Settings()) + "\n[" + std::string(1 << 20, 's') + "]\n";
    while (settings.size() < (5u << 20))
        settings += "a=1\n";
    testsupport::WriteFile(Settings(), settings);
    const pid_t program = Start({Recording()});
    ChildGuard guard{program};
    ASSERT_TRUE(Eventually([&] { return MapLoaded(); }, kMapLoadSeconds)) << "the main window runs with its map\n"
                                                             << Log();
    kill(program, SIGTERM);
    const int status = WaitFor(program, kEndSeconds);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed in order, not ended by the watchdog";
}

// Before its main window exists the program asks about file associations;
// a SIGTERM then ends the question and the run in order.
TEST_F(Program, ASigtermEndsItBeforeItsMainWindowRuns)
{
    ASSERT_TRUE(WritePrivateProfileStringA("SYSTEM", "AUTOCHK", "1", Settings().c_str()));
    const pid_t program = Start({});
    ChildGuard guard{program};
    ASSERT_TRUE(
        Eventually([&] { return Log().find("question on file associations") != std::string::npos; }, 60))
        << Log();
    kill(program, SIGTERM);
    const int status = WaitFor(program, kEndSeconds);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed in order, not ended by the watchdog";
}

// The exit writes what the run keeps (the main window's check states, the
// hidden status items) in one replacement of the settings file.
TEST_F(Program, TheExitWritesTheSettingsOnce)
{
    testsupport::FileWrites writes(Settings());
    const pid_t program = Start({});
    ChildGuard guard{program};
    ASSERT_TRUE(Eventually([&] { return WindowOpen(); }, 60)) << Log();
    EXPECT_EQ(writes.Count(), 0) << "nothing written at start";
    kill(program, SIGTERM);
    const int status = WaitFor(program, kEndSeconds);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(writes.Count(), 1);
    for (const char* key : {"N1", "N12"})
        EXPECT_EQ(GetPrivateProfileIntA("CHEAKSTAT", key, -1, Settings().c_str()), 1u) << key;
}

// Under a file size limit a write past it fails and is reported, instead of
// the signal that would end the program at its first larger write (the
// sound output's shared memory, at start). Here the settings outgrow the
// limit: their save at the exit fails, is logged, and leaves them as they
// were.
TEST_F(Program, UnderAFileSizeLimitAFailedWriteIsReportedNotAnEnd)
{
    constexpr rlim_t kLimit = 64 * 1024;
    std::ofstream(Settings(), std::ios::app) << "[NOTES]\n" << std::string(kLimit, ';') << "\n";
    ASSERT_TRUE(WritePrivateProfileStringA("NOTES", "N1", "1", Settings().c_str()));
    const std::string settings = ReadFile(Settings());
    const pid_t program = Start({Recording()}, kLimit);
    ChildGuard guard{program};
    ASSERT_TRUE(Eventually([&] { return MapLoaded(); }, kMapLoadSeconds)) << Log();
    kill(program, SIGTERM);
    const int status = WaitFor(program, kEndSeconds);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(Log().find("The settings could not be saved"), std::string::npos) << Log();
    EXPECT_EQ(ReadFile(Settings()), settings);
}

// A user-interface thread that never takes up the request to close (held
// here by a debugger stop) does not keep the program running: the watchdog
// ends it at once, and the settings file stays as it was.
TEST_F(Program, ItEndsOnSigtermWhileItsUserInterfaceThreadIsStuck)
{
    const pid_t program = Start({Recording()});
    ChildGuard guard{program};
    ASSERT_TRUE(Eventually([&] { return MapMade(); }, 60)) << Log();
    const std::string settings = ReadFile(Settings());
    testsupport::FileWrites writes(Settings());
    // Only the main thread (the user-interface thread) is held.
    if (ptrace(PTRACE_SEIZE, program, nullptr, nullptr) != 0)
        GTEST_SKIP() << "this machine does not let the test hold a thread: " << std::strerror(errno);
    ASSERT_EQ(ptrace(PTRACE_INTERRUPT, program, nullptr, nullptr), 0) << std::strerror(errno);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, __WALL), program);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;

    kill(program, SIGTERM);
    // The held thread's stops are reported too; it is never let go.
    const auto ended = [&] {
        for (int i = 0; i < 30 * 20; ++i) {
            if (waitpid(program, &status, WNOHANG | __WALL) == program && !WIFSTOPPED(status)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(ended()) << "still running 30 s after SIGTERM";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "ended by the watchdog";
    EXPECT_EQ(writes.Count(), 0);
    EXPECT_EQ(ReadFile(Settings()), settings);
}

} // namespace
