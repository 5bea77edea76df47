// Frames out of their place in time: a run of frames whose times break away
// from the recording's and come back is passed over; a break that does not
// come back is the recording's own; of a run and the stretch behind it that
// disagree, the longer one stands; where frames name their own offsets, a
// copy from within a second is told by them; frames that repeat those
// delivered last are a second copy of them.

#include "FrameOrder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr int64_t kSecond = 1000000;
constexpr int64_t kFrameBytes = 1000;

// Frames one behind the other, at the times given (ms), with the shifts
// given (none for a format whose frames name no offset), of 1000 bytes or
// the sizes given, in stream 0 or the streams given.
std::vector<CFrameOrder::TimedFrame> Frames(const std::vector<int64_t>& ms,
                                            const std::vector<int64_t>& shifts,
                                            const std::vector<int64_t>& sizes = {},
                                            const std::vector<int64_t>& streams = {})
{
    std::vector<CFrameOrder::TimedFrame> frames;
    int64_t offset = 0;
    for (size_t i = 0; i < ms.size(); ++i) {
        const int64_t size = sizes.empty() ? kFrameBytes : sizes.at(i);
        frames.push_back({offset, offset + size, ms[i] * 1000, {}, streams.empty() ? 0 : streams.at(i)});
        if (!shifts.empty()) frames.back().shift = shifts.at(i);
        offset += size;
    }
    return frames;
}

// The times (ms) of the frames read in place, as a reader delivers them.
std::vector<int64_t> Delivered(const std::vector<CFrameOrder::TimedFrame>& frames)
{
    const CFrameOrder::NextFrame next = [&](int64_t from,
                                            int64_t limit) -> std::optional<CFrameOrder::TimedFrame> {
        for (const CFrameOrder::TimedFrame& frame : frames)
            if (frame.offset >= from && frame.offset < limit) return frame;
        return std::nullopt;
    };
    CFrameOrder order;
    order.Restart(frames.front().pts);
    std::vector<int64_t> delivered;
    for (size_t i = 0; i < frames.size();) {
        const std::optional<int64_t> resume = order.OutOfPlaceUntil(frames[i], next);
        if (!resume) {
            delivered.push_back(frames[i++].pts / 1000);
            continue;
        }
        EXPECT_GT(*resume, frames[i].offset);
        while (i < frames.size() && frames[i].offset < *resume)
            ++i;
    }
    return delivered;
}

std::vector<int64_t> Times(int64_t fromMs, int64_t toMs, int64_t stepMs = 40)
{
    std::vector<int64_t> ms;
    for (int64_t t = fromMs; t <= toMs; t += stepMs)
        ms.push_back(t);
    return ms;
}

std::vector<int64_t> Joined(std::initializer_list<std::vector<int64_t>> parts)
{
    std::vector<int64_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The shift of each frame of the parts read, one shift to a part.
std::vector<int64_t> Shifts(std::initializer_list<std::pair<std::vector<int64_t>, int64_t>> parts)
{
    std::vector<int64_t> all;
    for (const auto& [part, shift] : parts)
        all.insert(all.end(), part.size(), shift);
    return all;
}

} // namespace

TEST(FrameOrder, RunsThatBreakAwayAndComeBackArePassedOver)
{
    const struct
    {
        const char* name;
        std::vector<int64_t> read;      // times in file order, ms
        std::vector<int64_t> delivered; // in place
        std::vector<int64_t> shifts = {};
    } cases[] = {
        {"intact", Times(0, 4000), Times(0, 4000)},
        {"a copy of later frames inserted", Joined({Times(0, 2000), Times(9000, 9400), Times(2040, 4000)}),
         Times(0, 4000)},
        {"later frames written over earlier ones",
         Joined({Times(0, 2000), Times(9000, 9400), Times(2440, 4000)}),
         Joined({Times(0, 2000), Times(2440, 4000)})},
        {"blocks swapped",
         Joined({Times(0, 1000), Times(5000, 5400), Times(1440, 5000), Times(1040, 1400), Times(5440, 8000)}),
         Joined({Times(0, 1000), Times(1440, 5000), Times(5440, 8000)})},
        {"blocks swapped, the earlier one longer than a second",
         Joined({Times(0, 1000), Times(5000, 5400), Times(2500, 5000), Times(1040, 2460), Times(5440, 8000)}),
         Joined({Times(0, 1000), Times(2500, 5000), Times(5440, 8000)})},
        // Nothing comes back behind the earlier block at the file's end: it
        // falls into the span passed over where the later one stood.
        {"a block traded with the file's last one",
         Joined({Times(0, 1000), Times(9000, 9960), Times(2000, 8960), Times(1040, 1960)}),
         Joined({Times(0, 1000), Times(2000, 8960)})},
        {"just over a second ahead", Joined({Times(0, 2000), Times(3100, 3300), Times(2040, 4000)}),
         Times(0, 4000)},
        {"later frames written over the last ones",
         Joined({Times(0, 10000), Times(15000, 15400), Times(10440, 10600)}),
         Joined({Times(0, 10000), Times(10440, 10600)})},
        // Behind a block lost the intact frames jump ahead, and the lost
        // block's own frames moved behind them come back to the time before:
        // the longer stretch stands.
        {"a lost block, its frames moved behind the intact ones",
         Joined({Times(0, 1000), Times(2500, 5000), Times(1040, 2460), Times(5040, 8000)}),
         Joined({Times(0, 1000), Times(2500, 5000), Times(5040, 8000)})},
        // The recording's own breaks.
        {"a gap: the recorder paused", Joined({Times(0, 2000), Times(60000, 62000)}),
         Joined({Times(0, 2000), Times(60000, 62000)})},
        {"a clock set back", Joined({Times(0, 2000), Times(-30000, -28000)}),
         Joined({Times(0, 2000), Times(-30000, -28000)})},
        {"a clock set back a few seconds", Joined({Times(0, 5000), Times(2000, 8000)}),
         Joined({Times(0, 5000), Times(2000, 8000)})},
        {"times a little out of order", Joined({Times(0, 2000), {1300, 2600}, Times(2040, 4000)}),
         Joined({Times(0, 2000), {1300, 2600}, Times(2040, 4000)})},
        // Frames that name their own offsets.
        {"a copy from within a second inserted",
         Joined({Times(0, 2000), Times(2400, 2600), Times(2040, 4000)}), Times(0, 4000),
         Shifts({{Times(0, 2000), 0}, {Times(2400, 2600), -9000}, {Times(2040, 4000), 6000}})},
        {"a copy from just over a second on written over earlier frames",
         Joined({Times(0, 2000), Times(3100, 3300), Times(2280, 4000)}),
         Joined({Times(0, 2000), Times(2280, 4000)}),
         Shifts({{Times(0, 2000), 0}, {Times(3100, 3300), -9000}, {Times(2280, 4000), 0}})},
        {"bytes inserted before intact frames", Times(0, 4000), Times(0, 4000),
         Shifts({{Times(0, 2000), 0}, {Times(2040, 4000), 1024}})},
        {"intact frames between two damages", Times(0, 4000), Times(0, 4000),
         Shifts({{Times(0, 2000), 0}, {Times(2040, 2200), 512}, {Times(2240, 4000), 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Delivered(Frames(c.read, c.shifts)), c.delivered);
    }
}

TEST(FrameOrder, ARunLongerThanTheLookAheadIsTheRecordingsOwn)
{
    const int64_t frames = CFrameOrder::kLookAheadBytes / kFrameBytes + 10;
    const std::vector<int64_t> read =
        Joined({Times(0, 1000), Times(60000, 60000 + (frames - 1) * 40), Times(1040, 2000)});
    const std::vector<int64_t> delivered = Delivered(Frames(read, {}));
    EXPECT_EQ(delivered, read);
}

// Pictures differ in size; a copy repeats each one's size, where pictures a
// clock set back gives do not.
int64_t PictureBytes(int64_t ms, int64_t salt = 0)
{
    return 600 + (ms / 40 * 7 + salt) % 13 * 50;
}

std::vector<int64_t> Sizes(const std::vector<int64_t>& ms, int64_t salt = 0)
{
    std::vector<int64_t> sizes;
    for (const int64_t t : ms)
        sizes.push_back(PictureBytes(t, salt));
    return sizes;
}

// Of each time, a picture and a sound frame of each of two channels, the
// channels' frames alike in size; as a reader delivers them that cannot tell
// the channels apart.
std::vector<int64_t> TwoChannels(const std::vector<int64_t>& ms, bool sizes)
{
    std::vector<int64_t> all;
    for (const int64_t t : ms)
        for (int channel = 0; channel < 2; ++channel)
            all.insert(all.end(), {sizes ? PictureBytes(t) : t, sizes ? 320 : t});
    return all;
}

TEST(FrameOrder, ASecondCopyOfFramesDeliveredIsPassedOver)
{
    const struct
    {
        const char* name;
        std::vector<int64_t> read;
        std::vector<int64_t> sizes;
        std::vector<int64_t> delivered;
        std::vector<int64_t> streams = {};
    } cases[] = {
        // The last two seconds written again, where the recording's times
        // come back with no jump.
        {"the bytes before a place repeated there",
         Joined({Times(0, 5000), Times(3000, 5000), Times(5040, 8000)}),
         Joined({Sizes(Times(0, 5000)), Sizes(Times(3000, 5000)), Sizes(Times(5040, 8000))}), Times(0, 8000)},
        {"a copy from within a second", Joined({Times(0, 5000), Times(4600, 5000), Times(5040, 8000)}),
         Joined({Sizes(Times(0, 5000)), Sizes(Times(4600, 5000)), Sizes(Times(5040, 8000))}), Times(0, 8000)},
        // New pictures at times already shown, each of its own size.
        {"a clock set back a few seconds", Joined({Times(0, 5000), Times(2000, 8000)}),
         Joined({Sizes(Times(0, 5000)), Sizes(Times(2000, 8000), 5)}),
         Joined({Times(0, 5000), Times(2000, 8000)})},
        // Sound frames of one size at the times a clock set back by whole
        // seconds repeats.
        {"frames of one size at repeated times",
         Joined({Times(0, 5000), Times(3000, 5000), Times(5040, 8000)}),
         {},
         Joined({Times(0, 5000), Times(3000, 5000), Times(5040, 8000)})},
        {"two channels' frames of one time alike", TwoChannels(Times(0, 2000), false),
         TwoChannels(Times(0, 2000), true), TwoChannels(Times(0, 2000), false)},
        // Each channel's second written in one piece, the two channels'
        // pictures alike in size (cameras on one scene).
        {"two channels' seconds of pictures alike",
         Joined({Times(0, 960), Times(0, 960), Times(1000, 1960), Times(1000, 1960)}),
         Joined({Sizes(Times(0, 960)), Sizes(Times(0, 960)), Sizes(Times(1000, 1960)), Sizes(Times(1000, 1960))}),
         Joined({Times(0, 960), Times(0, 960), Times(1000, 1960), Times(1000, 1960)}),
         Joined({std::vector<int64_t>(25, 0), std::vector<int64_t>(25, 1), std::vector<int64_t>(25, 0),
                 std::vector<int64_t>(25, 1)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Delivered(Frames(c.read, {}, c.sizes, c.streams)), c.delivered);
    }
}

// Where the recording comes back behind a run a little before the latest
// time read, that time stays the place's: frames more than a second before
// it that come back after are out of place, though they lie within a second
// of where the recording came back.
TEST(FrameOrder, TheLatestTimeStaysWhereTheRecordingComesBackBehindIt)
{
    const std::vector<int64_t> read =
        Joined({Times(0, 3000), Times(9000, 9400), Times(2100, 2200), Times(1300, 1400), Times(3040, 5000)});
    EXPECT_EQ(Delivered(Frames(read, {})), Joined({Times(0, 3000), Times(2100, 2200), Times(3040, 5000)}));
}

// A frame a little behind the latest time read does not pull the place back:
// a later frame within a second of the latest stays in place although it
// lies more than a second ahead of the frame read just before it.
TEST(FrameOrder, AFrameALittleBehindKeepsTheLatestTime)
{
    const std::vector<int64_t> read = Joined({Times(0, 2000), {2900, 2100, 3500}, Times(2140, 4000)});
    EXPECT_EQ(Delivered(Frames(read, {})), read);
}

// In a time-lapse every frame breaks away from the one before; the look
// behind each stops after a few breaks instead of reading on to the end of
// the look-ahead, so a long time-lapse costs the reader a few frames' reads
// per frame.
TEST(FrameOrder, ATimeLapseLooksBehindEachFrameOnlyAFewBreaks)
{
    const std::vector<CFrameOrder::TimedFrame> frames = Frames(Times(0, 600000, 2000), {});
    int reads = 0;
    const CFrameOrder::NextFrame next = [&](int64_t from, int64_t limit) -> std::optional<CFrameOrder::TimedFrame> {
        ++reads;
        const size_t i = static_cast<size_t>((from + kFrameBytes - 1) / kFrameBytes);
        if (i >= frames.size() || frames[i].offset >= limit) return std::nullopt;
        return frames[i];
    };
    CFrameOrder order;
    order.Restart(frames.front().pts);
    for (const CFrameOrder::TimedFrame& frame : frames)
        EXPECT_FALSE(order.OutOfPlaceUntil(frame, next)) << frame.pts;
    EXPECT_LE(reads, static_cast<int>(frames.size()) * (CFrameOrder::kMaxBreaks + 2));
}
