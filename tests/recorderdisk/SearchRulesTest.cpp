// The pure rules of the search: clipping a range to the recorded span, event
// periods, and cutting recordings into normal and alarm pieces.

#include "SearchRules.h"
#include "DiskTestSupport.h"

#include <gtest/gtest.h>

using namespace disktest;

namespace {

// Tests the search's pure rules on hand-made inputs: ClipRange against a recorded span of [1000,
// 2000], BuildEventPeriods on event lists, and CutByPeriods on records made by Rec. AllStored or a
// lambda stands in for the unit's store map. Expected Pieces read as event mask, unit, channel,
// segment, start, end and kind. The cases pin the edges: equal bounds, the ends of the clock,
// pieces of one second or less, and records handled in groups of 32.
RecordItem_t Rec(uint32_t unit, uint32_t channel, uint32_t segment, uint32_t start, uint32_t end)
{
    // MakeRecordWord builds the record word from unit, channel and segment; sizeOrPos is 1234 so a
    // test can check that cut pieces keep the recording's own fields.
    return {7, MakeRecordWord(unit, channel, segment), channel, start, end, 1234, 0};
}

uint32_t AllStored(uint32_t)
{
    // With all bits set, every channel of every unit counts as stored, so the store map drops no
    // normal piece.
    return 0xFFFFFFFF;
}

} // namespace

TEST(SearchRules, ClipRange)
{
    constexpr uint32_t O = 1000;
    constexpr uint32_t N = 2000;
    struct Case
    {
        uint32_t b, e;
        ClipKind kind;
        uint32_t begin, end;
    };
    // Edges: an end equal to the oldest gives Nothing, and a begin equal to the oldest counts as
    // from the oldest. Whole needs the end past the newest, so [500, 2000] is FromOldest. An end
    // equal to the newest stays Inside, and a begin equal to the newest is still ToNewest.
    const Case cases[] = {
        {0, 999, ClipKind::Nothing, 0, 0},
        {0, 1000, ClipKind::Nothing, 0, 0},
        {500, 3000, ClipKind::Whole, O, N},
        {1000, 0xFFFFFFFF, ClipKind::Whole, O, N},
        {500, 1500, ClipKind::FromOldest, O, 1500},
        {500, 2000, ClipKind::FromOldest, O, 2000},
        {1200, 1500, ClipKind::Inside, 1200, 1500},
        {1001, 2000, ClipKind::Inside, 1001, 2000},
        {2001, 3000, ClipKind::AfterNewest, 2001, 3000},
        {1500, 2500, ClipKind::ToNewest, 1500, N},
        {2000, 2001, ClipKind::ToNewest, 2000, N},
    };
    for (const Case& c : cases) {
        const RangeClip clip = ClipRange(O, N, c.b, c.e);
        EXPECT_EQ(clip.kind, c.kind) << c.b << " " << c.e;
        if (c.kind != ClipKind::Nothing) {
            EXPECT_EQ(clip.begin, c.begin) << c.b << " " << c.e;
            EXPECT_EQ(clip.end, c.end) << c.b << " " << c.e;
        }
    }
}

TEST(SearchRules, EventPeriods)
{
    struct Case
    {
        const char* name;
        std::vector<PeriodEvent> events;
        std::vector<std::tuple<int64_t, uint32_t, uint32_t>> periods;
    };
    // An event {mask, time, before, after} covers [time - before, time + after]. In the second
    // case 120 lies inside [90, 130], so the masks OR to 12 and the end becomes 150. In the fifth,
    // 140 lies past 130, but its period starts at 80, so the two merge. The last case holds 5 - 10
    // at 0 and 0xFFFFFFF0 + 100 at 0xFFFFFFFF.
    const Case cases[] = {
        {"one event", {{4, 100, 10, 30}}, {{4, 90, 130}}},
        {"a later event inside the period joins it", {{4, 100, 10, 30}, {8, 120, 10, 30}}, {{12, 90, 150}}},
        {"the period ends with the last event's end, even an earlier one",
         {{4, 100, 10, 50}, {8, 120, 10, 5}},
         {{12, 90, 125}}},
        {"an event past the period opens the next",
         {{4, 100, 10, 30}, {8, 200, 10, 30}},
         {{4, 90, 130}, {8, 190, 230}}},
        {"a period that reaches back into the one before is joined with it",
         {{4, 100, 10, 30}, {8, 140, 60, 10}},
         {{12, 80, 150}}},
        {"times near the ends of the clock",
         {{1, 5, 10, 0}, {2, 0xFFFFFFF0, 0, 100}},
         {{1, 0, 5}, {2, 0xFFFFFFF0, 0xFFFFFFFF}}},
    };
    for (const Case& c : cases) {
        std::vector<std::tuple<int64_t, uint32_t, uint32_t>> periods;
        for (const EventPeriodItem_t& p : BuildEventPeriods(c.events))
            periods.push_back({p.eventMask, p.beginTime, p.endTime});
        EXPECT_EQ(periods, c.periods) << c.name;
    }
}

TEST(SearchRules, PiecesAroundAnEvent)
{
    // An event at t = 1000 in a unit that records 10 s before and 30 s after.
    const std::vector<EventPeriodItem_t> periods = BuildEventPeriods({{4, 1000, 10, 30}});
    // The period is [990, 1030], so each record splits into [900, 990], [990, 1030] and [1030,
    // 1100], listed slice by slice with both channels in each slice.
    const std::vector<RecordItem_t> records = {Rec(3, 0, 0, 900, 1100), Rec(3, 1, 0, 900, 1100)};
    const std::vector<Piece> all = {
        {0, 3, 0, 0, 900, 990, 0},  {0, 3, 1, 0, 900, 990, 0},   {4, 3, 0, 0, 990, 1030, 0},
        {4, 3, 1, 0, 990, 1030, 0}, {0, 3, 0, 0, 1030, 1100, 0}, {0, 3, 1, 0, 1030, 1100, 0},
    };
    const std::vector<RecordItem_t> cut = CutByPeriods(records, periods, 0, AllStored);
    EXPECT_EQ(Pieces(cut), all);
    EXPECT_EQ(cut[2].sizeOrPos, 1234u) << "other fields are the recording's";
    const std::vector<Piece> alarms = {all[2], all[3]};
    // A nonzero filter keeps only alarm pieces whose mask shares a bit with it: 0x6 & 4 is
    // nonzero, while 0x8 & 4 is zero.
    EXPECT_EQ(Pieces(CutByPeriods(records, periods, 0x6, AllStored)), alarms);
    EXPECT_TRUE(CutByPeriods(records, periods, 0x8, AllStored).empty());
    const std::vector<Piece> stored = {all[0], all[2], all[3], all[4]};
    // With a map of 0x1, channel 1 loses its normal pieces but keeps its alarm piece.
    EXPECT_EQ(Pieces(CutByPeriods(records, periods, 0, [](uint32_t) { return 0x1u; })), stored)
        << "normal pieces of channels the unit does not store are dropped";
}

TEST(SearchRules, EachRecordIsCutByItself)
{
    // One segment number, two channels whose stretches differ: channel 1
    // ends before the period and channel 0 runs through it.
    const std::vector<EventPeriodItem_t> periods = {{4, 500, 600}};
    const std::vector<RecordItem_t> records = {Rec(1, 1, 2, 100, 200), Rec(1, 0, 2, 100, 900)};
    const std::vector<Piece> expected = {
        {0, 1, 1, 2, 100, 200, 0},
        {0, 1, 0, 2, 100, 500, 0},
        {4, 1, 0, 2, 500, 600, 0},
        {0, 1, 0, 2, 600, 900, 0},
    };
    EXPECT_EQ(Pieces(CutByPeriods(records, periods, 0, AllStored)), expected);
    const std::vector<Piece> alarm = {expected[2]};
    EXPECT_EQ(Pieces(CutByPeriods(records, periods, 4, AllStored)), alarm);
}

TEST(SearchRules, ShortPiecesAndGroups)
{
    const std::vector<EventPeriodItem_t> periods = {{4, 101, 102}, {8, 200, 200}};
    // Every other piece spans one second or less and is dropped: [100, 101], [101, 102], [102,
    // 103], [150, 151], [199, 200] and the zero-length [200, 200].
    const std::vector<RecordItem_t> records = {Rec(0, 0, 0, 100, 103), Rec(0, 0, 1, 150, 151),
                                               Rec(0, 0, 2, 199, 250)};
    const std::vector<Piece> expected = {
        {0, 0, 0, 2, 200, 250, 0}, // [199, 200] and the zero-length alarm piece are too short
    };
    EXPECT_EQ(Pieces(CutByPeriods(records, periods, 0, AllStored)), expected);

    // 40 records of one unit and segment: groups of 32 and 8, each cut slice
    // by slice.
    std::vector<RecordItem_t> many;
    for (uint32_t i = 0; i < 40; ++i)
        many.push_back(Rec(0, i % 32, 0, 100, 300));
    const std::vector<RecordItem_t> cut = CutByPeriods(many, {{4, 150, 200}}, 0, AllStored);
    // 40 records times three slices. Indices 0-31 are the first group's pieces before 150, 32-63
    // its alarm pieces and 64-95 its pieces from 200. The group of 8 then fills 96-103, 104-111
    // and 112-119.
    ASSERT_EQ(cut.size(), 120u);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(cut[i].endTime, 150u);
        EXPECT_EQ(cut[32 + i].eventMask, 4);
        EXPECT_EQ(cut[64 + i].startTime, 200u);
    }
    EXPECT_EQ(cut[96].endTime, 150u);
    EXPECT_EQ(cut[104].eventMask, 4);
}
