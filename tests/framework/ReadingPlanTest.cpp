// The whole file weighed at once: units moved far away are delivered at
// their own times, a second copy is passed over and told as repeated, the
// units a damage cut are told as lost between the units around them, and a
// file whose own clock was set back keeps its order.

#include "ReadingPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int64_t kUnitBytes = 1000;
constexpr int64_t kFrameMicros = 200000;

// A file laid out as units of the recording (by their number: its time is
// number x 200 ms, its digest its own) and damaged bytes between them.
struct Segment
{
    int unit = -1;          // -1: damaged bytes
    int64_t bytes = 0;      // of damaged bytes
    int64_t timeShift = 0;  // added to the unit's time (microseconds)
};

std::vector<Segment> Units(int from, int to, int64_t timeShift = 0)
{
    std::vector<Segment> units;
    for (int unit = from; unit <= to; ++unit) units.push_back({unit, 0, timeShift});
    return units;
}

Segment Damage(int64_t bytes = 300)
{
    return {-1, bytes, 0};
}

std::vector<Segment> Join(std::initializer_list<std::vector<Segment>> parts)
{
    std::vector<Segment> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

struct Laid
{
    std::vector<CReadingPlan::Unit> units;
    int64_t end = 0;
};

Laid Lay(const std::vector<Segment>& segments)
{
    Laid laid;
    for (const Segment& segment : segments) {
        if (segment.unit < 0) {
            laid.end += segment.bytes;
            continue;
        }
        laid.units.push_back({laid.end, laid.end + kUnitBytes, segment.unit * kFrameMicros + segment.timeShift,
                              static_cast<uint64_t>(segment.unit) + 1});
        laid.end += kUnitBytes;
    }
    return laid;
}

std::vector<int> Numbers(int from, int to)
{
    std::vector<int> numbers;
    for (int n = from; n <= to; ++n) numbers.push_back(n);
    return numbers;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Spans by their times, as unit numbers (a unit's time is its number x 200
// ms, unless shifted).
using Spans = std::vector<std::pair<int, int>>;

} // namespace

TEST(ReadingPlan, EveryWholeUnitIsDeliveredAtItsTimeAndWhatIsPassedOverIsTold)
{
    struct Case
    {
        const char* what;
        std::vector<Segment> file;
        std::vector<int> delivered;
        Spans lost;
        Spans repeated;
    };
    const Case cases[] = {
        {"intact", Units(0, 59), Numbers(0, 59), {}, {}},
        {"bytes zeroed", Join({Units(0, 19), {Damage(3000)}, Units(23, 59)}), Concat({Numbers(0, 19), Numbers(23, 59)}),
         {{19, 23}}, {}},
        // Blocks a third of the file apart traded: each cut the units at
        // its edges.
        {"blocks traded far",
         Join({Units(0, 9), {Damage()}, Units(41, 43), {Damage()}, Units(15, 39), {Damage()}, Units(11, 13),
               {Damage()}, Units(45, 59)}),
         Concat({Numbers(0, 9), Numbers(11, 13), Numbers(15, 39), Numbers(41, 43), Numbers(45, 59)}),
         {{9, 11}, {13, 15}, {39, 41}, {43, 45}},
         {}},
        // Later units copied in: the unit the copy split is lost, the copy
        // is repeated.
        {"later data inserted", Join({Units(0, 19), {Damage()}, Units(31, 33), {Damage()}, Units(21, 59)}),
         Concat({Numbers(0, 19), Numbers(21, 59)}), {{19, 21}}, {{31, 33}}},
        {"later data written over", Join({Units(0, 19), {Damage()}, Units(41, 45), {Damage()}, Units(28, 59)}),
         Concat({Numbers(0, 19), Numbers(28, 59)}), {{19, 28}}, {{41, 45}}},
        // The data just before a place copied in at it: the unit it split
        // is whole again behind the copy, and nothing is lost.
        {"the data before inserted", Join({Units(0, 29), {Damage()}, Units(26, 59)}), Numbers(0, 59), {}, {{26, 29}}},
        // The recorder's clock set back 5 s: its own times, in its order.
        {"clock set back", Join({Units(0, 29), Units(30, 59, -5000000)}), Numbers(0, 59), {}, {}},
        {"clock set back, bytes zeroed behind",
         Join({Units(0, 29), Units(30, 44, -5000000), {Damage()}, Units(46, 59, -5000000)}),
         Concat({Numbers(0, 44), Numbers(46, 59)}), {{44 - 25, 46 - 25}}, {}}, // told at their own times
        // One unit's time damaged keeps its place between its neighbours.
        {"one time damaged", Join({Units(0, 29), Units(30, 30, 3000000), Units(31, 59)}), Numbers(0, 59), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Laid laid = Lay(c.file);
        const CReadingPlan plan(laid.units, 0, laid.end);
        std::vector<int> delivered;
        for (const CReadingPlan::Unit& unit : plan.Delivered()) delivered.push_back(static_cast<int>(unit.digest) - 1);
        EXPECT_EQ(delivered, c.delivered);
        Spans lost, repeated;
        int64_t passedBytes = 0;
        for (const CReadingPlan::Passed& passed : plan.PassedOver()) {
            passedBytes += passed.bytes;
            ASSERT_LE(passed.passedAt, plan.Delivered().size());
            if (passed.lost) {
                lost.emplace_back(passed.lost->from / kFrameMicros, passed.lost->to / kFrameMicros);
                // Told as the reading goes on with the unit behind the loss.
                ASSERT_LT(passed.passedAt, plan.Delivered().size());
                EXPECT_EQ(plan.Delivered()[passed.passedAt].time, passed.lost->to);
            }
            if (passed.repeated)
                repeated.emplace_back(passed.repeated->from / kFrameMicros, passed.repeated->to / kFrameMicros);
        }
        std::sort(lost.begin(), lost.end());
        std::sort(repeated.begin(), repeated.end());
        EXPECT_EQ(lost, c.lost);
        EXPECT_EQ(repeated, c.repeated);
        // Every byte is delivered or told.
        EXPECT_EQ(passedBytes + static_cast<int64_t>(delivered.size()) * kUnitBytes, laid.end);
    }
}

TEST(ReadingPlan, AUnitOfTheFileIsFoundInTheDeliveredOrderByItsOffset)
{
    // Blocks traded: the unit at the file's head of the moved block is
    // delivered after the units of the time before it.
    const Laid laid = Lay(Join({Units(0, 9), {Damage()}, Units(31, 33), {Damage()}, Units(15, 29), {Damage()},
                                Units(11, 13), {Damage()}, Units(35, 39)}));
    const CReadingPlan plan(laid.units, 0, laid.end);
    const auto at = [&](int unit) {
        for (const CReadingPlan::Unit& u : laid.units)
            if (static_cast<int>(u.digest) - 1 == unit) return u.offset;
        return int64_t{-1};
    };
    ASSERT_EQ(plan.IndexOf(at(31)), std::optional<size_t>(10 + 3 + 15));
    EXPECT_EQ(plan.IndexOf(at(11)), std::optional<size_t>(10));
    EXPECT_EQ(plan.IndexOf(at(11) + 1), std::nullopt);
    EXPECT_EQ(plan.IndexFrom(at(11) - 1), std::optional<size_t>(10));
    EXPECT_EQ(plan.IndexFrom(laid.end), std::nullopt);
    // A unit goes on from the one before it only where it followed it.
    EXPECT_TRUE(plan.Continues(12));
    EXPECT_FALSE(plan.Continues(10));
}
