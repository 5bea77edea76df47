#pragma once

// Presentation times for pictures that a file stores with their decode
// times. A writer that puts B pictures into ASF this way (FFmpeg's muxer
// does) leaves the times rising in decode order while the pictures' order
// counts say they are shown in another order. A decoder shows the picture
// of display rank r within its group when it has taken the picture r +
// delay in decode order, so that picture's stored time is the one the
// picture is shown at; stored times that already follow the order counts
// are presentation times and are kept.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

class CPictureOrder
{
public:
    struct Picture
    {
        std::optional<int> poc; // picture order count; none where the units do not tell it
        int64_t storedMs = 0;
        bool key = false; // starts a group: order counts start again
    };

    // Decides from the first pictures of the file, from a key frame on, and
    // the delay the decoder takes on (in pictures; 0 where it tells none).
    void Learn(std::span<const Picture> first, int decoderDelay);
    // The stored times are decode times to turn into presentation times.
    bool Reorders() const { return m_reorders; }
    // The pictures behind one that its time needs.
    size_t LookAhead() const { return static_cast<size_t>(m_delay) + kDeepestReorder; }
    // The presentation time of the next picture in decode order, given the
    // pictures that follow it (as many as LookAhead, fewer at the end).
    int64_t Next(const Picture& picture, std::span<const Picture> following);
    // After a seek, the next picture starts a group.
    void Restart() { m_groupPocs.clear(); }

private:
    // No decoder keeps more pictures back than its picture buffer holds.
    static constexpr int kDeepestReorder = 16;

    bool m_reorders = false;
    int m_delay = 0;
    int64_t m_periodMs = 0;
    std::vector<int> m_groupPocs; // of the current group's pictures before the next
};
