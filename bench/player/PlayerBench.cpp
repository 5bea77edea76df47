// player_bench: the whole program (bin/ZorvanePlayer of this build) on a
// virtual screen (Xvfb), playing one recording of 16 channels (--channels)
// of 704x576 (--size) H.264 at 25 fps (the media kit's bars with a key frame
// every 25 pictures, as bench/core_avplay plays them; or the pictures of
// --stream=PATH, an Annex-B H.264 file at 25 fps, on every channel) in the
// layout the program picks for them. Once
// every channel has shown a picture and two more seconds passed, it measures
// for --seconds (10): pictures shown per second per channel (the paints
// that brought a new picture into a pane, counted by the preloaded
// libplayer_picture_counter.so) and those painted over 40 ms after their
// time on the group's clock, the pictures the core drew per second, the
// program's CPU seconds per second (all its threads, /proc/<pid>/stat;
// also per picture and by thread name), its resident memory while playing
// and at its peak (/proc/<pid>/status), and the virtual screen's CPU seconds
// per second beside. As the figures of a busy machine tell little alone, it
// also reports how long the program's threads waited, ready, for a core
// (schedstat) and how much of the program's cores other processes took
// (/proc/stat).
//
// Run by hand on a Release build (not under the sanitizers, whose runtime
// must load before the counter):
//   build-rel/bench/player_bench [--seconds=10] [--cores=6,7] [--stream=PATH]
//       [--channels=16] [--size=704x576]
//       [--screen=1920x1080] [--full-screen] [--program=PATH]
//       [--baseline=PATH] [--runs=1] [--screenshot=FILE.png] [--gps] [--to-end [--read-log=FILE]]
//       [--startup=N] [--previews=N [--files=60000]]
// With --baseline=PATH another build of the program (its bin/ZorvanePlayer)
// is measured after this one in the same way, for a before-and-after in one
// run; --runs=N measures them N times in turn. --gps puts a GPS reading
// with a fix into the recording every second, as a recorder with a fix
// writes it (without, the program looks for one through the first 500
// information frames of channel 0 when it opens the group, which the .264
// reader finds through its index).
//
// --to-end counts the bytes the program reads from the recording instead:
// the recording is --seconds long and played whole, with the program set
// to stand at the end of a group rather than play on; the counter adds the
// reads of the recording file (read and pread on it) until no channel
// showed a new picture for a second (its end), and then while the program
// stands there for two seconds more; it prints both beside the file's size.
// --read-log=FILE has the counter also write each of those reads to FILE
// (the program's pid, which the bench prints, the thread, offset, bytes and
// the callers as module+offset for addr2line), to find which part of the
// program read which bytes.
// --cores holds the program (not the virtual screen) to those cores, as
// taskset would. The program runs with settings of its own (a fresh user's
// folders in a temporary folder), without sound (SDL's dummy driver), in its
// main window as it opens (the virtual screen has no window manager to
// maximise it); with --full-screen the window is first sized to the screen
// and sent F11 through the window system (xdotool), so that the panes fill
// the screen. --screenshot saves the screen as it was at the end
// of the measurement (through ffmpeg's x11grab).
//
// --startup=N measures the start instead, N times: from starting the
// program with the recording to its first picture shown in a pane, beside
// ffmpeg decoding the first picture of the same stream from a file (the
// floor any player starts from); it prints both medians and their ratio.
// With --baseline the other build starts in turn with them (also with
// --previews).
//
// --previews=N measures, N times, the start on a large folder instead: a
// day folder of --files=60000 files of a card that keeps each channel in a
// file of its own (four channels a recording, recordings 5 s apart, each
// file a key picture of 176x144 bars and a GPS reading), from starting the
// program with the folder to the first page of previews made (8 preview
// pictures in the program's temporary folder, which it writes just before
// it shows them), beside the floor of opening each file of the folder and
// reading its first 64 KiB; it prints both medians and their ratio. With
// --recordings the day folder holds --files real recordings of four
// channels instead, one group each (hard links of one demo recording of
// 60 s of 640x360 H.264 with sound and GPS, under names a second apart), as
// bench/dax's SearchRecordings searches them. It
// then watches the program's user-interface thread until it rests 2 s or
// more after the search ended (its thread gone, the whole findings posted):
// the longest stretch that thread stayed busy (running, or ready for a
// core) reaching past the search's end, during which the window answers
// nothing, and its CPU seconds from the search's end until it rests.

#include "PictureCounts.h"

#include "DaxDemo.h"
#include "DaxFile.h"
#include "TestSupport.h"
#include "VideoEncoder.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using playerbench::kChannels;
using playerbench::PictureCounts;

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kFrameRate = 25;
constexpr auto kSettle = 2s;      // after every channel showed a picture
constexpr int kStartSeconds = 20; // of the recording, for the start-up and the settling
constexpr auto kStartLimit = 60s; // for every channel's first picture
constexpr auto kEndLimit = 30s;   // for the program to end once asked
constexpr int kPreviewPage = 8;   // pictures on a page of previews
constexpr int kCardStepSeconds = 5; // between the starts of the card's recordings
constexpr auto kQuietAtEnd = 1s;  // without a new picture: the recording's end reached
constexpr auto kStandAtEnd = 2s;  // at the end, reads still counted

struct Options
{
    int seconds = 10;
    std::string cores; // empty: not held
    std::string stream;
    std::string screen = "1920x1080";
    fs::path program;
    fs::path baseline;   // --startup only; empty: none
    fs::path screenshot; // empty: none
    bool fullScreen = false;
    int runs = 1;       // of play or --to-end, each program in turn
    bool gps = false;   // a GPS reading every second in the recording
    bool toEnd = false; // --to-end: count the reads of the recording played to its end instead
    fs::path readLog;   // --to-end: each read of the recording logged there; empty: none
    int startups = 0; // --startup=N: measure the start N times instead
    int previews = 0; // --previews=N: measure the start on a large folder N times instead
    int files = 60000; // of that folder
    bool recordings = false;  // --recordings: that folder holds real four-channel recordings
    int channels = kChannels; // the recording's, from channel 0
    int width = kWidth;       // of the bars
    int height = kHeight;
};

std::optional<std::string> Value(std::string_view argument, std::string_view flag)
{
    if (!argument.starts_with(flag)) return std::nullopt;
    return std::string(argument.substr(flag.size()));
}

Options ParseOptions(int argc, char** argv, const fs::path& binFolder)
{
    Options options;
    options.program = binFolder / "ZorvanePlayer";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (auto v = Value(argument, "--seconds="))
            options.seconds = std::stoi(*v);
        else if (auto c = Value(argument, "--cores="))
            options.cores = *c;
        else if (auto s = Value(argument, "--stream="))
            options.stream = *s;
        else if (auto w = Value(argument, "--screen="))
            options.screen = *w;
        else if (auto p = Value(argument, "--program="))
            options.program = *p;
        else if (auto b = Value(argument, "--baseline="))
            options.baseline = *b;
        else if (argument == "--full-screen")
            options.fullScreen = true;
        else if (auto n = Value(argument, "--runs="))
            options.runs = std::stoi(*n);
        else if (argument == "--gps")
            options.gps = true;
        else if (argument == "--to-end")
            options.toEnd = true;
        else if (auto log = Value(argument, "--read-log="))
            options.readLog = fs::absolute(*log);
        else if (auto shot = Value(argument, "--screenshot="))
            options.screenshot = fs::absolute(*shot);
        else if (auto n = Value(argument, "--startup="))
            options.startups = std::stoi(*n);
        else if (auto n = Value(argument, "--previews="))
            options.previews = std::stoi(*n);
        else if (argument == "--recordings")
            options.recordings = true;
        else if (auto n = Value(argument, "--files="))
            options.files = std::stoi(*n);
        else if (auto n = Value(argument, "--channels="))
            options.channels = std::stoi(*n);
        else if (auto size = Value(argument, "--size="); size && size->find('x') != std::string::npos) {
            options.width = std::stoi(*size);
            options.height = std::stoi(size->substr(size->find('x') + 1));
        }
        else
            throw std::invalid_argument("unknown argument " + std::string(argument));
    }
    if (options.seconds < 1) throw std::invalid_argument("--seconds must be at least 1");
    if (!options.readLog.empty() && !options.toEnd) throw std::invalid_argument("--read-log needs --to-end");
    if (options.runs < 1) throw std::invalid_argument("--runs must be at least 1");
    if (options.startups < 0) throw std::invalid_argument("--startup must not be negative");
    if (options.previews < 0) throw std::invalid_argument("--previews must not be negative");
    const int mostFiles = options.recordings ? 86400 : 4 * 86400 / kCardStepSeconds;
    if (options.files < 4 * kPreviewPage || options.files > mostFiles)
        throw std::invalid_argument("--files must be 32 to " + std::to_string(mostFiles));
    if (options.channels < 1 || options.channels > kChannels)
        throw std::invalid_argument("--channels must be 1 to 16");
    if (options.width < 16 || options.height < 16 || options.width % 2 != 0 || options.height % 2 != 0)
        throw std::invalid_argument("--size must be even and at least 16x16");
    return options;
}

// "6,7" or "2-5,7" as a set of cores.
cpu_set_t CoreSet(const std::string& list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        const size_t dash = item.find('-');
        const int first = std::stoi(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        if (first < 0 || last < first || last >= CPU_SETSIZE)
            throw std::invalid_argument("bad core list " + list);
        for (int core = first; core <= last; ++core)
            CPU_SET(core, &set);
    }
    if (CPU_COUNT(&set) == 0) throw std::invalid_argument("empty core list");
    return set;
}

// The pictures every channel plays, pts from 0, at least `seconds` long: the
// bars encoded for it, or the stream file's pictures repeated.
std::vector<testkit::MediaFrame> Pictures(const Options& options, int seconds)
{
    const int count = seconds * kFrameRate;
    if (options.stream.empty())
        return testkit::EncodeVideo(
            testkit::VideoOptions{
                .width = options.width, .height = options.height, .gop = kFrameRate, .frameRate = kFrameRate},
            count);
    const std::vector<testkit::MediaFrame> stream = testkit::ReadAccessUnits(options.stream);
    if (stream.empty() || !stream.front().key)
        throw std::runtime_error(options.stream + ": no access units, or not starting with a key frame");
    std::vector<testkit::MediaFrame> pictures;
    const int64_t step = 1000000 / kFrameRate;
    for (int i = 0; i < count; ++i) {
        pictures.push_back(stream[static_cast<size_t>(i) % stream.size()]);
        pictures.back().pts = i * step;
    }
    return pictures;
}

// One .264 recording of every channel, in a day folder as a recorder leaves
// it, with a GPS reading (a fix) every second when `gps`; answers its path.
fs::path WriteRecording(const fs::path& folder, const std::vector<testkit::MediaFrame>& pictures,
                        int channels, bool gps)
{
    using namespace daxfixture;
    const int64_t start = RecorderSeconds(2024, 3, 1, 10, 0, 0);
    DaxRecording recording;
    recording.startSeconds = start;
    recording.endSeconds = start + (static_cast<int64_t>(pictures.size()) + kFrameRate - 1) / kFrameRate;
    recording.mediaChannels = static_cast<uint16_t>((1u << channels) - 1);
    for (const testkit::MediaFrame& picture : pictures) {
        if (gps && picture.pts % 1000000 == 0)
            recording.frames.push_back({DaxFrameType::Info, 0, start * 1000000 + picture.pts,
                                        GpsData({.latitude = 22.5, .longitude = 114.0})});
        for (int c = channels - 1; c >= 0; --c)
            recording.frames.push_back({picture.key ? DaxFrameType::Key : DaxFrameType::Video, c,
                                        start * 1000000 + picture.pts, picture.bytes});
    }
    const DaxName name{
        .year = 2024, .month = 3, .day = 1, .hour = 10, .channelMask = recording.mediaChannels};
    const fs::path path = folder / "2024-03-01" / DaxFileName(name);
    fs::create_directories(path.parent_path());
    WriteDaxFile(path, recording);
    return path;
}

// A started process, asked to end (SIGTERM, then SIGKILL after kEndLimit)
// when it goes out of scope.
class Child
{
public:
    // Runs `arguments` with `environment` added (an empty value removes the
    // variable), output to `log`, `extraFd` as descriptor 3 when given, held
    // to `cores` when given.
    Child(const std::vector<std::string>& arguments,
          const std::vector<std::pair<std::string, std::string>>& environment, const fs::path& log,
          int extraFd = -1, const cpu_set_t* cores = nullptr)
    {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) throw std::runtime_error("cannot write " + log.string());
        m_pid = fork();
        if (m_pid == 0) {
            for (const auto& [name, value] : environment) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            if (cores != nullptr && sched_setaffinity(0, sizeof *cores, cores) != 0) _exit(126);
            dup2(out, 1);
            dup2(out, 2);
            if (extraFd >= 0) dup2(extraFd, 3);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out);
        if (m_pid < 0) throw std::runtime_error("cannot start " + arguments.front());
    }
    ~Child() { End(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }

    bool Running()
    {
        if (m_pid <= 0) return false;
        if (waitpid(m_pid, &m_status, WNOHANG) != m_pid) return true;
        m_pid = 0;
        return false;
    }

    // Asks the process to end and answers its exit status (-1 when it had to be killed).
    int End()
    {
        if (!Running()) return ExitStatus();
        kill(m_pid, SIGTERM);
        const Clock::time_point limit = Clock::now() + kEndLimit;
        while (Running() && Clock::now() < limit)
            std::this_thread::sleep_for(50ms);
        if (!Running()) return ExitStatus();
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
        m_pid = 0;
        return -1;
    }

private:
    int ExitStatus() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status); }

    pid_t m_pid = 0;
    int m_status = 0;
};

// A virtual screen of the given size; answers its display (":N").
std::string StartScreen(std::optional<Child>& screen, const std::string& size, const fs::path& log)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    screen.emplace(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", size + "x24", "-nolisten", "tcp"},
        std::vector<std::pair<std::string, std::string>>{}, log, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start (see " + log.string() + ")");
    return ":" + number;
}

struct ProcessUse
{
    double cpuSeconds = 0; // user and system, all threads
    double residentMiB = 0;
    double peakMiB = 0;
};

// User and system seconds of a process or thread, from its stat file; 0
// when it is gone.
double CpuSeconds(const fs::path& statFile)
{
    std::ifstream stat(statFile);
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    // The fields after the command name (which may hold spaces) from field 3.
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds of the process's threads by name, digits read as '#' (the
// play threads "ch00 play" to "ch15 play" are one entry).
std::map<std::string, double> ThreadCpu(pid_t pid)
{
    std::map<std::string, double> byName;
    std::error_code error;
    for (const fs::directory_entry& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        std::replace_if(
            name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }, '#');
        byName[name] += CpuSeconds(task.path() / "stat");
    }
    return byName;
}

// Seconds the process's threads waited, ready to run, for a core
// (/proc/<pid>/task/*/schedstat, second field, in nanoseconds).
double RunQueueWait(pid_t pid)
{
    double nanoseconds = 0;
    std::error_code error;
    for (const fs::directory_entry& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double running = 0, waiting = 0;
        if (schedstat >> running >> waiting) nanoseconds += waiting;
    }
    return nanoseconds / 1e9;
}

ProcessUse Use(pid_t pid)
{
    ProcessUse use;
    use.cpuSeconds = CpuSeconds("/proc/" + std::to_string(pid) + "/stat");
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) use.residentMiB = std::stod(line.substr(6)) / 1024.0;
        if (line.starts_with("VmHWM:")) use.peakMiB = std::stod(line.substr(6)) / 1024.0;
    }
    return use;
}

// Seconds the cores of the set were busy (not idle, not waiting for I/O),
// from /proc/stat.
double BusySeconds(const cpu_set_t& cores)
{
    std::ifstream stat("/proc/stat");
    double ticks = 0;
    for (std::string line; std::getline(stat, line);) {
        int core = -1;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                           steal = 0;
        if (std::sscanf(line.c_str(), "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &core, &user, &nice,
                        &system, &idle, &iowait, &irq, &softirq, &steal) == 9 &&
            core >= 0 && core < CPU_SETSIZE && CPU_ISSET(core, &cores))
            ticks += static_cast<double>(user + nice + system + irq + softirq + steal);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Sample
{
    Clock::time_point at;
    std::uint64_t handed[kChannels];
    std::uint64_t painted[kChannels];
    std::uint64_t shown[kChannels];
    std::uint64_t late[kChannels];
    ProcessUse player;
    std::map<std::string, double> playerThreads;
    double playerWaiting = 0; // for a core, all threads
    double coresBusy = 0;     // the player's cores, whoever ran on them
    ProcessUse screen;
};

Sample Take(const PictureCounts& counts, pid_t player, pid_t screen, const cpu_set_t& cores)
{
    Sample sample{};
    sample.at = Clock::now();
    for (int c = 0; c < kChannels; ++c) {
        sample.handed[c] = counts.handed[c];
        sample.painted[c] = counts.painted[c];
        sample.shown[c] = counts.shown[c];
        sample.late[c] = counts.late[c];
    }
    sample.player = Use(player);
    sample.playerThreads = ThreadCpu(player);
    sample.playerWaiting = RunQueueWait(player);
    sample.coresBusy = BusySeconds(cores);
    sample.screen = Use(screen);
    return sample;
}

std::string LoadAverage()
{
    std::ifstream load("/proc/loadavg");
    std::string one, five, fifteen;
    load >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void PrintTail(const fs::path& log)
{
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const size_t from = lines.size() > 30 ? lines.size() - 30 : 0;
    std::fprintf(stderr, "--- %s:\n", log.c_str());
    for (size_t i = from; i < lines.size(); ++i)
        std::fprintf(stderr, "%s\n", lines[i].c_str());
}

// Sizes the program's window to the screen and sends it F11; waits until the
// panes changed size.
void ShowFullScreen(const std::string& display, const PictureCounts& counts, const fs::path& log)
{
    const int width = counts.paneWidth;
    // One chain of xdotool commands; %1 is the window found by the first.
    std::vector<std::string> arguments{"xdotool"};
    for (const char* command : {"search --sync --onlyvisible --class ZorvanePlayer", "windowmove %1 0 0",
                                "windowsize %1 100% 100%", "windowfocus --sync %1", "key --window %1 F11"}) {
        std::istringstream words(command);
        for (std::string word; words >> word;)
            arguments.push_back(word);
    }
    Child key(arguments, {{"DISPLAY", display}}, log);
    const Clock::time_point limit = Clock::now() + kStartLimit;
    while (counts.paneWidth == width) {
        if (Clock::now() > limit) {
            PrintTail(log);
            throw std::runtime_error("the panes did not change size after F11");
        }
        std::this_thread::sleep_for(20ms);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

using StartProgram = std::function<std::unique_ptr<Child>(const fs::path& program)>;

// Seconds from starting `program` until `reached` holds, then runs `then`
// (when given) on the program and ends it; `what` names what it waits for in
// the errors.
double TimeUntil(const fs::path& program, const StartProgram& start, const std::function<bool()>& reached,
                 const std::string& what, const std::function<void(Child& player)>& then = {})
{
    const Clock::time_point started = Clock::now();
    const std::unique_ptr<Child> player = start(program);
    while (!reached()) {
        if (!player->Running()) throw std::runtime_error("the player ended before its " + what);
        if (Clock::now() - started > kStartLimit) throw std::runtime_error("no " + what + " within a minute");
        std::this_thread::sleep_for(1ms);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (then) then(*player);
    player->End();
    return seconds;
}

// Seconds from starting `program` to its first picture shown.
double TimeToFirstPicture(const fs::path& program, PictureCounts& counts, const StartProgram& start)
{
    for (auto& shown : counts.shown)
        shown = 0;
    return TimeUntil(program, start, [&] {
        return std::any_of(std::begin(counts.shown), std::end(counts.shown), [](const auto& shown) { return shown != 0; });
    }, "first picture");
}

// Prints the medians of this build's times, of the floor's and of the
// baseline's (when measured), with their ratios.
void PrintFigures(const char* what, const char* floorWhat, const std::vector<double>& ours,
                  const std::vector<double>& floor, const std::vector<double>& baseline)
{
    const auto line = [](const char* name, const std::vector<double>& times) {
        const double median = Median(times);
        std::printf("%s, median of %zu: %.3f s (min %.3f, max %.3f)\n", name, times.size(), median,
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
        return median;
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const double median = line(what, ours);
    const double floorMedian = line(floorWhat, floor);
    std::printf("ratio to the floor %.2f\n", ratio(median, floorMedian));
    if (baseline.empty()) return;
    const double baselineMedian = line("the baseline", baseline);
    std::printf("the baseline's ratio to the floor %.2f; this build over the baseline %.2f\n",
                ratio(baselineMedian, floorMedian), ratio(median, baselineMedian));
}

// Starts the program (and the baseline, when given) `runs` times in turn,
// each until its first picture is shown; prints the medians against
// ffmpeg's first picture of `pictures`.
int MeasureStartUp(int runs, const std::vector<testkit::MediaFrame>& pictures, const fs::path& work,
                   PictureCounts& counts, const Options& options, const StartProgram& start)
{
    const fs::path stream = work / "first-gop.h264";
    {
        std::ofstream out(stream, std::ios::binary);
        for (size_t i = 0; i < pictures.size() && (i == 0 || !pictures[i].key); ++i)
            out.write(reinterpret_cast<const char*>(pictures[i].bytes.data()),
                      static_cast<std::streamsize>(pictures[i].bytes.size()));
    }
    std::vector<double> ours, baseline, floor;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(TimeToFirstPicture(options.program, counts, start));
        if (!options.baseline.empty()) baseline.push_back(TimeToFirstPicture(options.baseline, counts, start));

        const Clock::time_point decodeStart = Clock::now();
        Child ffmpeg({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", stream.string(), "-frames:v", "1", "-f",
                      "null", "-"},
                     {}, work / "ffmpeg.log");
        while (ffmpeg.Running())
            std::this_thread::sleep_for(1ms);
        floor.push_back(std::chrono::duration<double>(Clock::now() - decodeStart).count());
    }
    PrintFigures("start to the first picture shown", "ffmpeg to its first picture decoded (the floor)", ours, floor,
                 baseline);
    return 0;
}

// The name of a recording of the card's day that starts at `start`
// (recorder seconds) with those channels.
std::string CardFileName(int64_t start, uint16_t channelMask)
{
    return daxfixture::DaxFileName({.year = 2024,
                                    .month = 3,
                                    .day = 1,
                                    .hour = static_cast<int>(start / 3600 % 24),
                                    .minute = static_cast<int>(start / 60 % 60),
                                    .second = static_cast<int>(start % 60),
                                    .channelMask = channelMask});
}

// A card's day folder of `files` one-channel files, four to a recording;
// answers the folder that holds the day.
fs::path WriteCard(const fs::path& folder, int files)
{
    using namespace daxfixture;
    const std::vector<testkit::MediaFrame> picture = testkit::EncodeVideo(
        testkit::VideoOptions{.width = 176, .height = 144, .gop = kFrameRate, .frameRate = kFrameRate}, 1);
    const fs::path day = folder / "2024-03-01";
    fs::create_directories(day);
    const int64_t midnight = RecorderSeconds(2024, 3, 1, 0, 0, 0);
    for (int i = 0; i < files / 4; ++i) {
        const int64_t start = midnight + int64_t{kCardStepSeconds} * i;
        for (int channel = 0; channel < 4; ++channel) {
            DaxRecording recording;
            recording.startSeconds = start;
            recording.endSeconds = start + kCardStepSeconds;
            recording.mediaChannels = static_cast<uint16_t>(1u << channel);
            recording.frames.push_back({DaxFrameType::Key, channel, start * 1000000, picture.front().bytes});
            recording.frames.push_back({DaxFrameType::Info, 0, start * 1000000, GpsData({})});
            WriteDaxFile(day / CardFileName(start, recording.mediaChannels), recording);
        }
    }
    return folder;
}

// A day folder of `files` hard links of one demo recording of four
// channels, each under a name of its own start second; answers the folder
// that holds the day.
fs::path WriteRecordings(const fs::path& folder, int files)
{
    using namespace daxfixture;
    const std::vector<DemoRecording> demo =
        WriteDemoFolder(folder / "demo", DemoOptions{.days = 1, .recordingsPerDay = 1, .channels = 4});
    const fs::path card = folder / "card";
    const fs::path day = card / "2024-03-01";
    fs::create_directories(day);
    const int64_t midnight = RecorderSeconds(2024, 3, 1, 0, 0, 0);
    for (int i = 0; i < files; ++i) {
        fs::create_hard_link(demo.at(0).path, day / CardFileName(midnight + i, 0xF));
    }
    return card;
}

// Preview pictures in the program's temporary folders under `run`.
int PreviewPictures(const fs::path& run)
{
    int count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(run, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("preview") && name.ends_with(".bmp")) ++count;
    }
    return count;
}

// Seconds to open each file of the folder and read its first 64 KiB.
double ReadHeads(const fs::path& folder)
{
    const Clock::time_point started = Clock::now();
    std::vector<char> buffer(65536);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (pread(fd, buffer.data(), buffer.size(), 0) < 0) std::perror("pread");
        close(fd);
    }
    return std::chrono::duration<double>(Clock::now() - started).count();
}

// The thread's state letter (R running or ready for a core, S sleeping,
// ...) from its stat file; nothing once it is gone.
std::optional<char> ThreadState(const fs::path& task)
{
    std::ifstream stat(task / "stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= text.size()) return std::nullopt;
    return text[nameEnd + 2];
}

// The task folder of the program's thread of that name; empty when none.
fs::path ThreadNamed(pid_t pid, const std::string& name)
{
    std::error_code error;
    for (const fs::directory_entry& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return task.path();
    }
    return {};
}

// How the user-interface thread takes the whole findings: its longest
// stretch busy (running, or ready and waiting for a core, with no rest of
// it between; the window answers nothing meanwhile) that reaches past the
// search's end, and its CPU seconds from that end until it rests; and when
// the search ended (its whole findings posted), after the first page.
struct WholeTaken
{
    double longestBusy = 0;
    double cpuSeconds = 0;
    double searchEndAfterPage = 0;
};

constexpr auto kAfterSearch = 2s; // watched at least, after the search ended

// Watches the program's user-interface (main) thread from the first page
// until it rests kAfterSearch or more after its search thread ended,
// looking at its state every millisecond (a rest shorter than that may pass
// unseen).
WholeTaken WatchWholeTaken(Child& player)
{
    const fs::path ui = "/proc/" + std::to_string(player.Pid()) + "/task/" + std::to_string(player.Pid());
    const fs::path search = ThreadNamed(player.Pid(), "search");
    const Clock::time_point page = Clock::now();
    const Clock::time_point limit = page + kStartLimit;
    std::optional<Clock::time_point> searchEnded;
    double cpuAtEnd = CpuSeconds(ui / "stat");
    if (search.empty()) searchEnded = Clock::now();
    Clock::time_point busySince{};
    bool busy = false;
    WholeTaken taken;
    for (;;) {
        if (Clock::now() > limit) throw std::runtime_error("the search did not end within a minute");
        if (!searchEnded && !fs::exists(search)) {
            searchEnded = Clock::now();
            cpuAtEnd = CpuSeconds(ui / "stat");
        }
        const std::optional<char> state = ThreadState(ui);
        if (!state) throw std::runtime_error("the player ended while its search was watched");
        const Clock::time_point at = Clock::now();
        if (*state == 'R' && !busy) busySince = at;
        busy = *state == 'R';
        if (searchEnded && busy)
            taken.longestBusy = std::max(taken.longestBusy, std::chrono::duration<double>(at - busySince).count());
        if (searchEnded && !busy && at - *searchEnded >= kAfterSearch) break;
        std::this_thread::sleep_for(1ms);
    }
    taken.cpuSeconds = CpuSeconds(ui / "stat") - cpuAtEnd;
    taken.searchEndAfterPage = std::chrono::duration<double>(*searchEnded - page).count();
    return taken;
}

// One start on the card's folder: the seconds to the first page of
// previews made, and how the user-interface thread took the whole findings
// after it.
struct PreviewRun
{
    double toPage = 0;
    WholeTaken whole;
};

PreviewRun TimeToPreviews(const fs::path& program, const fs::path& run, const StartProgram& start)
{
    // What an earlier run left (it was ended) does not count.
    for (const fs::directory_entry& entry : fs::directory_iterator(run))
        fs::remove_all(entry.path());
    PreviewRun measured;
    measured.toPage = TimeUntil(
        program, start, [&] { return PreviewPictures(run) >= kPreviewPage; }, "page of previews",
        [&](Child& player) { measured.whole = WatchWholeTaken(player); });
    return measured;
}

// Starts the program (and the baseline, when given) on the card's folder
// `runs` times in turn, each until the first page of previews is made and
// the whole findings were taken; prints the medians against the floor, and
// those of the user-interface thread taking the whole findings.
int MeasurePreviews(int runs, const fs::path& folder, const fs::path& run, const Options& options,
                    const StartProgram& start)
{
    std::vector<PreviewRun> ours, baseline;
    std::vector<double> floor;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(TimeToPreviews(options.program, run, start));
        if (!options.baseline.empty()) baseline.push_back(TimeToPreviews(options.baseline, run, start));
        floor.push_back(ReadHeads(folder / "2024-03-01"));
        std::printf("run %d: load %s\n", i + 1, LoadAverage().c_str());
    }
    const auto values = [](const std::vector<PreviewRun>& runs, const std::function<double(const PreviewRun&)>& of) {
        std::vector<double> taken;
        for (const PreviewRun& measured : runs) taken.push_back(of(measured));
        return taken;
    };
    const auto toPage = [](const PreviewRun& measured) { return measured.toPage; };
    PrintFigures("start to the first page of previews", "opening each file and reading its head (the floor)",
                 values(ours, toPage), floor, values(baseline, toPage));
    const auto whole = [&](const char* what, const std::function<double(const PreviewRun&)>& of) {
        const auto line = [&](const char* name, const std::vector<double>& taken) {
            std::printf("%s %s, median of %zu: %.3f s (min %.3f, max %.3f)\n", name, what, taken.size(),
                        Median(taken), *std::min_element(taken.begin(), taken.end()),
                        *std::max_element(taken.begin(), taken.end()));
        };
        line("this build:", values(ours, of));
        if (!baseline.empty()) line("the baseline:", values(baseline, of));
    };
    whole("start to the search's end (the whole findings posted)",
          [](const PreviewRun& measured) { return measured.toPage + measured.whole.searchEndAfterPage; });
    whole("UI thread's longest busy stretch once the whole findings arrived",
          [](const PreviewRun& measured) { return measured.whole.longestBusy; });
    whole("UI thread's CPU from the search's end until it rests (2 s or more)",
          [](const PreviewRun& measured) { return measured.whole.cpuSeconds; });
    return 0;
}

// What every measurement of a started program shares.
struct Bench
{
    const Options& options;
    PictureCounts& counts;
    pid_t screen;
    const cpu_set_t& playerCores;
    const StartProgram& start;
    const fs::path& recording;
    const fs::path& work;
    const fs::path& playerLog;
    const std::string& display;
};

std::uint64_t TotalShown(const PictureCounts& counts)
{
    std::uint64_t total = 0;
    for (const auto& shown : counts.shown)
        total += shown;
    return total;
}

// Waits until every channel of the started program showed a picture;
// answers the seconds from `started`.
double WaitForEveryChannel(Child& player, const Bench& bench, Clock::time_point started)
{
    auto allShown = [&] {
        for (int c = 0; c < bench.options.channels; ++c)
            if (bench.counts.shown[c] == 0) return false;
        return true;
    };
    while (!allShown()) {
        if (!player.Running()) {
            PrintTail(bench.playerLog);
            throw std::runtime_error("the player ended before every channel showed a picture");
        }
        if (Clock::now() - started > kStartLimit) {
            PrintTail(bench.playerLog);
            throw std::runtime_error("not every channel showed a picture within a minute");
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void ResetCounts(PictureCounts& counts)
{
    for (int c = 0; c < kChannels; ++c)
        counts.handed[c] = counts.painted[c] = counts.shown[c] = counts.late[c] = 0;
    counts.recordingBytesRead = 0;
}

// Plays the whole recording with `program`, then leaves it standing at its
// end for kStandAtEnd; prints the bytes it read from the recording up to
// the end (its last picture shown) and while standing there.
int MeasureReads(const fs::path& program, const Bench& bench)
{
    ResetCounts(bench.counts);
    const Clock::time_point started = Clock::now();
    const std::unique_ptr<Child> player = bench.start(program);
    WaitForEveryChannel(*player, bench, started);
    // At the end no channel shows a new picture any more; a pause of the
    // window before the recording's length passed is not the end.
    const Clock::time_point playEnds = Clock::now() + std::chrono::seconds(bench.options.seconds);
    std::uint64_t shown = TotalShown(bench.counts);
    Clock::time_point changed = Clock::now();
    while (Clock::now() - changed < kQuietAtEnd || Clock::now() < playEnds) {
        if (!player->Running()) throw std::runtime_error("the player ended before the recording's end");
        if (Clock::now() - started > kStartLimit + std::chrono::seconds(bench.options.seconds))
            throw std::runtime_error("the recording did not come to its end");
        std::this_thread::sleep_for(20ms);
        if (const std::uint64_t now = TotalShown(bench.counts); now != shown) {
            shown = now;
            changed = Clock::now();
        }
    }
    const std::uint64_t toEnd = bench.counts.recordingBytesRead;
    std::this_thread::sleep_for(kStandAtEnd);
    const std::uint64_t standing = bench.counts.recordingBytesRead - toEnd;
    const pid_t pid = player->Pid();
    const int status = player->End();
    const double size = static_cast<double>(fs::file_size(bench.recording));
    std::printf("player %s (pid %d) on %s (%.0f bytes, %d s of %d channels)\n", program.c_str(),
                static_cast<int>(pid), bench.recording.filename().c_str(), size, bench.options.seconds,
                bench.options.channels);
    std::printf("pictures shown per channel             %.1f (%d due)\n",
                static_cast<double>(shown) / bench.options.channels, bench.options.seconds * kFrameRate);
    std::printf("recording read to its end              %llu bytes, %.3f times its size\n",
                static_cast<unsigned long long>(toEnd), static_cast<double>(toEnd) / size);
    std::printf("read while standing at its end %.0f s   %llu bytes\n",
                std::chrono::duration<double>(kStandAtEnd).count(),
                static_cast<unsigned long long>(standing));
    std::printf("player exit status %d\n", status);
    return status == 0 ? 0 : 1;
}

// Plays `program` on the recording and prints the figures of --seconds of
// play once every channel showed a picture and kSettle passed.
int MeasurePlay(const fs::path& program, const Bench& bench)
{
    const Options& options = bench.options;
    PictureCounts& counts = bench.counts;
    const cpu_set_t& playerCores = bench.playerCores;
    ResetCounts(counts);
    const std::string loadBefore = LoadAverage();
    const Clock::time_point started = Clock::now();
    const std::unique_ptr<Child> playerChild = bench.start(program);
    Child& player = *playerChild;
    const double firstSeconds = WaitForEveryChannel(player, bench, started);
    if (options.fullScreen) ShowFullScreen(bench.display, counts, bench.work / "xdotool.log");
    std::this_thread::sleep_for(kSettle);

    const Sample begin = Take(counts, player.Pid(), bench.screen, playerCores);
    double residentMax = begin.player.residentMiB;
    Sample end = begin;
    for (int second = 0; second < options.seconds; ++second) {
        std::this_thread::sleep_until(begin.at + std::chrono::seconds(second + 1));
        end = Take(counts, player.Pid(), bench.screen, playerCores);
        residentMax = std::max(residentMax, end.player.residentMiB);
    }
    if (!player.Running()) throw std::runtime_error("the player ended while measured");
    const std::string loadAfter = LoadAverage();
    if (!options.screenshot.empty()) {
        Child grab({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", options.screen,
                    "-i", bench.display, "-frames:v", "1", options.screenshot.string()},
                   {}, bench.work / "ffmpeg.log");
        while (grab.Running())
            std::this_thread::sleep_for(50ms);
    }
    const int paneWidth = counts.paneWidth;
    const int paneHeight = counts.paneHeight;
    const int status = player.End();

    const double wall = std::chrono::duration<double>(end.at - begin.at).count();
    double shownMin = 1e9, shownMax = 0, shownSum = 0, handedSum = 0, paintedSum = 0;
    std::uint64_t late = 0;
    for (int c = 0; c < options.channels; ++c) {
        const double shown = static_cast<double>(end.shown[c] - begin.shown[c]) / wall;
        shownMin = std::min(shownMin, shown);
        shownMax = std::max(shownMax, shown);
        shownSum += shown;
        handedSum += static_cast<double>(end.handed[c] - begin.handed[c]) / wall;
        paintedSum += static_cast<double>(end.painted[c] - begin.painted[c]) / wall;
        late += end.late[c] - begin.late[c];
    }
    std::printf("player %s on %s, %s; cores %s; screen %s, channel pane %dx%d\n", program.c_str(),
                bench.recording.filename().c_str(), options.stream.empty() ? "bars" : options.stream.c_str(),
                options.cores.empty() ? "not held" : options.cores.c_str(), options.screen.c_str(), paneWidth,
                paneHeight);
    std::printf("every channel showed a picture %.1f s after the start; measured for %.1f s, %.0f s later\n",
                firstSeconds, wall, std::chrono::duration<double>(kSettle).count());
    std::printf("load average before %s, after %s\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("pictures shown per second per channel  %.1f (min %.1f, max %.1f; %d due)\n",
                shownSum / options.channels, shownMin, shownMax, kFrameRate);
    std::printf("pictures drawn by the core per s/ch    %.1f\n", handedSum / options.channels);
    std::printf("paints with a picture per s/ch         %.1f\n", paintedSum / options.channels);
    std::printf("shown over %d ms past their clock time %llu (all channels; %.1f per s/ch)\n",
                playerbench::kLateMs, static_cast<unsigned long long>(late),
                static_cast<double>(late) / wall / options.channels);
    const double cpu = (end.player.cpuSeconds - begin.player.cpuSeconds) / wall;
    // Per picture, the cost stays comparable when a busy machine holds the
    // rate down.
    std::printf("player CPU seconds per second          %.2f (%.2f ms per picture shown)\n", cpu,
                shownSum > 0 ? 1000 * cpu / shownSum : 0.0);
    std::vector<std::pair<double, std::string>> threads;
    for (const auto& [name, seconds] : end.playerThreads) {
        const auto before = begin.playerThreads.find(name);
        threads.emplace_back((seconds - (before != begin.playerThreads.end() ? before->second : 0)) / wall,
                             name);
    }
    std::sort(threads.rbegin(), threads.rend());
    std::printf("  by thread:");
    for (const auto& [seconds, name] : threads)
        if (seconds >= 0.005) std::printf(" %s %.2f;", name.c_str(), seconds);
    std::printf("\n");
    std::printf("player threads ready, waiting for a core %.2f s per second\n",
                (end.playerWaiting - begin.playerWaiting) / wall);
    std::printf("player's %d cores busy %.2f s per second, other processes' share %.2f\n",
                CPU_COUNT(&playerCores), (end.coresBusy - begin.coresBusy) / wall,
                (end.coresBusy - begin.coresBusy) / wall - cpu);
    std::printf("player resident MiB while playing      %.0f (most %.0f, peak of the run %.0f)\n",
                end.player.residentMiB, residentMax, end.player.peakMiB);
    std::printf("virtual screen CPU seconds per second  %.2f\n",
                (end.screen.cpuSeconds - begin.screen.cpuSeconds) / wall);
    std::printf("player exit status %d\n", status);
    return status == 0 ? 0 : 1;
}
int Run(const Options& options, const fs::path& counter)
{
    if (!fs::exists(options.program)) throw std::runtime_error(options.program.string() + " not found");
    if (!fs::exists(counter)) throw std::runtime_error(counter.string() + " not found");
    const std::optional<cpu_set_t> cores =
        options.cores.empty() ? std::nullopt : std::optional<cpu_set_t>(CoreSet(options.cores));
    // The cores the player may run on.
    cpu_set_t playerCores;
    if (cores)
        playerCores = *cores;
    else if (sched_getaffinity(0, sizeof playerCores, &playerCores) != 0)
        throw std::runtime_error("no affinity");

    testsupport::TempDir work;
    fs::path recording;
    if (options.previews > 0) {
        std::printf("Writing a folder of %d files...\n", options.files);
        recording = options.recordings ? WriteRecordings(work.Path(), options.files)
                                       : WriteCard(work.Path() / "card", options.files);
    } else {
        const int recordingSeconds = options.toEnd ? options.seconds : options.seconds + kStartSeconds;
        std::printf("Writing %d s of %d channels of %dx%d at %d fps (%s)...\n", recordingSeconds,
                    options.channels, options.width, options.height, kFrameRate,
                    options.stream.empty() ? "bars" : options.stream.c_str());
        recording = WriteRecording(work.Path() / "recordings", Pictures(options, recordingSeconds),
                                   options.channels, options.gps);
    }

    // The shared counters, zero-filled.
    const fs::path countsPath = work.Path() / "picture-counts";
    const int fd = open(countsPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, sizeof(PictureCounts)) != 0)
        throw std::runtime_error("cannot make the counter file");
    void* shared = mmap(nullptr, sizeof(PictureCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (shared == MAP_FAILED) throw std::runtime_error("cannot map the counter file");
    auto& counts = *static_cast<PictureCounts*>(shared);
    struct stat status{};
    if (stat(recording.c_str(), &status) != 0)
        throw std::runtime_error("cannot examine " + recording.string());
    counts.recordingDevice = status.st_dev;
    counts.recordingInode = status.st_ino;

    std::optional<Child> screen;
    const std::string display = StartScreen(screen, options.screen, work.Path() / "xvfb.log");

    const fs::path home = work.Path() / "home";
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    if (options.toEnd) {
        // The program's settings, but standing at the end instead of playing
        // the group again.
        const fs::path settings = home / "config" / "ZorvanePlayer";
        fs::create_directories(settings);
        for (const fs::path& folder : {home / "config", settings})
            fs::permissions(folder, fs::perms::owner_all);
        for (const fs::path& program : {options.program, options.baseline})
            if (!program.empty() && fs::exists(program.parent_path() / "Player.ini")) {
                fs::copy_file(program.parent_path() / "Player.ini", settings / "Player.ini",
                              fs::copy_options::overwrite_existing);
                break;
            }
        std::ofstream(settings / "Player.ini", std::ios::app) << "\n[VIDEO]\nLOOP=0\n";
    }
    const fs::path playerLog = work.Path() / "player.log";
    const auto startProgram = [&](const fs::path& program) {
        return std::make_unique<Child>(
            std::vector<std::string>{program.string(), recording.string()},
            std::vector<std::pair<std::string, std::string>>{{"DISPLAY", display},
                                                             {"HOME", home.string()},
                                                             {"XDG_CONFIG_HOME", (home / "config").string()},
                                                             {"XDG_DATA_HOME", (home / "data").string()},
                                                             {"XDG_RUNTIME_DIR", (home / "run").string()},
                                                             {"SDL_AUDIODRIVER", "dummy"},
                                                             {"QT_QPA_PLATFORM", ""},
                                                             {"WAYLAND_DISPLAY", ""},
                                                             {"LD_PRELOAD", counter.string()},
                                                             {playerbench::kCountsVariable, countsPath.string()},
                                                             {playerbench::kReadLogVariable, options.readLog.string()}},
            playerLog, -1, cores ? &*cores : nullptr);
    };
    if (options.startups > 0 || options.previews > 0) {
        int result = 0;
        try {
            result = options.startups > 0
                         ? MeasureStartUp(options.startups, Pictures(options, 1), work.Path(), counts, options,
                                          startProgram)
                         : MeasurePreviews(options.previews, recording, home / "run", options, startProgram);
        } catch (const std::exception&) {
            // Why the program ended, or what it did last.
            PrintTail(playerLog);
            throw;
        }
        munmap(shared, sizeof(PictureCounts));
        return result;
    }
    const Bench bench{options,   counts,          screen->Pid(), playerCores, startProgram,
                      recording, work.Path(),     playerLog,     display};
    int result = 0;
    for (int run = 0; run < options.runs; ++run)
        for (const fs::path& program : {options.program, options.baseline}) {
            if (program.empty()) continue;
            result |= options.toEnd ? MeasureReads(program, bench) : MeasurePlay(program, bench);
        }
    munmap(shared, sizeof(PictureCounts));
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const fs::path binFolder = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
        const Options options = ParseOptions(argc, argv, binFolder);
        const fs::path counter =
            fs::read_symlink("/proc/self/exe").parent_path() / "libplayer_picture_counter.so";
        return Run(options, counter);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "player_bench: %s\n", error.what());
        return 1;
    }
}
