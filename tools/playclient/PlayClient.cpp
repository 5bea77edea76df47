// zorvane-playclient: a client of the playback interface without a window.
// It checks a folder, searches it, opens its first recording group, plays
// the given seconds of it (counted in play time, so a busy machine plays as
// much as an idle one, and on until every channel has shown a picture or the
// group ends) on the off-screen display with the sound going nowhere,
// captures one picture per channel and prints what it found and played.
//
//   zorvane-playclient <folder, disk image or disk> [seconds (5)] [capture folder]
//   zorvane-playclient --check <file> <folder, disk image or disk>   (ReadCheck.h)
//
// Pictures go to the capture folder, by default "Capture/" in the user's
// data folder, under names that never replace earlier captures; without a
// usable user data folder it says so and plays without capturing. What
// could not be read (folders, files, damaged data passed over) and every
// file the search left out is printed with its reason. Exit status: 0 played, 1 usage, 2 nothing to play.

#include "AVPlay.h"
#include "ClientSearch.h"
#include "FennardTest.h"
#include "LogText.h"
#include "ReadCheck.h"
#include "ReadProblems.h"
#include "UserFolders.h"
#include "WinWindow.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr int kMaxSeconds = 86400;
// A play whose time and pictures have not moved for this long is taken as
// stalled.
constexpr auto kStalledAfter = std::chrono::seconds(30);
// Suffixes tried after a capture name that is taken.
constexpr int kMaxCaptureSuffix = 999;

// Counted on the core's threads.
struct Played
{
    std::atomic<int> decoded[AVPLAY_MAX_CHANNELS] = {};
    std::atomic<int> drawn[AVPLAY_MAX_CHANNELS] = {};
    std::atomic<int> gpsPoints = 0;
    std::atomic<int> ended = 0;
};

int __stdcall OnPicture(int channel, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int,
                        int64_t, int, void* user)
{
    ++static_cast<Played*>(user)->decoded[channel];
    return 0;
}

void __stdcall OnDrawn(int channel, HDC, int, int, int, int, int, int, int, void* user)
{
    ++static_cast<Played*>(user)->drawn[channel];
}

void __stdcall OnInfo(int, const char* data, int length, int64_t, void* user)
{
    if (length > 0 && (data[0] & INFO_FLAG_GPS) != 0) ++static_cast<Played*>(user)->gpsPoints;
}

int __stdcall OnEnd(int, void* user)
{
    static_cast<Played*>(user)->ended = 1;
    return 0;
}

std::string AsFolder(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The seconds argument: digits only, 1 to kMaxSeconds.
std::optional<int> ParseSeconds(const char* text)
{
    if (text == nullptr || *text == '\0') return std::nullopt;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        value = value * 10 + (*p - '0');
        if (value > kMaxSeconds) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return static_cast<int>(value);
}

// Why the folder cannot be searched, or nothing when it can be tried.
std::optional<std::string> FolderProblem(const std::string& folder)
{
    if (folder.size() >= static_cast<size_t>(MAX_PATH)) return "the path is longer than 259 bytes";
    struct stat info
    {
    };
    if (stat(folder.c_str(), &info) != 0) return std::strerror(errno);
    // A recorder disk is given as its image file or block device.
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
        return "not a folder, disk image or disk";
    return std::nullopt;
}

// Captures the channel's picture under a name no earlier capture has: the
// core creates the file exclusively, so a name taken meanwhile is never
// replaced. The path, or empty when the capture failed.
std::string Capture(CMulPlay* h, int channel, const std::string& folder, const std::string& stem)
{
    for (int suffix = 1; suffix <= kMaxCaptureSuffix; ++suffix) {
        const std::string path = folder + stem + (suffix == 1 ? "" : "-" + std::to_string(suffix)) + ".jpg";
        struct stat info
        {
        };
        if (lstat(path.c_str(), &info) == 0) continue;
        return AVPLAY_CaptureJPEG(h, channel, path.c_str()) == 0 ? path : std::string();
    }
    return {};
}

// Plays `seconds` of the group (less when it ends or stalls, more until each
// channel has a picture to capture) and captures into the folder (none when
// it is empty).
int PlayGroup(const char* plugin, const _tagRecGroup& group, int seconds, const std::string& captureFolder,
              HeardProblems& problems)
{
    const int count = std::min<int>(std::max<int>(group.count, 0), kMaxGroupChannels);
    std::vector<HWND> windows;
    for (int i = 0; i < count; ++i) {
        windows.push_back(RegisterWindow(nullptr, {}));
        SetWindowClientSize(windows.back(), 352, 288);
    }
    CMulPlay* h = nullptr;
    const int opened =
        AVPLAY_OpenFile(plugin, group.path, group.channel, windows.data(), count, nullptr, 0, 0, &h);
    if (opened != 0) {
        std::printf("open: failed (%d)%s\n", opened, opened == 2 ? ", locked by a password" : "");
        problems.Print();
        for (HWND wnd : windows)
            UnregisterWindow(wnd);
        return 2;
    }
    Played played;
    AVPLAY_SetDecCallBack(h, &played, OnPicture);
    AVPLAY_SetDisplayCallBack(h, &played, OnDrawn);
    AVPLAY_SetBFrameCallBack(h, &played, OnInfo);
    AVPLAY_SetEndCallBack(h, &played, OnEnd);
    _tagRecFileInfo info{};
    AVPLAY_GetFileInfo(h, &info);
    std::printf("open: %d channel(s), %d ms\n", count, int{info.durationMs});

    AVPLAY_PlaySound(h, 0);
    AVPLAY_Play(h);
    // The play time counts, not the clock: on a busy machine the first
    // pictures come late. The group clock does not wait for a channel that
    // is behind, so a channel may not have decoded its first picture when
    // the time is played; a capture needs one, and the group's end says
    // that no more will come.
    const auto everyChannelDecoded = [&] {
        return std::all_of(played.decoded, played.decoded + count, [](const auto& n) { return n > 0; });
    };
    int playedMs = 0;
    int lastMs = -1;
    int lastDecoded = -1;
    auto movedAt = std::chrono::steady_clock::now();
    while (played.ended == 0) {
        AVPLAY_GetPlayTime(h, &playedMs);
        if (playedMs >= seconds * 1000 && everyChannelDecoded()) break;
        const int decoded = std::accumulate(played.decoded, played.decoded + count, 0);
        if (playedMs != lastMs || decoded != lastDecoded) {
            lastMs = playedMs;
            lastDecoded = decoded;
            movedAt = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - movedAt > kStalledAfter) {
            std::printf("play: stalled at %d ms\n", playedMs);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    AVPLAY_GetPlayTime(h, &playedMs);
    AVPLAY_Stop(h);

    std::printf("played: %d ms%s\n", playedMs, played.ended != 0 ? " (to the end)" : "");
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", group.start.wYear, group.start.wMonth,
                  group.start.wDay, group.start.wHour, group.start.wMinute, group.start.wSecond);
    for (int channel = 0; channel < count; ++channel) {
        int width = 0, height = 0;
        AVPLAY_GetVideoSize(h, channel, &width, &height);
        const std::string stem = std::string(stamp) + "-channel" + std::to_string(group.channel[channel] + 1);
        const std::string captured =
            captureFolder.empty() ? std::string() : Capture(h, channel, captureFolder, stem);
        std::printf("  channel %d: %dx%d, %d pictures decoded, %d drawn, capture %s\n",
                    group.channel[channel] + 1, width, height, played.decoded[channel].load(),
                    played.drawn[channel].load(),
                    captureFolder.empty() ? "not taken"
                    : captured.empty()    ? "failed"
                                          : Shown(captured).c_str());
    }
    std::printf("GPS points received: %d\n", played.gpsPoints.load());
    AVPLAY_CloseFile(h);
    for (HWND wnd : windows)
        UnregisterWindow(wnd);
    std::printf("damaged ranges skipped: %d\n", problems.DamagedRanges());
    problems.Print();
    return 0;
}

int Run(const std::string& folder, int seconds, const std::string& captureFolder)
{
    struct stat info
    {
    };
    const bool disk = stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    HeardProblems problems(disk ? folder : std::string());
    if (const auto problem = FolderProblem(folder)) {
        std::printf("folder %s: cannot be read: %s\n", Shown(folder).c_str(), problem->c_str());
        return 2;
    }
    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    const int checked = AVPLAY_CheckFolder(folder.c_str(), nullptr, 0, 0, plugin, &terminal, &ioName);
    if (checked != 0) {
        std::printf("folder %s: no plug-in reads it (%d)\n", Shown(folder).c_str(), checked);
        problems.Print();
        return 2;
    }
    std::printf("folder %s: read by %s\n", Shown(folder).c_str(), plugin);

    const Found found = SearchFolder(folder, plugin);
    std::printf("days: %zu\n", found.days.size());
    for (const _tagRecDay& day : found.days)
        std::printf("  %04d-%02d-%02d %s\n", int{day.year}, int{day.month}, int{day.day},
                    Shown(day.folder).c_str());
    std::printf("groups: %zu, events: %d\n", found.groups.size(), found.events);
    for (const _tagRecGroup& group : found.groups)
        std::printf("  %04d-%02d-%02d %02d:%02d:%02d %d ms, %d channel(s)%s\n", group.start.wYear,
                    group.start.wMonth, group.start.wDay, group.start.wHour, group.start.wMinute,
                    group.start.wSecond, int{group.durationMs}, int{group.count},
                    group.alarm != 0 ? ", alarm" : "");
    problems.Print();
    if (found.groups.empty()) return 2;
    return PlayGroup(plugin, found.groups.front(), seconds, captureFolder, problems);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--check") == 0) {
        FennardUseSoundSink(FennardSoundSink::Null);
        AVPLAY_Initialize();
        const std::filesystem::path folder = argv[3];
        const int result =
            RunReadCheck(std::filesystem::is_directory(folder) ? AsFolder(argv[3]) : argv[3], argv[2]);
        AVPLAY_UnInitialize();
        return result;
    }
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s <folder, disk image or disk> [seconds] [capture folder]\n", argv[0]);
        return 1;
    }
    const std::optional<int> seconds = argc > 2 ? ParseSeconds(argv[2]) : std::optional<int>(5);
    if (!seconds) {
        std::fprintf(stderr, "%s: the play time must be a whole number of seconds from 1 to %d, not '%s'\n",
                     argv[0], kMaxSeconds, Shown(argv[2]).c_str());
        return 1;
    }
    std::string captureFolder;
    std::string problem;
    if (argc > 3) {
        captureFolder = AsFolder(std::filesystem::absolute(argv[3]).string());
        if (!CUserFolders::MakeFolders(captureFolder, &problem)) {
            std::fprintf(stderr, "%s: capture folder %s: %s\n", argv[0], Shown(captureFolder).c_str(),
                         Shown(problem).c_str());
            return 1;
        }
    } else {
        captureFolder = CUserFolders::DataPath("Capture/", &problem);
        if (captureFolder.empty()) std::printf("captures: not taken: %s\n", Shown(problem).c_str());
    }
    FennardUseSoundSink(FennardSoundSink::Null);
    AVPLAY_Initialize();
    // A disk image or a disk keeps its name; anything else is a folder.
    std::error_code error;
    const auto type = std::filesystem::status(argv[1], error).type();
    const bool disk =
        type == std::filesystem::file_type::regular || type == std::filesystem::file_type::block;
    const std::string path = disk ? std::string(argv[1]) : AsFolder(argv[1]);
    const int result = Run(path, *seconds, captureFolder);
    AVPLAY_UnInitialize();
    return result;
}
