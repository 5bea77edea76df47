// zorvane-playclient: a client of the playback interface without a window.
// It checks a folder, searches it, opens its first recording group, plays it
// for a while on the off-screen display with the sound going nowhere,
// captures one picture per channel and prints what it found and played.
//
//   zorvane-playclient <folder> [seconds (5)] [capture folder]
//
// Pictures go to the capture folder, by default "Capture/" in the user's
// data folder. Exit status: 0 played, 1 usage, 2 nothing to play.

#include "AVPlay.h"
#include "FennardTest.h"
#include "UserFolders.h"
#include "WinWindow.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Found
{
    std::vector<_tagRecDay> days;
    std::vector<_tagRecGroup> groups;
    int events = 0;
};

// Counted on the core's threads.
struct Played
{
    std::atomic<int> decoded[AVPLAY_MAX_CHANNELS] = {};
    std::atomic<int> drawn[AVPLAY_MAX_CHANNELS] = {};
    std::atomic<int> gpsPoints = 0;
    std::atomic<int> ended = 0;
};

void __stdcall OnDay(const _tagRecDay* day, void* user)
{
    static_cast<Found*>(user)->days.push_back(*day);
}

void __stdcall OnGroup(const _tagRecGroup* group, void* user)
{
    static_cast<Found*>(user)->groups.push_back(*group);
}

void __stdcall OnEvent(int, void* user)
{
    ++static_cast<Found*>(user)->events;
}

int __stdcall OnPicture(int channel, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int, int64_t, int,
                        void* user)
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

// Plays the group for up to `seconds` (less when it ends) and captures.
int PlayGroup(const char* plugin, const _tagRecGroup& group, int seconds, const std::string& captureFolder)
{
    const int count = std::min<int>(std::max<int>(group.count, 0), kMaxGroupChannels);
    std::vector<HWND> windows;
    for (int i = 0; i < count; ++i) {
        windows.push_back(RegisterWindow(nullptr, {}));
        SetWindowClientSize(windows.back(), 352, 288);
    }
    CMulPlay* h = nullptr;
    const int opened = AVPLAY_OpenFile(plugin, group.path, group.channel, windows.data(), count, nullptr, 0, 0, &h);
    if (opened != 0) {
        std::printf("open: failed (%d)%s\n", opened, opened == 2 ? ", locked by a password" : "");
        for (HWND wnd : windows) UnregisterWindow(wnd);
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
    const auto start = std::chrono::steady_clock::now();
    while (played.ended == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int playedMs = 0;
    AVPLAY_GetPlayTime(h, &playedMs);
    AVPLAY_Stop(h);

    std::printf("played: %d ms%s\n", playedMs, played.ended != 0 ? " (to the end)" : "");
    for (int channel = 0; channel < count; ++channel) {
        int width = 0, height = 0;
        AVPLAY_GetVideoSize(h, channel, &width, &height);
        const std::string path = captureFolder + "channel" + std::to_string(channel + 1) + ".jpg";
        const bool captured = AVPLAY_CaptureJPEG(h, channel, path.c_str()) == 0;
        std::printf("  channel %d: %dx%d, %d pictures decoded, %d drawn, capture %s\n", group.channel[channel] + 1,
                    width, height, played.decoded[channel].load(), played.drawn[channel].load(),
                    captured ? path.c_str() : "failed");
    }
    std::printf("GPS points received: %d\n", played.gpsPoints.load());
    AVPLAY_CloseFile(h);
    for (HWND wnd : windows) UnregisterWindow(wnd);
    return 0;
}

int Run(const std::string& folder, int seconds, const std::string& captureFolder)
{
    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    const int checked = AVPLAY_CheckFolder(folder.c_str(), nullptr, 0, 0, plugin, &terminal, &ioName);
    if (checked != 0) {
        std::printf("folder %s: no plug-in reads it (%d)\n", folder.c_str(), checked);
        return 2;
    }
    std::printf("folder %s: read by %s\n", folder.c_str(), plugin);

    Found found;
    AVPLAY_SearchDay(folder.c_str(), plugin, &found, OnDay);
    // A folder without day folders is searched as one day.
    if (found.days.empty()) {
        AVPLAY_SearchFile(folder.c_str(), plugin, &found, OnGroup);
        AVPLAY_SearchEvent(folder.c_str(), plugin, &found, OnEvent);
    }
    for (const _tagRecDay& day : std::vector<_tagRecDay>(found.days)) {
        AVPLAY_SearchFile(day.folder, plugin, &found, OnGroup);
        AVPLAY_SearchEvent(day.folder, plugin, &found, OnEvent);
    }
    std::printf("days: %zu\n", found.days.size());
    for (const _tagRecDay& day : found.days)
        std::printf("  %04d-%02d-%02d %s\n", int{day.year}, int{day.month}, int{day.day}, day.folder);
    std::printf("groups: %zu, events: %d\n", found.groups.size(), found.events);
    for (const _tagRecGroup& group : found.groups)
        std::printf("  %04d-%02d-%02d %02d:%02d:%02d %d ms, %d channel(s)%s\n", group.start.wYear,
                    group.start.wMonth, group.start.wDay, group.start.wHour, group.start.wMinute,
                    group.start.wSecond, int{group.durationMs}, int{group.count}, group.alarm != 0 ? ", alarm" : "");
    if (found.groups.empty()) return 2;
    return PlayGroup(plugin, found.groups.front(), seconds, captureFolder);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s <folder> [seconds] [capture folder]\n", argv[0]);
        return 1;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string captureFolder =
        argc > 3 ? AsFolder(argv[3]) : CUserFolders::DataPath("Capture/");
    if (seconds < 1 || captureFolder.empty() || !CUserFolders::MakeFolders(captureFolder)) {
        std::fprintf(stderr, "%s: bad play time or capture folder\n", argv[0]);
        return 1;
    }
    FennardUseSoundSink(FennardSoundSink::Null);
    AVPLAY_Initialize();
    const int result = Run(AsFolder(argv[1]), seconds, captureFolder);
    AVPLAY_UnInitialize();
    return result;
}
