#pragma once

// What the playback tests observe through the core's callbacks, and playing
// a recorder family's demo group off-screen from its folder to its end.

#include "CoreCopy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace avplaytest {

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What the searches and the group hand out.
struct Seen
{
    std::mutex lock;
    std::vector<_tagRecDay> days;
    std::vector<_tagRecGroup> groups;
    std::vector<int> events;
    std::vector<std::vector<int64_t>> pictures = std::vector<std::vector<int64_t>>(AVPLAY_MAX_CHANNELS);
    std::vector<int> drawn = std::vector<int>(AVPLAY_MAX_CHANNELS);
    int gpsFrames = 0;
    int ends = 0;

    template <typename T>
    T Get(T Seen::*member)
    {
        std::lock_guard guard(lock);
        return this->*member;
    }

    static void __stdcall OnDay(const _tagRecDay* day, void* user) { static_cast<Seen*>(user)->days.push_back(*day); }
    static void __stdcall OnGroup(const _tagRecGroup* group, void* user)
    {
        static_cast<Seen*>(user)->groups.push_back(*group);
    }
    static void __stdcall OnEvent(int event, void* user) { static_cast<Seen*>(user)->events.push_back(event); }
    static int __stdcall OnPicture(int channel, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int,
                                   int64_t pts, int, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        seen->pictures[static_cast<size_t>(channel)].push_back(pts);
        return 0;
    }
    static void __stdcall OnDrawn(int channel, HDC, int, int, int, int, int, int, int, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        ++seen->drawn[static_cast<size_t>(channel)];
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

// What playing a group showed.
struct PlayedGroup
{
    _tagRecGroup group{};
    std::vector<std::vector<int64_t>> pictures; // per channel of the group
    int gpsFrames = 0;
    int width = 0; // of the first channel's pictures
};

// Checks `folder` with the core (the plug-in `plugin` must claim it),
// searches its day folders (the folder itself when it has none), opens the
// first group with an off-screen window per channel and plays it to its end
// at twice the speed.
inline void PlayFirstGroup(CoreCopy& core, const std::string& folder, const char* plugin, PlayedGroup& played)
{
    char chosen[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    ASSERT_EQ(core.CheckFolder(folder.c_str(), nullptr, 0, 0, chosen, &terminal, &ioName), 0);
    ASSERT_STREQ(chosen, plugin);
    Seen seen;
    ASSERT_EQ(core.SearchDay(folder.c_str(), chosen, &seen, &Seen::OnDay), 0);
    if (seen.days.empty()) {
        ASSERT_EQ(core.SearchFile(folder.c_str(), chosen, &seen, &Seen::OnGroup), 0);
    } else {
        ASSERT_EQ(core.SearchFile(seen.days.front().folder, chosen, &seen, &Seen::OnGroup), 0);
    }
    ASSERT_FALSE(seen.groups.empty());
    played.group = seen.groups.front();
    const _tagRecGroup& group = played.group;
    std::vector<HWND> windows;
    for (int i = 0; i < group.count; ++i) {
        windows.push_back(RegisterWindow(nullptr, {}));
        SetWindowClientSize(windows.back(), 160, 96);
    }
    CMulPlay* handle = nullptr;
    ASSERT_EQ(core.OpenFile(chosen, group.path, group.channel, windows.data(), group.count, nullptr, 0, 0, &handle), 0);
    EXPECT_EQ(core.SetDecCallBack(handle, &seen, &Seen::OnPicture), 0);
    EXPECT_EQ(core.SetBFrameCallBack(handle, &seen, &Seen::OnInfo), 0);
    EXPECT_EQ(core.SetEndCallBack(handle, &seen, &Seen::OnEnd), 0);
    EXPECT_EQ(core.SetPlayRate(handle, 1), 0);
    EXPECT_EQ(core.Play(handle), 0);
    EXPECT_TRUE(WaitFor([&] { return seen.Get(&Seen::ends) > 0; }));
    int height = 0;
    core.GetVideoSize(handle, 0, &played.width, &height);
    EXPECT_EQ(core.CloseFile(handle), 0);
    for (HWND wnd : windows) UnregisterWindow(wnd);
    const auto pictures = seen.Get(&Seen::pictures);
    played.pictures.assign(pictures.begin(), pictures.begin() + group.count);
    played.gpsFrames = seen.Get(&Seen::gpsFrames);
}

} // namespace avplaytest
