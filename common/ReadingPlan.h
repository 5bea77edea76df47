#pragma once

// The order in which a reader delivers the whole units (frames, chunks,
// packets) of a recording whose data was damaged, moved or copied: a block
// swapped with one far away, a copy of the recording's own data inserted or
// written over other data, bytes zeroed or made random. Every whole unit
// carries its own time, so the whole file is weighed at once: the units that
// follow one another in the file without a break in time (runs) are kept
// together, a second copy of a unit is dropped (the copy in the longer run
// stays), and the runs are put into the order of their times where that
// joins them up better than the file's order does (a file whose clock was
// set back keeps its order). What is not delivered is told: the damaged
// bytes with the span of the recording whose units are missing there, and
// the copies passed over with the span they repeat.
//
// Built once, then only read: one thread at a time (the reader's lock).

#include <cstdint>
#include <optional>
#include <vector>

class CReadingPlan
{
public:
    struct Unit
    {
        int64_t offset = 0; // of its first byte in the file
        int64_t end = 0;    // past its last
        int64_t time = 0;   // microseconds on the recording's clock
        uint64_t digest = 0; // of its bytes (DigestOf): a copy has the same
        // Of a unit that holds pieces of frames (a packet): the time of the
        // first frame that begins in it and of the last that ends in it,
        // where they differ from `time`.
        std::optional<int64_t> firstBegun = std::nullopt;
        std::optional<int64_t> lastEnded = std::nullopt;
    };
    // A span of the recording, in microseconds on its clock: the times of
    // the frames delivered around what is missing (the last ended before,
    // the first begun behind), or of the first and the last unit repeated.
    struct Span
    {
        int64_t from = 0;
        int64_t to = 0;
    };
    // Bytes of the data that are not delivered.
    struct Passed
    {
        int64_t offset = 0;
        int64_t bytes = 0;
        std::optional<Span> lost;     // units of the recording missing there, from when to when
        std::optional<Span> repeated; // a second copy of these units, passed over
        // The delivered unit reading it passes it at: behind a loss, the one
        // it goes on with; else the one the file holds behind the bytes (the
        // count of units where none).
        size_t passedAt = 0;
    };

    // A time more than this from the unit before breaks a run.
    static constexpr int64_t kBreakMicros = 1000000;

    static uint64_t DigestOf(const uint8_t* bytes, size_t length);

    CReadingPlan() = default;
    // `units`: every whole unit of the data [dataStart, dataEnd), in file
    // order, none overlapping another.
    CReadingPlan(std::vector<Unit> units, int64_t dataStart, int64_t dataEnd);

    // The units to deliver, in order.
    const std::vector<Unit>& Delivered() const { return m_delivered; }
    // Whether delivered unit `index` follows the one before it in the
    // recording as written (a copy of it followed it somewhere in the file):
    // a piece of a frame begun in one goes on in the other.
    bool Continues(size_t index) const { return index < m_continues.size() && m_continues[index]; }
    // In file order; a reader tells each once its reading passes it.
    const std::vector<Passed>& PassedOver() const { return m_passed; }
    // The delivered index of the whole unit the file holds at `offset`, or
    // of the copy of it that is delivered; none where no unit begins there.
    std::optional<size_t> IndexOf(int64_t offset) const;
    // The delivered index of the first whole unit that begins at or after
    // `offset` in the file (or of its copy delivered); none past the last.
    std::optional<size_t> IndexFrom(int64_t offset) const;

private:
    std::vector<Unit> m_units;          // as given, in file order
    std::vector<size_t> m_deliveredOf;  // per unit: the delivered index of it or of its copy delivered
    std::vector<Unit> m_delivered;
    std::vector<bool> m_continues;      // per delivered unit
    std::vector<Passed> m_passed;
};
