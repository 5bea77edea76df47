/*
 * Writes a crash report from inside a fatal-signal handler without allocating. InstallCrashHandler
 * copies the base name and the report folder into fixed buffers, records the UTC offset and sets
 * an alternate stack. OnFatalSignal then has WriteReport build the file name with Text, CivilDate
 * and ReportName, open it with CreateReport and fill it. Every value the handler reads lives in
 * static storage prepared before any crash, so the handler needs neither the heap nor the C
 * library's time functions.
 */
#include "CrashHandler.h"

#include "UserFolders.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Everything the handler reads is prepared at installation and never freed:
// a crash during static destruction still finds it.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;
alignas(16) char g_altStack[kAltStackSize];
char g_folder[4096];  // ".../Mdump/"; empty: no report
char g_base[256];     // the base name of report files
// Taken once at installation, so the handler needs no time-zone lookup; a daylight-saving change
// after installation is not reflected in report names.
long g_utcOffset = 0; // seconds east of UTC when installed

// A text buffer filled without allocating.
struct Text
{
    // Always kept NUL-terminated: text past 511 characters is dropped and nothing is written
    // beyond the buffer.
    char data[512];
    size_t size = 0;

    Text& Add(const char* text)
    {
        for (; *text != 0 && size + 1 < sizeof data; ++text)
            data[size++] = *text;
        data[size] = 0;
        return *this;
    }
    // Digits are collected lowest first, padded with '0' up to width, then copied in reverse:
    // Number(5, 10, 2) collects "5", pads it to "50" and writes "05". The digit table covers bases
    // 2 to 16 only.
    Text& Number(unsigned long long value, unsigned base = 10, int width = 1)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && n < 24);
        for (; n < width && n < 24; ++n)
            digits[n] = '0';
        while (n > 0 && size + 1 < sizeof data)
            data[size++] = digits[--n];
        data[size] = 0;
        return *this;
    }
    Text& Hex(unsigned long long value) { return Add("0x").Number(value, 16); }
};

// Continues partial writes and retries an interrupted one; any other failure, or a write of zero
// bytes, silently drops the rest.
void WriteAll(int fd, const Text& text)
{
    const char* p = text.data;
    size_t left = text.size;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// The civil date of a day count since 1970-01-01.
void CivilDate(long long days, long long& year, unsigned& month, unsigned& day)
{
    days += 719468;
    // Worked through for day 0: days becomes 719468, era 4, dayOfEra 135080, yearOfEra 369,
    // dayOfYear 306, monthIndex 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970. Years
    // here run from March, so monthIndex 10 and 11 are January and February of the next year. The
    // negative branch makes the division floor.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// "<folder><base>_2024_03_05 08-01-02" for the local time now.
void ReportName(Text& name)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + g_utcOffset;
    // Days and seconds of the day are split with floor semantics: a local time of -1 gives days -1
    // and seconds 86399, that is 1969-12-31 23:59:59.
    long long days = local / 86400;
    long long seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilDate(days, year, month, day);
    name.Add(g_folder).Add(g_base).Add("_").Number(static_cast<unsigned long long>(year), 10, 4).Add("_");
    name.Number(month, 10, 2).Add("_").Number(day, 10, 2).Add(" ").Number(seconds / 3600, 10, 2).Add("-");
    name.Number(seconds / 60 % 60, 10, 2).Add("-").Number(seconds % 60, 10, 2);
}

// A new report file; an existing report is never replaced.
int CreateReport()
{
    Text name;
    ReportName(name);
    // Keeps the name without its extension, so a retry can put the process id before ".dmp".
    const size_t stem = name.size;
    name.Add(".dmp");
    // O_EXCL makes the open fail rather than overwrite, and O_NOFOLLOW refuses a symbolic link at
    // the name. If the name with the process id exists too, -1 is returned and no report is
    // written.
    int fd = open(name.data, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        name.size = stem;
        name.Add("_").Number(static_cast<unsigned long long>(getpid())).Add(".dmp");
        fd = open(name.data, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    return fd;
}

void WriteReport(int signal, const siginfo_t* info, const void* context)
{
    // An empty buffer means installation found no folder or name; the handler then only raises the
    // signal again.
    if (g_folder[0] == 0 || g_base[0] == 0) return;
    // The folder is made at the first crash; an existing folder is accepted, and any other failure
    // skips the report.
    if (mkdir(g_folder, 0700) != 0 && errno != EEXIST) return;
    const int fd = CreateReport();
    if (fd < 0) return;

    Text head;
    head.Add("Signal ")
        .Number(static_cast<unsigned>(signal))
        .Add(" (")
        .Add(SignalName(signal))
        .Add(") code ");
    head.Number(static_cast<unsigned>(info->si_code))
        .Add(" address ")
        .Hex(reinterpret_cast<uintptr_t>(info->si_addr));
    head.Add("\nProcess ").Number(static_cast<unsigned>(getpid())).Add(" thread ");
    head.Number(static_cast<unsigned long long>(syscall(SYS_gettid)));
    if (context != nullptr) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        // The interrupted instruction comes from the register context the kernel saved for the
        // signal, not from the handler's own frames.
        head.Add(" instruction ").Hex(static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RIP]));
    }
    head.Add("\nStack of the crashing thread:\n");
    WriteAll(fd, head);

    unw_context_t unwindContext;
    unw_cursor_t cursor;
    // The walk starts inside the handler, and each step comes before a frame is printed. So frame
    // #0 is WriteReport's caller, and the crashing code appears after the handler's frames. At
    // most 128 frames are written.
    if (unw_getcontext(&unwindContext) == 0 && unw_init_local(&cursor, &unwindContext) == 0) {
        for (int frame = 0; frame < 128 && unw_step(&cursor) > 0; ++frame) {
            unw_word_t ip = 0;
            unw_word_t offset = 0;
            unw_get_reg(&cursor, UNW_REG_IP, &ip);
            char function[256];
            Text line;
            line.Add("#").Number(static_cast<unsigned>(frame)).Add(" ").Hex(ip).Add(" ");
            if (unw_get_proc_name(&cursor, function, sizeof function, &offset) == 0) {
                line.Add(function).Add("+").Hex(offset);
            } else {
                line.Add("??");
            }
            WriteAll(fd, line.Add("\n"));
        }
    }
    close(fd);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    // errno is saved around the report, whose system calls change it.
    const int savedErrno = errno;
    WriteReport(signal, info, context);
    errno = savedErrno;
    // The handler was reset to the default on entry: the process now ends
    // by the same signal, with or without a report.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    // The signal stays blocked while its handler runs, so it is unblocked first; raise then takes
    // effect at once with the default action. _exit only runs if that did not end the process.
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    _exit(128 + signal);
}

bool CopyText(char* out, size_t size, const std::string& text)
{
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

void InstallCrashHandler(const char* baseName)
{
    // The base name must fit g_base with its NUL; a longer name installs nothing.
    if (baseName == nullptr || baseName[0] == 0 || !CopyText(g_base, sizeof g_base, baseName)) return;
    const std::string data = CUserFolders::DataFolder();
    // Without a data folder the handler is still installed, but it writes no reports.
    if (!CUserFolders::MakeFolders(data) || !CopyText(g_folder, sizeof g_folder, data + "Mdump/"))
        g_folder[0] = 0;

    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) != nullptr) g_utcOffset = local.tm_gmtoff;

    stack_t altStack{};
    altStack.ss_sp = g_altStack;
    altStack.ss_size = sizeof g_altStack;
    // The alternate stack belongs to the calling thread only; a crash on another thread runs the
    // handler on that thread's own stack.
    sigaltstack(&altStack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = OnFatalSignal;
    // SA_RESETHAND restores the default action on entry, which OnFatalSignal relies on when it
    // raises the signal again. SA_ONSTACK selects the alternate stack where one is set.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}
