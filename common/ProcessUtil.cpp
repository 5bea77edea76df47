/*
 * Process and service queries and program starts for Linux, behind calls shaped like Windows ones.
 * Process lookups read /proc: ListProcesses gathers each process's id, owner and executable path,
 * and the public finders, killers and instance checks filter that list. Programs start through
 * Spawn with posix_spawn; StartDetached leaves a thread to reap the child, while AskServiceManager
 * reads the child's output from a pipe and waits for it itself. Service lookups run systemctl
 * twice, once to list service units and once for each one's Id and MainPID.
 */
#include "ProcessUtil.h"

#include "AsciiCase.h"
#include "ModulePath.h"
#include "StringUtil.h"
#include "WinTime.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn, so each started program inherits the environment as it stands then,
// including what PreventSessionBusLaunch sets.
extern char** environ;

namespace {

// A Linux process id; 0 and ids that turn negative as pid_t are none (kill
// would take them for a process group or for every process).
bool IsProcessId(DWORD id)
{
    return id != 0 && id <= static_cast<DWORD>(INT_MAX);
}

std::string ProcEntry(DWORD id, const char* entry)
{
    return "/proc/" + std::to_string(id) + "/" + entry;
}

template <typename Number> bool ParseNumber(std::string_view text, Number& value)
{
    // The whole text must be a number: "12a" fails the end check, and "" or "-1" fail for an
    // unsigned Number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The path of the process's executable; empty when the caller may not read
// it or the process has none (kernel threads). A file replaced or removed
// since the start keeps its name.
std::string ExecutablePath(DWORD id)
{
    char buffer[PATH_MAX];
    // readlink adds no nul and silently truncates, so a result that fills the buffer may be cut
    // and is refused.
    const ssize_t length = readlink(ProcEntry(id, "exe").c_str(), buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer)) return {};
    std::string path(buffer, static_cast<size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    // The kernel appends this mark to the link of an unlinked executable; dropping it lets a
    // program replaced on disk still match by name.
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

std::string_view FileNamePart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct ProcessEntry
{
    DWORD id;
    uid_t owner;
    std::string executable; // empty when unreadable
};

struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};

// Every process in id order; false when the list cannot be read.
bool ListProcesses(std::vector<ProcessEntry>& list)
{
    const std::unique_ptr<DIR, DirCloser> dir(opendir("/proc"));
    if (!dir) return false;
    while (const dirent* entry = readdir(dir.get())) {
        DWORD id = 0;
        struct stat st
        {
        };
        // Entries such as "self" fail to parse, and a process that ended between readdir and stat
        // is skipped.
        if (!ParseNumber(std::string_view(entry->d_name), id) || !IsProcessId(id) ||
            stat(("/proc/" + std::to_string(id)).c_str(), &st) != 0) {
            continue;
        }
        // A process with an unreadable executable is still listed, with an empty path that every
        // match skips.
        list.push_back({id, st.st_uid, ExecutablePath(id)});
    }
    // readdir gives no set order; sorting makes FindProcessByName return the lowest matching id.
    std::sort(list.begin(), list.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.id < b.id; });
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The Windows rules for cutting a command line into arguments. The program
// name is special: quotes group blanks and backslashes are plain.
std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && IsBlank(line[i]))
        ++i;
    // An empty or all-blank line gives no arguments, not an empty program name.
    if (i == n) return args;
    std::string program;
    bool quoted = false;
    // Quotes only switch grouping here, so "C:\a b\x.exe" -y gives program C:\a b\x.exe; an
    // unclosed quote takes the rest of the line.
    for (; i < n && (quoted || !IsBlank(line[i])); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else {
            program += line[i];
        }
    }
    args.push_back(program);
    for (;;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i == n) return args;
        std::string arg;
        quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            // Backslashes are counted first because their meaning depends on whether a quote
            // follows.
            size_t backslashes = 0;
            for (; i < n && line[i] == '\\'; ++i)
                ++backslashes;
            if (i < n && line[i] == '"') {
                // 2n backslashes before a quote give n and the quote toggles grouping; 2n+1 give n
                // and a literal quote, so a\\\"b gives a\"b.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                    ++i;
                } else if (quoted && i + 1 < n && line[i + 1] == '"') {
                    // Inside quotes a doubled quote is one literal quote and grouping stays on:
                    // "x""y" gives x"y.
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else if (backslashes > 0) {
                // Backslashes not before a quote stay as written; the next character is handled on
                // the next pass.
                arg.append(backslashes, '\\');
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st
    {
    };
    // S_ISREG refuses folders, which also carry the execute bit; access checks execute permission
    // for the real user id.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The absolute folders of PATH, each ending with '/'. An empty or relative
// entry would mean the current folder, which is never searched.
std::vector<std::string> SearchFolders()
{
    std::vector<std::string> entries;
    const char* path = std::getenv("PATH");
    if (path != nullptr) SplitString(path, ':', entries);
    std::erase_if(entries, [](const std::string& entry) { return entry.empty() || entry[0] != '/'; });
    // Example: PATH /usr/bin:/bin gives /usr/bin/ and /bin/, searched in that order.
    for (std::string& entry : entries)
        entry += '/';
    return entries;
}

std::string FindInFolders(const std::string& name, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        // The first folder holding an executable regular file of that name wins.
        if (IsExecutableFile(folder + name)) return folder + name;
    }
    return {};
}

// A name without '/' is looked for in the own program's folder, then PATH.
std::string FindProgram(const std::string& name)
{
    // A name with a '/' is used as given, relative or not, unchecked; a missing file fails later
    // in posix_spawn.
    if (name.find('/') != std::string::npos) return name;
    if (name.empty()) return {};
    char ownFolder[MAX_PATH] = {};
    GetModuleFolder(nullptr, ownFolder);
    std::vector<std::string> folders = SearchFolders();
    // An empty folder text from GetModuleFolder leaves only PATH to search.
    if (ownFolder[0] != 0) folders.insert(folders.begin(), ownFolder);
    return FindInFolders(name, folders);
}

// Starts the program with the arguments, all signals unblocked and at their
// default action, and only the standard streams open. A non-negative output
// becomes its standard output, and its standard error is then discarded. A
// folder that is not empty becomes its current folder. The process id, or
// -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int output,
            const std::string& folder = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // Once initialised, both objects are destroyed on every path; a failed setup step only clears
    // ready and skips posix_spawn.
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    bool ready = true;
    if (output >= 0) {
        // dup2 gives the duplicate no close-on-exec flag, so a pipe end made with O_CLOEXEC still
        // reaches the child as standard output.
        ready = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
                posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
    }
    // The child would otherwise inherit this thread's blocked signals and ignored dispositions;
    // the empty set becomes its mask, the full set resets every signal.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (!folder.empty()) ready = ready && posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0;
    // Closing every descriptor above standard error keeps this process's other files and pipes,
    // those of other threads included, out of the child.
    ready = ready && posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
            posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &all) == 0;
    // argv points into the strings of args, which outlive the call; the list must end with a null.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t id = -1;
    // posix_spawn returns an error number rather than setting errno and leaves the id unspecified
    // on failure, hence -1.
    if (ready && posix_spawn(&id, program.c_str(), &actions, &attributes, argv.data(), environ) != 0) id = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return id;
}

void WaitForEnd(pid_t id, int* status)
{
    // A wait cut short by a signal is retried; any other failure, such as ECHILD, ends the wait.
    while (waitpid(id, status, 0) < 0 && errno == EINTR) {
    }
}

// Starts a program that runs on its own; a thread collects its exit so that
// it leaves no zombie behind.
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder = {})
{
    // With no output descriptor the program keeps this process's standard output and error.
    const pid_t id = Spawn(program, args, -1, folder);
    if (id < 0) return false;
    try {
        std::thread([id] {
            pthread_setname_np(pthread_self(), "reap child");
            WaitForEnd(id, nullptr);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the program still runs; it stays a zombie after it ends.
    }
    return true;
}

// 4 << 20 is 4 MiB, 4194304 bytes.
constexpr size_t kMaxServiceOutput = 4 << 20;

// Runs the service manager with the arguments and collects what it writes;
// false when it cannot be run, fails or writes more than is plausible.
bool AskServiceManager(const std::vector<std::string>& args, std::string& output)
{
    // systemctl is looked for only in the absolute PATH folders, not in this program's folder.
    const std::string program = FindInFolders("systemctl", SearchFolders());
    int pipeFds[2];
    if (program.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t id = Spawn(program, argv, pipeFds[1]);
    // The parent's write end must be closed before reading, or read would never see end of file
    // after the manager exits.
    close(pipeFds[1]);
    if (id < 0) {
        close(pipeFds[0]);
        return false;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(chunk, static_cast<size_t>(n));
        // Reading stops just past the limit; the partial text stays in output and the call reports
        // false.
        if (output.size() > kMaxServiceOutput) break;
    }
    // Closing the pipe ends a manager that still writes (SIGPIPE).
    close(pipeFds[0]);
    int status = 0;
    WaitForEnd(id, &status);
    // A manager ended by a signal, SIGPIPE included, is not WIFEXITED and counts as failed. output
    // is appended to, not cleared.
    return output.size() <= kMaxServiceOutput && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct ServiceEntry
{
    std::string name; // without ".service"
    DWORD mainProcess = 0;
};

std::string_view WithoutServiceSuffix(std::string_view name)
{
    constexpr std::string_view kSuffix = ".service";
    // The suffix match ignores ASCII case: "sshd.SERVICE" gives "sshd"; a shorter name is returned
    // unchanged.
    if (name.size() >= kSuffix.size() &&
        EqualsIgnoringAsciiCase(name.substr(name.size() - kSuffix.size()), kSuffix)) {
        name.remove_suffix(kSuffix.size());
    }
    return name;
}

// Every loaded service unit in any state, in the manager's order.
bool ListServices(std::vector<ServiceEntry>& services)
{
    std::string units;
    if (!AskServiceManager({"list-units", "--type=service", "--all", "--plain", "--no-legend", "--no-pager"},
                           units)) {
        return false;
    }
    // "--" ends the options, so a unit name starting with '-' is not read as one.
    std::vector<std::string> args{"show", "--property=Id", "--property=MainPID", "--no-pager", "--"};
    std::istringstream unitLines(units);
    for (std::string line; std::getline(unitLines, line);) {
        // The unit is the first word that names a service (a status mark may
        // come before it).
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // size > 8 refuses a bare ".service", which is exactly 8 characters.
            if (word.size() > 8 && word.ends_with(".service")) {
                args.push_back(word);
                break;
            }
        }
    }
    // No unit found: an empty list is a success and systemctl is not run again.
    if (args.back() == "--") return true;
    std::string shown;
    if (!AskServiceManager(args, shown)) return false;
    // One block of properties per unit, blocks separated by an empty line.
    std::istringstream shownLines(shown + "\n");
    ServiceEntry entry;
    for (std::string line; std::getline(shownLines, line);) {
        if (line.empty()) {
            // Blocks without an Id and runs of empty lines add nothing, since the entry is reset
            // each time.
            if (!entry.name.empty()) services.push_back(entry);
            entry = ServiceEntry();
        } else if (line.starts_with("Id=")) {
            entry.name = WithoutServiceSuffix(std::string_view(line).substr(3));
        } else if (line.starts_with("MainPID=") &&
                   !ParseNumber(std::string_view(line).substr(8), entry.mainProcess)) {
            // from_chars may already have stored part of the number, 12 for "12x", before the end
            // check fails.
            entry.mainProcess = 0;
        }
    }
    return true;
}

} // namespace

bool IsAnotherInstanceRunning()
{
    // An unreadable own path or process list counts as another instance running.
    const std::string own = ExecutablePath(static_cast<DWORD>(getpid()));
    std::vector<ProcessEntry> list;
    if (own.empty() || !ListProcesses(list)) return true;
    const std::string_view ownName = FileNamePart(own);
    const auto sameProgram = [&](const ProcessEntry& entry) {
        // Only the file name is compared, ignoring ASCII case, among processes with this effective
        // user id; a copy in another folder counts too.
        return entry.owner == geteuid() && !entry.executable.empty() &&
               EqualsIgnoringAsciiCase(FileNamePart(entry.executable), ownName);
    };
    // This process is in the list itself, so more than one match is needed.
    return std::count_if(list.begin(), list.end(), sameProgram) > 1;
}

bool CheckAnotherInstance()
{
    // True only when two checks in a row both see another instance, with Sleep(1000) after each;
    // the first check that sees none returns false.
    for (int i = 0; i < 2; ++i) {
        if (!IsAnotherInstanceRunning()) return false;
        Sleep(1000);
    }
    return true;
}

bool RunProgram(const char* application, const char* commandLine)
{
    std::vector<std::string> args;
    // Example: no application and "tool -x" looks up tool in this program's folder, then PATH, and
    // runs it with arguments tool and -x.
    if (commandLine != nullptr) args = SplitCommandLine(commandLine);
    std::string program;
    if (application != nullptr && application[0] != 0) {
        // A given application is run unsearched; the command line's first word stays argv[0], and
        // without one the application becomes argv[0].
        program = application;
        if (args.empty()) args.push_back(program);
    } else if (!args.empty()) {
        program = FindProgram(args[0]);
    }
    return !program.empty() && StartDetached(program, args);
}

bool RunProgramInFolder(const char* program, const char* folder)
{
    if (program == nullptr || program[0] == 0 || folder == nullptr) return false;
    // argv[0] is the file name part only; an empty folder leaves the current folder unchanged.
    const std::string name(FileNamePart(program));
    // File actions run in the child before exec, so a relative program path is looked up from the
    // new folder.
    return StartDetached(program, {name}, folder);
}

BOOL RestartSelf(const std::vector<std::string>& arguments)
{
    // A new copy of this executable starts with the arguments after argv[0]; this process keeps
    // running.
    const std::string self = ExecutablePath(static_cast<DWORD>(getpid()));
    std::vector<std::string> args = {self};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return !self.empty() && StartDetached(self, args) ? TRUE : FALSE;
}

void PreventSessionBusLaunch()
{
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named != nullptr && *named != '\0') return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or relative XDG_RUNTIME_DIR gives a path that does not exist, so an address is
    // always set.
    const std::string socket =
        runtime != nullptr && runtime[0] == '/' ? std::string(runtime) + "/bus" : std::string("/nonexistent/bus");
    // A D-Bus address escapes every byte outside its plain set as %XX.
    std::string address = "unix:path=";
    for (const unsigned char c : socket) {
        // (c | 32) folds upper-case ASCII letters onto lower case; bytes above 127 fall outside a
        // to z and are escaped.
        const bool plain = (c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'z');
        if (plain || std::strchr("-_/.\\*", c) != nullptr) {
            address += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            // Example: a space becomes %20, while /run/user/1000/bus passes unchanged.
            address += '%';
            address += kHex[c >> 4];
            address += kHex[c & 15];
        }
    }
    // Only reached when the variable is unset or empty, so overwriting loses no address.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

bool FindProcessByName(const char* name, DWORD* processId)
{
    std::vector<ProcessEntry> list;
    if (name == nullptr || !ListProcesses(list)) return false;
    for (const ProcessEntry& entry : list) {
        // Any owner matches, ASCII case is ignored, and the lowest id wins because the list is
        // sorted.
        if (!entry.executable.empty() && EqualsIgnoringAsciiCase(FileNamePart(entry.executable), name)) {
            if (processId != nullptr) *processId = entry.id;
            return true;
        }
    }
    return false;
}

int GetProcessExePath(DWORD processId, char* path)
{
    if (path == nullptr) return 0;
    // The buffer holds the empty text after any later failure.
    path[0] = 0;
    const std::string executable = IsProcessId(processId) ? ExecutablePath(processId) : std::string();
    // The path with its nul must fit MAX_PATH bytes; a longer one is refused, not cut.
    if (executable.empty() || executable.size() >= MAX_PATH) return 0;
    std::memcpy(path, executable.c_str(), executable.size() + 1);
    return 1;
}

bool KillProcessByPath(const char* path)
{
    std::vector<ProcessEntry> list;
    if (path == nullptr || path[0] == 0 || !ListProcesses(list)) return false;
    bool ended = false;
    for (const ProcessEntry& entry : list) {
        // Paths compare exactly; every process running that executable, this one included, is sent
        // SIGKILL, and true means at least one was sent.
        if (entry.executable == path && KillProcess(entry.id)) ended = true;
    }
    return ended;
}

bool EnableDebugPrivilege()
{
    return false;
}

bool KillProcess(DWORD processId)
{
    // Success means SIGKILL was sent, not that the process has ended.
    return IsProcessId(processId) && kill(static_cast<pid_t>(processId), SIGKILL) == 0;
}

int GetProcessRunTime(DWORD processId, SYSTEMTIME* runTime)
{
    if (runTime == nullptr || !IsProcessId(processId)) return 0;
    std::ifstream in(ProcEntry(processId, "stat"));
    std::string line;
    if (!std::getline(in, line)) return 0;
    // The name in parentheses may hold blanks and ')'; the state (field 3)
    // follows its last ')', the start time in clock ticks is field 22.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    // After the loop, field holds field 22, the start time in clock ticks.
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field)) return 0;
    }
    uint64_t startTicks = 0;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!ParseNumber(std::string_view(field), startTicks) || ticksPerSecond <= 0 ||
        clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return 0;
    }
    const auto hz = static_cast<uint64_t>(ticksPerSecond);
    // Example at 100 ticks per second: now 10,000,000 and start 993,900 differ by 9,006,100 ticks,
    // which is 90061 seconds.
    const uint64_t nowTicks =
        static_cast<uint64_t>(now.tv_sec) * hz + static_cast<uint64_t>(now.tv_nsec) * hz / 1000000000;
    // A start not before now gives 0 seconds instead of an unsigned wrap.
    const uint64_t seconds = nowTicks > startTicks ? (nowTicks - startTicks) / hz : 0;
    const uint64_t days = seconds / 86400;
    // wDay holds elapsed days, not a calendar day: 90061 s gives day 1, hour 25 - 24 = 1, minute
    // 61 / 60 = 1, second 1; other fields are left untouched.
    runTime->wDay = static_cast<WORD>(days);
    runTime->wHour = static_cast<WORD>(seconds / 3600 - days * 24);
    runTime->wMinute = static_cast<WORD>(seconds % 3600 / 60);
    runTime->wSecond = static_cast<WORD>(seconds % 60);
    return 1;
}

int GetServiceNameByPid(DWORD processId, char* name, int size)
{
    std::vector<ServiceEntry> services;
    // Id 0 is refused because services without a main process are listed with 0.
    if (processId == 0 || name == nullptr || size < 1 || !ListServices(services)) return 0;
    for (const ServiceEntry& service : services) {
        if (service.mainProcess == processId) {
            // A name longer than size - 1 characters is cut, and always terminated.
            const size_t length = std::min(service.name.size(), static_cast<size_t>(size - 1));
            std::memcpy(name, service.name.data(), length);
            name[length] = 0;
            return 1;
        }
    }
    return 0;
}

int GetServicePidByName(const char* name, DWORD* processId)
{
    std::vector<ServiceEntry> services;
    if (name == nullptr || name[0] == 0 || !ListServices(services)) return 0;
    // The wanted name may carry the .service suffix or not; both sides compare without it.
    const std::string_view wanted = WithoutServiceSuffix(name);
    for (const ServiceEntry& service : services) {
        if (EqualsIgnoringAsciiCase(service.name, wanted)) {
            if (processId != nullptr) *processId = service.mainProcess;
            // A service found without a main process writes 0 and returns 0.
            return service.mainProcess != 0 ? 1 : 0;
        }
    }
    return 0;
}

int IsWindowsVersion(int, int)
{
    // Always 0, whatever version is asked for.
    return 0;
}

int IsWindowsVersion52()
{
    return IsWindowsVersion(5, 2);
}
