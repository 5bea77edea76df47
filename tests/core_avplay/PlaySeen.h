/*
 * Collects what a played group reports through its callbacks into one record, and waits with a
 * deadline for a condition on it. Each callback is a static __stdcall function that finds the Seen
 * through its user pointer. The picture, drawn, info and end callbacks change the record under its
 * mutex, and readers copy fields out under the same mutex through Get and PicturesOf.
 */
#pragma once

// What a played group hands to a client's callbacks, kept for the tests of
// the playback interface, and a wait for it.

#include "AVPlay.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace avplaytest {

// Polls the condition every 2 ms and returns true as soon as it holds. It returns false once the
// deadline has passed, and the condition is always checked at least once.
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
    // One list of presentation times per channel, sized up front so a callback can index by
    // channel without growing the list; the channel must be below AVPLAY_MAX_CHANNELS.
    std::vector<std::vector<int64_t>> pictures = std::vector<std::vector<int64_t>>(AVPLAY_MAX_CHANNELS);
    std::vector<int> drawn = std::vector<int>(AVPLAY_MAX_CHANNELS);
    int gpsFrames = 0;
    int sensorFrames = 0;
    int ends = 0;

    // Returns a copy taken under the lock, so the test thread reads a consistent value while
    // callbacks keep writing, e.g. Get(&Seen::ends).
    template <typename T> T Get(T Seen::*member)
    {
        std::lock_guard guard(lock);
        return this->*member;
    }

    std::vector<int64_t> PicturesOf(int channel)
    {
        std::lock_guard guard(lock);
        return pictures[static_cast<size_t>(channel)];
    }

    // Empties each channel's list but keeps one list per channel, so later indexing by channel
    // still holds.
    void ClearPictures()
    {
        std::lock_guard guard(lock);
        for (auto& list : pictures) list.clear();
    }

    static void __stdcall OnDay(const _tagRecDay* day, void* user)
    {
        static_cast<Seen*>(user)->days.push_back(*day);
    }
    static void __stdcall OnGroup(const _tagRecGroup* group, void* user)
    {
        static_cast<Seen*>(user)->groups.push_back(*group);
    }
    static void __stdcall OnEvent(int event, void* user)
    {
        static_cast<Seen*>(user)->events.push_back(event);
    }
    static int __stdcall OnPicture(int channel, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int,
                                   int, int64_t pts, int, void* user)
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
        // Tests the first byte's flags only when the length is positive; a frame carrying both
        // flags counts in both counters.
        if (length > 0 && (data[0] & INFO_FLAG_GPS) != 0) ++seen->gpsFrames;
        if (length > 0 && (data[0] & INFO_FLAG_GSENSOR) != 0) ++seen->sensorFrames;
    }
    static int __stdcall OnEnd(int, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        ++seen->ends;
        return 0;
    }
};

} // namespace avplaytest
