// The real program in two processes: the first starts and shows its main
// window, a second start hands its folder over and ends at once, and the
// first ends cleanly when the session asks it to, also while a message is
// open.

#include "PrivateProfile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

namespace {

using testsupport::ReadFile;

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
        const std::string settings = m_home.Folder() + "config/ZorvanePlayer/Player.ini";
        std::filesystem::create_directories(m_home.Path() / "config/ZorvanePlayer");
        std::filesystem::copy_file(std::filesystem::path(ZV_PROGRAM).parent_path() / "Player.ini", settings);
        ASSERT_TRUE(WritePrivateProfileStringA("SYSTEM", "AUTOCHK", "0", settings.c_str()));
    }

    std::string Runtime() const { return m_home.Folder() + "run"; }
    std::string Socket() const
    {
        return Runtime() + "/ZorvanePlayer/handover.sock";
    }

    pid_t Start(std::vector<std::string> args)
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
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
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
        for (int i = 0; i < seconds * 20 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return condition();
    }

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
        const int status = WaitFor(program, 30);
        ASSERT_TRUE(WIFEXITED(status)) << "one SIGTERM ends the program: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(UserLogRows(), runsBefore + 1) << "the run is recorded as at a normal close";
    }
}

} // namespace
