#pragma once

// The counters the picture counter (PictureCounter.cpp, preloaded into the
// player) keeps for player_bench: a file of this layout that both processes
// map shared. The bench creates it zero-filled, names the recording and
// names the file in the variable kCountsVariable; the counter only adds.

#include <atomic>
#include <cstdint>

namespace playerbench {

inline constexpr int kChannels = 16;
inline constexpr char kCountsVariable[] = "ZV_BENCH_PICTURE_COUNTS";
// Names the file the counter logs each read of the recording into (none
// when unset).
inline constexpr char kReadLogVariable[] = "ZV_BENCH_READ_LOG";
// A picture reaching its pane more than this long after its time on the
// group's clock counts as late (a frame's time at 25 fps).
inline constexpr int kLateMs = 40;

struct PictureCounts
{
    // Per channel of the display library's drawing handles:
    std::atomic<std::uint64_t> handed[kChannels];  // new pictures the playback core drew (no redraws)
    std::atomic<std::uint64_t> painted[kChannels]; // paints of the channel's pane that showed a picture
    std::atomic<std::uint64_t> shown[kChannels];   // those paints that showed a picture not painted before
    std::atomic<std::uint64_t> late[kChannels];    // those over kLateMs past their time on the group clock
    // The place in the window of channel 0's picture, as last painted.
    std::atomic<std::int32_t> paneWidth;
    std::atomic<std::int32_t> paneHeight;
    // The recording whose reads are counted (set by the bench before the
    // program starts; 0 counts none), and the bytes the program read from it.
    std::atomic<std::uint64_t> recordingDevice;
    std::atomic<std::uint64_t> recordingInode;
    std::atomic<std::uint64_t> recordingBytesRead;
};

// Shared between processes: the atomics must be plain memory.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<std::int32_t>::is_always_lock_free);

} // namespace playerbench
