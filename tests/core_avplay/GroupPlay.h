#pragma once

// A recording group played by a core copy from its start to its end, as a
// client plays it: every decoded picture counted and timed per channel and
// every GPS reading handed on, in off-screen windows; and a file's channel
// stepped through picture by picture.

#include "CoreCopy.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace avplaytest {

struct GroupPlayed
{
    bool ended = false;
    std::vector<int> pictures; // per channel of the group
    std::vector<std::vector<int64_t>> pictureTimes; // per channel, in the order shown
    int gpsFrames = 0;
    _tagRecFileInfo info{};
};

namespace groupplay {

struct Seen
{
    std::mutex lock;
    std::vector<int> pictures = std::vector<int>(AVPLAY_MAX_CHANNELS);
    std::vector<std::vector<int64_t>> times = std::vector<std::vector<int64_t>>(AVPLAY_MAX_CHANNELS);
    int gpsFrames = 0;
    int ends = 0;

    static int __stdcall OnPicture(int channel, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int,
                                   int64_t pts, int, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        ++seen->pictures[static_cast<size_t>(channel)];
        seen->times[static_cast<size_t>(channel)].push_back(pts);
        return 0;
    }
    static void __stdcall OnInfo(int, const char* data, int length, int64_t, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        if (length > 0 && (data[0] & INFO_FLAG_GPS) != 0) ++seen->gpsFrames;
    }
    static int __stdcall OnEnd(int, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        ++seen->ends;
        return 0;
    }
};

} // namespace groupplay

// Opens the group with the plug-in, plays it at the rate (twice the speed
// unless told) with the first channel's sound and waits (at most a minute)
// for its end. On a busy machine a channel fallen behind the clock goes on
// from a key frame due by then, as a player should: a caller that counts
// every picture of a short group plays it slower.
inline GroupPlayed PlayGroup(CoreCopy& core, const char* plugin, const _tagRecGroup& group, int width, int height,
                             int rate = 1)
{
    GroupPlayed played;
    std::vector<HWND> windows;
    for (int i = 0; i < group.count; ++i) {
        windows.push_back(RegisterWindow(nullptr, {}));
        SetWindowClientSize(windows.back(), width, height);
    }
    _tagRecGroup copy = group;
    groupplay::Seen seen;
    CMulPlay* handle = nullptr;
    if (core.OpenFile(plugin, copy.path, copy.channel, windows.data(), copy.count, nullptr, 0, 0, &handle) == 0) {
        core.GetFileInfo(handle, &played.info);
        core.SetDecCallBack(handle, &seen, &groupplay::Seen::OnPicture);
        core.SetBFrameCallBack(handle, &seen, &groupplay::Seen::OnInfo);
        core.SetEndCallBack(handle, &seen, &groupplay::Seen::OnEnd);
        core.PlaySound(handle, 0);
        core.SetPlayRate(handle, rate);
        core.Play(handle);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard guard(seen.lock);
                if (seen.ends > 0) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        core.CloseFile(handle);
        std::lock_guard guard(seen.lock);
        played.ended = seen.ends > 0;
        played.pictures.assign(seen.pictures.begin(), seen.pictures.begin() + copy.count);
        played.pictureTimes.assign(seen.times.begin(), seen.times.begin() + copy.count);
        played.gpsFrames = seen.gpsFrames;
    }
    for (HWND wnd : windows) UnregisterWindow(wnd);
    return played;
}

// A picture a channel showed: its time and a digest of its planes.
struct ShownPicture
{
    int64_t pts = 0;
    size_t digest = 0;
    bool operator==(const ShownPicture&) const = default;
};

// Every picture of one file's channel, opened alone and stepped through one
// picture at a time from its start: a step shows its picture however busy
// the machine is, where play at speed passes over pictures to keep up.
inline std::vector<ShownPicture> StepThrough(CoreCopy& core, const char* plugin, const std::string& file,
                                             int channel, int width, int height)
{
    struct Shown
    {
        std::mutex lock;
        std::vector<ShownPicture> pictures;
        static int __stdcall OnPicture(int, const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v,
                                       int uvStride, int w, int h, int64_t pts, int, void* user)
        {
            std::string planes;
            for (int row = 0; row < h; ++row)
                planes.append(reinterpret_cast<const char*>(y) + static_cast<ptrdiff_t>(row) * yStride,
                              static_cast<size_t>(w));
            for (const uint8_t* plane : {u, v})
                for (int row = 0; row < h / 2; ++row)
                    planes.append(reinterpret_cast<const char*>(plane) +
                                      static_cast<ptrdiff_t>(row) * uvStride,
                                  static_cast<size_t>(w / 2));
            auto* shown = static_cast<Shown*>(user);
            std::lock_guard guard(shown->lock);
            shown->pictures.push_back({pts, std::hash<std::string>{}(planes)});
            return 0;
        }
    } shown;
    char files[1][MAX_PATH] = {};
    file.copy(files[0], MAX_PATH - 1);
    int channels[1] = {channel};
    HWND window = RegisterWindow(nullptr, {});
    SetWindowClientSize(window, width, height);
    CMulPlay* handle = nullptr;
    if (core.OpenFile(plugin, files, channels, &window, 1, nullptr, 0, 0, &handle) == 0) {
        core.SetDecCallBack(handle, &shown, &Shown::OnPicture);
        core.PlayFirstFrame(handle);
        // Steps that show nothing more are at the end.
        for (size_t idle = 0, before = 0; idle < 3;) {
            core.PlayOneFrame(handle, 0, 0);
            std::lock_guard guard(shown.lock);
            idle = shown.pictures.size() == before ? idle + 1 : 0;
            before = shown.pictures.size();
        }
        core.CloseFile(handle);
    }
    UnregisterWindow(window);
    std::lock_guard guard(shown.lock);
    return shown.pictures;
}

} // namespace avplaytest
