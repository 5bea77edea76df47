#include "ProcessUtil.h"

#include "ProbeSupport.h"
#include "StringUtil.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using probe::CopyProbe;
using probe::UniqueName;
using probe::WaitForFile;

// The arguments an echo probe received, each ended by a zero byte.
std::vector<std::string> EchoedArgs(const std::string& text)
{
    std::vector<std::string> args;
    // Splits at each zero byte; text after the last zero byte is dropped and empty text gives no
    // arguments. For example "a\0b c\0" gives {"a", "b c"}.
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        args.push_back(text.substr(start, end - start));
    }
    return args;
}

TEST(RunProgram, PassesArgumentsUnchangedAndWithoutAShell)
{
    // The expected lists give the splitting rules: blanks and tabs separate and repeated ones
    // collapse, double quotes group, backslash-quote gives a literal quote, backslashes not before
    // a quote stay as they are, an even run before a quote is halved ("tail" plus four backslashes
    // closes as "tail" plus two), "" is an empty argument, quoted and bare parts next to each
    // other join, and single quotes and shell characters pass through unchanged.
    const struct
    {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"a \"b c\"  d\t e", {"a", "b c", "d", "e"}},
        {"$(id) `id` $HOME ~ ; | & > < * ? 'q r' #",
         {"$(id)", "`id`", "$HOME", "~", ";", "|", "&", ">", "<", "*", "?", "'q", "r'", "#"}},
        {"\"say \\\"hi\\\"\" \\\"x", {"say \"hi\"", "\"x"}},
        {"back\\\\slash \"tail\\\\\\\\\" c:\\dir\\", {"back\\\\slash", "tail\\\\", "c:\\dir\\"}},
        {"\"\" \"a\"\"b\" x\"y z\"w", {"", "a\"b", "xy zw"}},
        {"\"\xE5\x90\x8D \xE5\xAD\x97\" \xC3\xA9", {"\xE5\x90\x8D \xE5\xAD\x97", "\xC3\xA9"}},
    };
    testsupport::TempDir dir;
    int index = 0;
    for (const auto& c : cases) {
        // Each case writes its own file, so one case's output is never read for the next.
        const std::string out = dir.Folder() + "args" + std::to_string(index++);
        // The program path is given explicitly, so the quoted first word only fills argv[0], which
        // the probe ignores; echo is its mode.
        const std::string line = std::string("\"probe name\" echo \"") + out + "\" " + c.line;
        ASSERT_TRUE(RunProgram(PROBE_PROGRAM, line.c_str())) << c.line;
        EXPECT_EQ(EchoedArgs(WaitForFile(out)), c.args) << c.line;
    }
}

TEST(RunProgram, FindsTheProgramBesideItselfOrOnThePathButNeverInTheCurrentFolder)
{
    testsupport::TempDir dir;
    // The probe lies beside the test program.
    const std::string besides = dir.Folder() + "besides";
    // With no program given, the first word names it; process_probe is found beside the test
    // program.
    std::string line = "process_probe echo " + besides + " 1";
    ASSERT_TRUE(RunProgram(nullptr, line.c_str()));
    EXPECT_EQ(EchoedArgs(WaitForFile(besides)), std::vector<std::string>{"1"});

    // A quoted first argument with a blank and a '/' runs as it stands.
    const std::string spaced = CopyProbe(dir.Path() / "with space" / "probe copy");
    const std::string quoted = dir.Folder() + "quoted";
    line = "\"" + spaced + "\" echo " + quoted + " 2";
    ASSERT_TRUE(RunProgram(nullptr, line.c_str()));
    EXPECT_EQ(EchoedArgs(WaitForFile(quoted)), std::vector<std::string>{"2"});

    const std::string name = UniqueName("zv-path-probe");
    CopyProbe(dir.Path() / "bin" / name);
    const std::string onPath = dir.Folder() + "onpath";
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The leading relative entry must be skipped; the copy is found in the bin folder after it.
    setenv("PATH", ("relative:" + dir.Folder() + "bin:" + oldPath).c_str(), 1);
    line = name + " echo " + onPath + " 3";
    EXPECT_TRUE(RunProgram(nullptr, line.c_str()));
    EXPECT_EQ(EchoedArgs(WaitForFile(onPath)), std::vector<std::string>{"3"});
    setenv("PATH", oldPath.c_str(), 1);

    // Found only in the current folder (or through a relative PATH entry).
    const std::string here = std::filesystem::current_path();
    std::filesystem::create_directories(dir.Path() / "relative");
    CopyProbe(dir.Path() / "relative" / (name + "-cwd"));
    std::filesystem::current_path(dir.Path() / "relative");
    // The copy sits only in the current folder, reachable through "relative" or ".", so the lookup
    // must fail.
    setenv("PATH", ("relative:.:" + oldPath).c_str(), 1);
    line = name + "-cwd echo never";
    EXPECT_FALSE(RunProgram(nullptr, line.c_str()));
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::current_path(here);

    // An unknown name, a missing explicit program, a blank line and a null line each fail.
    EXPECT_FALSE(RunProgram(nullptr, "zv-no-such-program x"));
    EXPECT_FALSE(RunProgram((dir.Folder() + "missing").c_str(), "missing x"));
    EXPECT_FALSE(RunProgram(nullptr, "   "));
    EXPECT_FALSE(RunProgram(nullptr, nullptr));
}

TEST(RunProgram, RestartSelfStartsTheOwnExecutableWithTheArgumentsGiven)
{
    testsupport::TempDir dir;
    const std::string exe = std::filesystem::canonical(PROBE_PROGRAM).string();
    const std::string bare = dir.Folder() + "restarted";
    // The probe stores the file name in its environment, so the restarted copy, started without
    // arguments, writes argc=1 and its canonical path.
    EXPECT_EQ(testsupport::RunChild({PROBE_PROGRAM, "restart", bare}).exitCode, 0);
    EXPECT_EQ(WaitForFile(bare), "argc=1 exe=" + exe);
    const std::string given = dir.Folder() + "restarted-with";
    // The argument with a blank arrives as one argument, giving argc=3.
    EXPECT_EQ(testsupport::RunChild({PROBE_PROGRAM, "restart", given, "/media/card/", "/media/card/a b.264"}).exitCode, 0);
    EXPECT_EQ(WaitForFile(given), "argc=3 exe=" + exe + " /media/card/ /media/card/a b.264");
}

TEST(Processes, AreFoundMeasuredAndEndedByNameAndPath)
{
    testsupport::TempDir dir;
    const std::string name = UniqueName("ZvProbe");
    const std::string copy = CopyProbe(dir.Path() / name);
    const std::string ready = dir.Folder() + "ready";
    // The leading x only fills argv[0]; the probe writes "ready <pid>" once it runs.
    ASSERT_TRUE(RunProgram(copy.c_str(), ("x sleep " + ready).c_str()));
    const DWORD pid = probe::ReadyPid(WaitForFile(ready));
    ASSERT_NE(pid, 0u);

    // The name is looked up in upper case, so the match must ignore case.
    std::string upper = name;
    for (char& c : upper)
        c = AsciiToUpper(c);
    DWORD found = 0;
    EXPECT_TRUE(FindProcessByName(upper.c_str(), &found));
    EXPECT_EQ(found, pid);
    char path[MAX_PATH];
    EXPECT_EQ(GetProcessExePath(pid, path), 1);
    EXPECT_EQ(std::string(path), copy);

    SYSTEMTIME runTime;
    // Filling with 0xAB shows which fields are written: the year and milliseconds stay 0xABAB, and
    // the probe has only just started, so day, hour and minute are zero and seconds are under 30.
    std::memset(&runTime, 0xAB, sizeof runTime);
    EXPECT_EQ(GetProcessRunTime(pid, &runTime), 1);
    EXPECT_EQ(runTime.wDay, 0);
    EXPECT_EQ(runTime.wHour, 0);
    EXPECT_EQ(runTime.wMinute, 0);
    EXPECT_LT(runTime.wSecond, 30);
    EXPECT_EQ(runTime.wYear, 0xABAB);
    EXPECT_EQ(runTime.wMilliseconds, 0xABAB);

    // A path differs from another in case names another file.
    EXPECT_FALSE(KillProcessByPath((dir.Folder() + upper).c_str()));
    EXPECT_TRUE(KillProcessByPath(copy.c_str()));
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
    EXPECT_FALSE(FindProcessByName(name.c_str(), &found));
    EXPECT_EQ(GetProcessRunTime(pid, &runTime), 0);
    EXPECT_EQ(GetProcessExePath(pid, path), 0);
    // On failure the path buffer is cleared to an empty string.
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(KillProcess(pid));
}

TEST(Processes, IdsThatNameNoProcessAreRefused)
{
    SYSTEMTIME runTime{};
    char path[MAX_PATH] = "x";
    // As Linux ids 0 and -1 would signal the own process group or every process.
    EXPECT_FALSE(KillProcess(0));
    EXPECT_FALSE(KillProcess(0xFFFFFFFF));
    EXPECT_FALSE(KillProcess(0x80000000));
    EXPECT_EQ(GetProcessRunTime(0, &runTime), 0);
    EXPECT_EQ(GetProcessExePath(0xFFFFFFFF, path), 0);
    // A null out pointer is accepted when nothing is found.
    EXPECT_FALSE(FindProcessByName("zv-no-such-program", nullptr));
    EXPECT_FALSE(KillProcessByPath(""));
    // The Windows-only queries answer no on this platform.
    EXPECT_FALSE(EnableDebugPrivilege());
    EXPECT_EQ(IsWindowsVersion(5, 2), 0);
    EXPECT_EQ(IsWindowsVersion52(), 0);
}

TEST(Processes, AnotherInstanceIsACopyOfTheSameNameFromAnyFolder)
{
    testsupport::TempDir dir;
    const std::string name = UniqueName("zv-instance");
    const std::string first = CopyProbe(dir.Path() / "a" / name);
    const std::string second = CopyProbe(dir.Path() / "b" / name);
    std::string upper = name;
    for (char& c : upper)
        c = AsciiToUpper(c);
    const std::string otherCase = CopyProbe(dir.Path() / "c" / upper);
    const std::string otherName = CopyProbe(dir.Path() / "d" / (name + "x"));
    // Before any copy runs, the second copy does not count itself.
    EXPECT_EQ(testsupport::RunChild({second, "instances"}).output, "0\n");
    EXPECT_EQ(testsupport::RunChild({second, "check"}).output, "0\n");

    const std::string ready = dir.Folder() + "ready";
    ASSERT_TRUE(RunProgram(first.c_str(), ("x sleep " + ready).c_str()));
    const DWORD pid = probe::ReadyPid(WaitForFile(ready));
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(testsupport::RunChild({second, "instances"}).output, "1\n");
    EXPECT_EQ(testsupport::RunChild({second, "check"}).output, "1\n");
    // A copy whose name differs only in case counts as the same program.
    EXPECT_EQ(testsupport::RunChild({otherCase, "instances"}).output, "1\n");
    // A longer name is not counted, so names must match whole, not by prefix.
    EXPECT_EQ(testsupport::RunChild({otherName, "instances"}).output, "0\n");
    EXPECT_TRUE(KillProcess(pid));
}

// A stand-in for the service manager on PATH, answering as systemctl does.
class Services : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        // PATH holds only the fixture's folder, so no systemctl is found until InstallManager
        // writes one there.
        setenv("PATH", m_dir.Folder().c_str(), 1);
    }
    void TearDown() override { setenv("PATH", m_oldPath.c_str(), 1); }

    void InstallManager(const std::string& script)
    {
        const std::string path = m_dir.Folder() + "systemctl";
        testsupport::WriteFile(path, "#!/bin/sh\n" + script);
        // The script must be executable to be found and run through PATH.
        chmod(path.c_str(), 0755);
    }

    testsupport::TempDir m_dir;
    std::string m_oldPath;
};

TEST_F(Services, AreFoundByNameAndByMainProcess)
{
    InstallManager(
        "case \"$1\" in\n"
        "list-units) printf '\\342\\227\\217 cron.service loaded active running Cron\\n"
        "ssh.service loaded inactive dead OpenBSD Secure Shell server\\n"
        "dbus.service loaded active running D-Bus\\n' ;;\n"
        "show) [ \"$5\" = -- ] && [ \"$6\" = cron.service ] && [ \"$8\" = dbus.service ] || exit 1\n"
        "  printf 'MainPID=4242\\nId=cron.service\\n\\nId=ssh.service\\nMainPID=0\\n\\n"
        "Id=dbus.service\\nMainPID=4242\\n' ;;\n"
        "*) exit 1 ;;\n"
        "esac\n");
    DWORD pid = 7;
    // "CRON" matches cron.service, ignoring case and the missing suffix.
    EXPECT_EQ(GetServicePidByName("CRON", &pid), 1);
    EXPECT_EQ(pid, 4242u);
    // A unit whose MainPID is 0 gives 0 and sets the pid to 0.
    EXPECT_EQ(GetServicePidByName("ssh.service", &pid), 0);
    EXPECT_EQ(pid, 0u);
    pid = 7;
    // An unknown name leaves the pid as it was.
    EXPECT_EQ(GetServicePidByName("nope", &pid), 0);
    EXPECT_EQ(pid, 7u);

    char name[16] = "?";
    // Two units share 4242; cron, listed first, is given back without its suffix.
    EXPECT_EQ(GetServiceNameByPid(4242, name, sizeof name), 1);
    EXPECT_STREQ(name, "cron");
    // With room for 3 bytes, the name is cut to "cr" plus its terminator.
    EXPECT_EQ(GetServiceNameByPid(4242, name, 3), 1);
    EXPECT_STREQ(name, "cr");
    EXPECT_EQ(GetServiceNameByPid(0, name, sizeof name), 0);
    EXPECT_EQ(GetServiceNameByPid(99, name, sizeof name), 0);
}

TEST_F(Services, AreNotFoundWhenTheManagerFailsOrIsMissing)
{
    DWORD pid = 7;
    char name[16];
    // No systemctl is on PATH yet, so both lookups fail.
    EXPECT_EQ(GetServicePidByName("cron", &pid), 0);
    EXPECT_EQ(GetServiceNameByPid(1, name, sizeof name), 0);
    InstallManager("echo 'System has not been booted with systemd'\nexit 1\n");
    EXPECT_EQ(GetServicePidByName("cron", &pid), 0);
    EXPECT_EQ(GetServiceNameByPid(1, name, sizeof name), 0);
    // A failing manager leaves the pid untouched.
    EXPECT_EQ(pid, 7u);
}


// The sound library asks for the session bus when its sound starts; with no
// bus named and a display set, the D-Bus library would launch one (here a
// stand-in dbus-launch that leaves a mark). Once the program has named the
// bus it looks for first, nothing is launched, whatever that bus is.
TEST(SessionBus, TheSoundLibraryLaunchesNoBusOnceTheProgramHasNamedOne)
{
    // The environment this test changes is given back at its end.
    struct Kept
    {
        // Holds each variable's value, or nullopt when it was not set, so the destructor can
        // restore or unset it.
        std::vector<std::pair<std::string, std::optional<std::string>>> values;
        Kept()
        {
            for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PATH", "DISPLAY", "SDL_AUDIODRIVER"}) {
                const char* value = std::getenv(name);
                values.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            }
        }
        ~Kept()
        {
            for (const auto& [name, value] : values) {
                if (value) setenv(name.c_str(), value->c_str(), 1);
                else unsetenv(name.c_str());
            }
        }
    } kept;
    // A runtime folder gives a bus path under it with blank, comma, equals and percent escaped as
    // %20, %2c, %3d and %25; a missing or relative folder gives /nonexistent/bus.
    const struct
    {
        const char* runtime; // XDG_RUNTIME_DIR; null: not set
        const char* address; // what the program names
    } cases[] = {
        {"/run/user/1000", "unix:path=/run/user/1000/bus"},
        {"/tmp/a b,c=d%", "unix:path=/tmp/a%20b%2cc%3dd%25/bus"},
        {nullptr, "unix:path=/nonexistent/bus"},
        {"relative", "unix:path=/nonexistent/bus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime != nullptr ? c.runtime : "(none)");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.runtime != nullptr) setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        else unsetenv("XDG_RUNTIME_DIR");
        PreventSessionBusLaunch();
        const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_STREQ(named != nullptr ? named : "", c.address);
    }
    // An address already set is kept as it is.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/a/bus/of/the/session", 1);
    PreventSessionBusLaunch();
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/a/bus/of/the/session");

    testsupport::TempDir folder;
    const std::filesystem::path launcher = folder.Path() / "dbus-launch";
    const std::filesystem::path mark = folder.Path() / "launched";
    testsupport::WriteFile(launcher, "#!/bin/sh\ntouch '" + mark.string() + "'\nexit 1\n");
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    // Put first on PATH, so it is found before any real dbus-launch.
    setenv("PATH", (folder.Path().string() + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("DISPLAY", ":99", 1);
    // The dummy driver lets the sound subsystem start without a sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    PreventSessionBusLaunch();

    // Loaded at run time and local, so the test needs no link-time dependency on the library.
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sdl, nullptr) << dlerror();
    constexpr unsigned kAudio = 0x10;
    const auto init = reinterpret_cast<int (*)(unsigned)>(dlsym(sdl, "SDL_InitSubSystem"));
    const auto quit = reinterpret_cast<void (*)(unsigned)>(dlsym(sdl, "SDL_QuitSubSystem"));
    ASSERT_TRUE(init != nullptr && quit != nullptr);
    EXPECT_EQ(init(kAudio), 0);
    quit(kAudio);
    // The mark exists only if the launcher ran while the sound subsystem started.
    EXPECT_FALSE(std::filesystem::exists(mark)) << "a session bus was launched";
}

} // namespace
