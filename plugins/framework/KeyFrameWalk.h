#pragma once

// A seek's walk over a recording's pictures in file order, from a key frame
// at or before the target that an index or an estimate found: it ends on the
// latest key frame at or before the target, so that neither an index that
// names only some key frames (a second's first, or lost and garbled
// entries) nor an estimate makes a seek show a key frame after its target or
// pass over one before it. A target before every key frame takes the first
// key frame met.

#include <cstdint>
#include <optional>

class CKeyFrameWalk
{
public:
    struct Key
    {
        int64_t offset = 0;
        int64_t pts = 0;
    };

    explicit CKeyFrameWalk(int64_t target) : m_target(target) {}

    // Takes the next picture met; false when the walk is over (a picture
    // after the target, behind a key frame chosen at or before it; behind
    // only a key frame after it, a picture a look-ahead's bytes on, see
    // CFrameOrder). A key frame that lies out of time's order (before the one
    // chosen) is passed over.
    bool Take(int64_t offset, int64_t pts, bool key);
    // The key frame the walk ends on; nothing when it met none.
    const std::optional<Key>& Chosen() const { return m_chosen; }

private:
    int64_t m_target;
    std::optional<Key> m_chosen;
};
