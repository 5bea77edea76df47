#include "ReadCheck.h"

#include "AVConvert.h"
#include "AVPlay.h"
#include "ClientSearch.h"
#include "WinWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr int kFourTimes = 2;           // the rate code of four times speed
constexpr int kWaitMarginSeconds = 120; // beyond the group's own time, for slow builds

struct Play
{
    int channel = 0; // the group's channel that reads the file
    std::atomic<int> pictures = 0;
    std::atomic<int64_t> firstPts = INT64_MIN;
    std::atomic<int64_t> lastPts = INT64_MIN;
    std::atomic<int> ended = 0;
};

int __stdcall OnPicture(int channel, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int,
                        int64_t pts, int, void* user)
{
    auto* play = static_cast<Play*>(user);
    if (channel != play->channel) return 0;
    ++play->pictures;
    int64_t first = INT64_MIN;
    play->firstPts.compare_exchange_strong(first, pts);
    play->lastPts = std::max(play->lastPts.load(), pts);
    return 0;
}

int __stdcall OnEnd(int, void* user)
{
    static_cast<Play*>(user)->ended = 1;
    return 0;
}

struct Conversion
{
    std::atomic<int> endType = -1;
    std::atomic<int> position = 0;
};

void __stdcall OnConvert(int type, int value, void* user)
{
    auto* conversion = static_cast<Conversion*>(user);
    if (type == CAVConvert::kPosition) conversion->position = value;
    if (type == CAVConvert::kEnd || type == CAVConvert::kFailed) {
        conversion->position = value;
        conversion->endType = type;
    }
}

bool WaitFor(const std::atomic<int>& flag, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (flag.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return flag.load() != 0;
}

// The group that holds the file and the channel that reads it; for a disk
// (the file is the folder) its first group.
const _tagRecGroup* GroupOf(const Found& found, const std::string& file, bool disk, int& channel)
{
    for (const _tagRecGroup& group : found.groups) {
        const int count = std::clamp<int>(group.count, 0, kMaxGroupChannels);
        for (int i = 0; i < count; ++i) {
            if (file == group.path[i] || (disk && i == 0)) {
                channel = i;
                return &group;
            }
        }
    }
    return nullptr;
}

void CheckPlay(const char* plugin, const _tagRecGroup& group, Play& play)
{
    const int count = std::clamp<int>(group.count, 0, kMaxGroupChannels);
    std::vector<HWND> windows;
    for (int i = 0; i < count; ++i) {
        windows.push_back(RegisterWindow(nullptr, {}));
        SetWindowClientSize(windows.back(), 352, 288);
    }
    CMulPlay* h = nullptr;
    const int opened =
        AVPLAY_OpenFile(plugin, group.path, group.channel, windows.data(), count, nullptr, 0, 0, &h);
    std::printf("open=%d\n", opened);
    if (opened == 0) {
        AVPLAY_SetDecCallBack(h, &play, OnPicture);
        AVPLAY_SetEndCallBack(h, &play, OnEnd);
        // Play starts at the normal rate.
        AVPLAY_Play(h);
        AVPLAY_SetPlayRate(h, kFourTimes);
        WaitFor(play.ended, group.durationMs / 4000 + kWaitMarginSeconds);
        int playedMs = 0;
        AVPLAY_GetPlayTime(h, &playedMs);
        std::printf("ended=%d\nplayed_ms=%d\npictures=%d\n", play.ended.load(), playedMs,
                    play.pictures.load());
        const int64_t first = play.firstPts.load();
        std::printf("last_picture_ms=%lld\n",
                    first == INT64_MIN ? -1LL : static_cast<long long>((play.lastPts.load() - first) / 1000));
        // On the recording's own clock: where play ended, whatever it began with.
        std::printf("last_picture_at_ms=%lld\n",
                    first == INT64_MIN ? -1LL : static_cast<long long>(play.lastPts.load() / 1000));
        // Seeks and steps must answer and leave the player usable.
        AVPLAY_Pause(h, 1);
        std::printf("seek=%d\n", AVPLAY_SetPlayTime(h, std::max(0, int{group.durationMs}) / 2));
        int steps = 0;
        for (int i = 0; i < 3; ++i)
            steps += AVPLAY_PlayOneFrame(h, 0, 0);
        steps += AVPLAY_PlayOneFrame(h, 0, 1);
        steps += AVPLAY_PlayOneFrame(h, 1, 0);
        std::printf("steps=%d\n", steps);
        AVPLAY_Stop(h);
        AVPLAY_CloseFile(h);
    }
    for (HWND wnd : windows)
        UnregisterWindow(wnd);
}

void CheckConversion(const char* plugin, const _tagRecGroup& group, int channel)
{
    std::error_code error;
    std::string folderTemplate =
        (std::filesystem::temp_directory_path(error) / "zv-readcheck-XXXXXX").string();
    if (error || mkdtemp(folderTemplate.data()) == nullptr) {
        std::printf("convert=none\n");
        return;
    }
    const std::filesystem::path folder = folderTemplate;
    char files[1][MAX_PATH] = {};
    std::memcpy(files[0], group.path[channel], MAX_PATH);
    int channels[1] = {group.channel[channel]};
    int width = 0, height = 0;
    CAVConvert* handle = nullptr;
    Conversion conversion;
    const int opened =
        AVPLAY_OpenConvert(plugin, files, channels, 1, 0, 0, nullptr, 0, &width, &height, &handle);
    const std::string out = (folder / "out.mp4").string();
    if (opened == 0) {
        AVPLAY_SetConvertCallBack(handle, &conversion, OnConvert);
        if (AVPLAY_StartConvert(handle, 0, std::max(1, int{group.durationMs}), out.c_str(), 0) == 0) {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::seconds(group.durationMs / 1000 + kWaitMarginSeconds);
            while (conversion.endType.load() < 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            AVPLAY_StopConvert(handle);
        }
        AVPLAY_CloseConvert(handle);
    }
    const int endType = conversion.endType.load();
    std::printf("convert=%s\nconvert_ms=%d\n",
                endType == CAVConvert::kEnd      ? "end"
                : endType == CAVConvert::kFailed ? "failed"
                                                 : "none",
                conversion.position.load());
    std::filesystem::remove_all(folder, error);
}

} // namespace

int RunReadCheck(const std::string& folder, const std::string& file)
{
    const bool disk = !std::filesystem::is_directory(folder);
    HeardProblems problems(disk ? folder : std::string());
    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    const int checked = AVPLAY_CheckFolder(folder.c_str(), nullptr, 0, 0, plugin, &terminal, &ioName);
    std::printf("folder_check=%d\n", checked);
    int status = 2;
    if (checked == 0) {
        const Found found = SearchFolder(folder, plugin);
        std::printf("groups=%zu\n", found.groups.size());
        int channel = 0;
        if (const _tagRecGroup* group = GroupOf(found, file, disk, channel)) {
            std::printf("listed_ms=%d\nchannels=%d\n", int{group->durationMs}, int{group->count});
            Play play;
            play.channel = channel;
            CheckPlay(plugin, *group, play);
            CheckConversion(plugin, *group, channel);
            status = 0;
        } else {
            std::printf("listed_ms=-1\n");
        }
    }
    for (const ReadProblem& problem : problems.All()) {
        if (problem.path != file) continue;
        std::printf("problem=%s\n", Shown(DescribeReadProblem(problem)).c_str());
    }
    return status;
}
