#pragma once

// The order in which the frames of a storage unit whose data is out of its
// place are read: every whole frame of the unit at its own time. Damage cuts
// the unit's frames into pieces, each a stretch of the recording's own data
// as it was written (a head that is not a frame head, a frame whose length
// runs over the heads behind it and frames out of their place in time,
// CFrameOrder, cut them). A block moved far away is a piece that lies
// elsewhere; neighbouring blocks swapped are pieces whose times come back
// a little. The pieces are read by the time of their first picture; a piece
// that repeats frames already read, or read before in it (a second copy of
// data: their times, kinds, sizes and bytes), gives only what it does not
// repeat, and a piece out of
// place whose times the pieces read before it already cover is passed over:
// the frame order cannot place it. A head torn by a copy begun inside it
// (another frame's kind, channel, size and payload under a time it does not
// own, followed by a copy of the frame after that one) is passed over, and
// the frames behind it are placed by their own times.
// Built by walking the whole unit, once,
// where a stream first meets damage: an intact unit is read as it lies.

#include "FrameOrder.h"
#include "RawReader.h"
#include "UnitFormat.h"
#include "UnitIndex.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

struct PlanFrame
{
    uint32_t pos = 0; // of its head, from the frame area's start
    uint32_t length = 0;
    int64_t pts = 0;
    uint32_t type = 0;
    uint32_t channel = 0;
};

// Bytes the plan passes over (a head that is not a frame head, a damaged
// length, a second copy, a piece that cannot be placed), and where in the
// plan's order a reader meets them: before the frame at `point` (the one
// read after the frames that lay before the bytes), or at the end
// (`point` the plan's size).
struct PlanSkip
{
    size_t point = 0;
    uint64_t offset = 0; // of the frame area
    uint64_t bytes = 0;
};

class CFramePlan
{
public:
    // Walks the frame area `frames` (the drive holds `areaEnd` bytes of it)
    // of a unit whose head has `recTime`, from its start to where its frames
    // end: no further frame head of the unit's time within kReach after the
    // last frame, or the frames of the ring's previous pass. False when the
    // unit holds more frames than a plan keeps, or a read fails.
    bool Build(const CRawReader& frames, uint64_t areaEnd, uint32_t recTime);

    size_t Size() const { return m_frames.size(); }
    const PlanFrame& At(size_t index) const { return m_frames[index]; }
    // The place in the plan of the frame whose head lies at `pos`; none when
    // the plan does not read it.
    std::optional<size_t> IndexOf(uint64_t pos) const;
    // The key frames of each channel in the plan's order.
    const std::array<std::vector<KeyFrameItem>, kUnitChannels>& Keys() const { return m_keys; }
    // In the order of their points.
    const std::vector<PlanSkip>& Skips() const { return m_skips; }

    // After the last frame, how far on frames of the unit are looked for.
    static constexpr uint64_t kReach = 64ull << 20;
    // Frames a plan keeps at most (a unit of frames that small is damage).
    static constexpr size_t kMaxFrames = 4u << 20;

private:
    std::vector<PlanFrame> m_frames;
    std::unordered_map<uint32_t, uint32_t> m_places; // head position -> index
    std::array<std::vector<KeyFrameItem>, kUnitChannels> m_keys;
    std::vector<PlanSkip> m_skips;
};
