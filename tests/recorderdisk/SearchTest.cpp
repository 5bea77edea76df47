// The disk search through the library's exports, over media partitions the
// fixture writer made: days, recordings per channel, events and the pieces
// they cut, units and bad units, passwords, and the states a unit can be in.

#include "DiskTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>

using namespace disktest;

namespace {

// Runs the disk search end to end. Each test describes a partition as a MediaPart of Units and
// frames, writes it with MediaImage and opens it through Search. It then compares what the DR_
// exports and the Search helpers return with expected Piece lists. ThreeDays is the shared
// fixture, and several tests change one of its fields first, such as the store map, the password,
// bad units or a damaged index. kMotion is the event type put in the fixture's event frame and
// used as a filter. Frame pts count At seconds times 1000000.
constexpr int64_t kMotion = 0x4;

// Frames of the channels over [start, start + seconds).
std::vector<Frame> Rec(uint32_t start, int seconds, uint32_t video, uint32_t sound = 0)
{
    // video and sound are channel bitmasks, so 0x7 records channels 0-2.
    return Frames().Record(start, seconds, video, sound);
}

void Append(std::vector<Frame>& frames, std::vector<Frame> more)
{
    frames.insert(frames.end(), more.begin(), more.end());
}

// Three days of a four-channel recorder in 12 units of 1 MiB:
//   unit 0: Mar 1 10:00:00, 30 s of channels 0-2 (sound on 0), an event at
//           10:00:20 (5 s before, 10 s after);
//   unit 1: Mar 1 23:59:40, 40 s of channels 0 and 1, across midnight;
//   unit 2: Mar 2 08:00:00, 10 s and, after a 20 s gap, 10 s more of
//           channels 0 and 1; a 2-second stretch of channel 3;
//   unit 3: Mar 3 12:00:00, checkpointed after 10 s: 20 s of channel 0, then
//           10 s more after a 20 s gap;
//   unit 4: Mar 3 13:00:00, being written: 20 s of channels 0 and 1;
//   units 5-11: formatted, free.
MediaPart ThreeDays()
{
    MediaPart media;
    media.blkCount = 12;

    Unit u0;
    u0.number = 0;
    u0.recSeq = 1;
    u0.preRecTime = 5;
    u0.almDelayTime = 10;
    u0.vehicleNum = "AB-123";
    u0.vehicleId = "VIN0001";
    u0.frames = Rec(At(1, 10), 30, 0x7, 0x1);
    // The event's pts uses the same scale as frame pts, seconds times 1000000.
    const int64_t eventPts = int64_t{At(1, 10, 0, 20)} * 1000000;
    auto at =
        std::find_if(u0.frames.begin(), u0.frames.end(), [&](const Frame& f) { return f.pts > eventPts; });
    // Inserting before the first later frame keeps the unit's frames in pts order.
    u0.frames.insert(at, Frame{eventPts, kEventFrame, 0, EventPayload(kMotion)});

    Unit u1;
    u1.number = 1;
    u1.recSeq = 2;
    u1.frames = Rec(At(1, 23, 59, 40), 40, 0x3);

    Unit u2;
    u2.number = 2;
    u2.recSeq = 3;
    u2.frames = Rec(At(2, 8), 10, 0x3);
    Append(u2.frames, Rec(At(2, 8, 0, 30), 10, 0x3));
    Append(u2.frames, Rec(At(2, 8, 1, 0), 2, 0x8));

    Unit u3;
    u3.number = 3;
    u3.recSeq = 4;
    u3.state = UnitState::Checkpointed;
    u3.frames = Rec(At(3, 12), 20, 0x1);
    // Only the first half of the 20 s stretch is indexed; the rest and the later 10 s stretch lie
    // past the checkpoint.
    u3.checkpointFrames = u3.frames.size() / 2;
    Append(u3.frames, Rec(At(3, 12, 0, 40), 10, 0x1));

    Unit u4;
    u4.number = 4;
    u4.recSeq = 5;
    u4.state = UnitState::Open;
    u4.frames = Rec(At(3, 13), 20, 0x3);

    media.units = {u0, u1, u2, u3, u4};
    return media;
}

uint32_t EndOfDay(int day)
{
    return At(day, 23, 59, 59);
}

} // namespace

TEST(DiskSearch, RecordsOfADayAreCutByTheirEvents)
{
    const MediaImage image(ThreeDays());
    const auto search = image.Open();
    // Unit 0's event period runs from 10:00:15 (20 - 5) to 10:00:30 (20 + 10) and is held to the
    // last frame at 10:00:29, so no normal piece follows it. Unit 1 is cut at the day's last
    // second.
    const std::vector<Piece> day1 = {
        {0, 0, 0, 0, At(1, 10), At(1, 10, 0, 15), 0},
        {0, 0, 1, 0, At(1, 10), At(1, 10, 0, 15), 0},
        {0, 0, 2, 0, At(1, 10), At(1, 10, 0, 15), 0},
        {kMotion, 0, 0, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
        {kMotion, 0, 1, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
        {kMotion, 0, 2, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
        {0, 1, 0, 0, At(1, 23, 59, 40), EndOfDay(1), 0},
        {0, 1, 1, 0, At(1, 23, 59, 40), EndOfDay(1), 0},
    };
    // Starting at -2 shows that the call writes the count of records it returned.
    int result = -2;
    EXPECT_EQ(Pieces(search->Records(At(1, 0), EndOfDay(1), -1, 0, &result)), day1);
    EXPECT_EQ(result, 8);

    // Unit 1 resumes at midnight and ends at its last frame, 00:00:19. Unit 2's stretch after the
    // 20 s gap is segment 1. Channel 3's stretch, [08:01:00, 08:01:01], spans one second and is
    // dropped like any such piece.
    const std::vector<Piece> day2 = {
        {0, 1, 0, 0, At(2, 0), At(2, 0, 0, 19), 0},        {0, 1, 1, 0, At(2, 0), At(2, 0, 0, 19), 0},
        {0, 2, 0, 0, At(2, 8), At(2, 8, 0, 9), 0},         {0, 2, 1, 0, At(2, 8), At(2, 8, 0, 9), 0},
        {0, 2, 0, 1, At(2, 8, 0, 30), At(2, 8, 0, 39), 0}, {0, 2, 1, 1, At(2, 8, 0, 30), At(2, 8, 0, 39), 0},
    };
    EXPECT_EQ(Pieces(search->Records(At(2, 0), EndOfDay(2))), day2)
        << "channel 3's one-second stretch is not listed";

    // The checkpointed unit's segments reach past its index (kind 2), and the
    // unit being written gives one record per channel up to its last frame.
    const std::vector<Piece> day3 = {
        {0, 3, 0, 0, At(3, 12), At(3, 12, 0, 19), 2},
        {0, 3, 0, 1, At(3, 12, 0, 40), At(3, 12, 0, 49), 2},
        {0, 4, 0, 0, At(3, 13), At(3, 13, 0, 19), 1},
        {0, 4, 1, 0, At(3, 13), At(3, 13, 0, 19), 1},
    };
    const std::vector<RecordItem_t> records3 = search->Records(At(3, 0), EndOfDay(3));
    EXPECT_EQ(Pieces(records3), day3);
    ASSERT_EQ(records3.size(), 4u);
    // The segment after the gap starts with the last 50 frames, those of the final 10 s append, so
    // its position is that of frame size - 50.
    EXPECT_EQ(records3[1].sizeOrPos,
              FramePositions(ThreeDays().units[3])[ThreeDays().units[3].frames.size() - 50])
        << "a checkpointed segment gives its first frame's position";
    EXPECT_EQ(records3[2].sizeOrPos, 0x3C00000u);
}

TEST(DiskSearch, FiltersByChannelAndEventKind)
{
    const MediaImage image(ThreeDays());
    const auto search = image.Open();
    const std::vector<Piece> channel1 = {
        {0, 0, 1, 0, At(1, 10), At(1, 10, 0, 15), 0},
        {kMotion, 0, 1, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
        {0, 1, 1, 0, At(1, 23, 59, 40), EndOfDay(1), 0},
    };
    // Channel 1 alone: the full day's pieces with channels 0 and 2 left out.
    EXPECT_EQ(Pieces(search->Records(At(1, 0), EndOfDay(1), 1)), channel1);

    const std::vector<Piece> alarms = {
        {kMotion, 0, 0, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
        {kMotion, 0, 1, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
        {kMotion, 0, 2, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
    };
    // The 0x100 bit matches no event but does not stop the motion bit from matching, and the
    // normal pieces are left out.
    EXPECT_EQ(Pieces(search->Records(At(1, 0), EndOfDay(1), -1, kMotion | 0x100)), alarms);
    int result = -2;
    EXPECT_TRUE(search->Records(At(1, 0), EndOfDay(1), -1, 0x8, &result).empty()) << "no event of that kind";
    EXPECT_EQ(result, 0);
    // The same result variable is reused; it is now set to -1.
    EXPECT_TRUE(search->Records(At(1, 0), EndOfDay(1), 32, 0, &result).empty());
    EXPECT_EQ(result, -1) << "a channel the disk cannot hold";
}

TEST(DiskSearch, RangesAtTheEdgesOfTheRecording)
{
    const MediaImage image(ThreeDays());
    const auto search = image.Open();
    // As with ClipRange, an end equal to the oldest start gives nothing.
    EXPECT_TRUE(search->Records(0, At(1, 10)).empty()) << "ends at the oldest unit's start";
    const std::vector<Piece> newest = {
        {0, 4, 0, 0, At(3, 13), At(3, 13, 0, 19), 1},
        {0, 4, 1, 0, At(3, 13), At(3, 13, 0, 19), 1},
    };
    // The open unit's records are listed from its own start, 13:00:00, not from the range's
    // 13:00:05.
    EXPECT_EQ(Pieces(search->Records(At(3, 13, 0, 5), At(5, 0))), newest)
        << "begins after the newest unit's start";
    EXPECT_TRUE(search->Records(At(3, 13, 0, 20), At(5, 0)).empty())
        << "the unit being written ends with its frames";
    // An open end: everything from Mar 2 on, nothing wraps round.
    const std::vector<RecordItem_t> open = search->Records(At(2, 0), 0xFFFFFFFF);
    // Six records fall on Mar 2 and four on Mar 3; an end of 0xFFFFFFFF does not pull in the older
    // units of Mar 1.
    ASSERT_EQ(open.size(), 10u);
    EXPECT_EQ(open.front().startTime, At(2, 0));
    EXPECT_EQ(open.back().endTime, At(3, 13, 0, 19));
}

TEST(DiskSearch, DaysUnitsAndOneUnit)
{
    const MediaImage image(ThreeDays());
    const auto search = image.Open();
    EXPECT_EQ(search->Days(), (std::vector<unsigned int>{DayValue(1), DayValue(2), DayValue(3)}));

    std::vector<std::pair<uint32_t, uint32_t>> units;
    // Units come in recording order, each with its start time.
    for (const UnitItem_t& unit : search->Units())
        units.push_back({unit.unit, unit.recTime});
    EXPECT_EQ(units,
              (std::vector<std::pair<uint32_t, uint32_t>>{
                  {0, At(1, 10)}, {1, At(1, 23, 59, 40)}, {2, At(2, 8)}, {3, At(3, 12)}, {4, At(3, 13)}}));
    EXPECT_TRUE(search->BadUnits().empty());

    CCommList<RecordItem_t> records;
    CCommList<EventItem_t> events;
    // A one-unit search returns the record count. It lists each channel's whole recording, uncut
    // by the event, and puts the event in its own list.
    EXPECT_EQ(DR_SearchUnit(search->Handle(), 0, &records, &events), 3);
    const std::vector<Piece> whole = {
        {0, 0, 0, 0, At(1, 10), At(1, 10, 0, 29), 0},
        {0, 0, 1, 0, At(1, 10), At(1, 10, 0, 29), 0},
        {0, 0, 2, 0, At(1, 10), At(1, 10, 0, 29), 0},
    };
    EXPECT_EQ(Pieces(Values(records)), whole);
    ASSERT_EQ(events.count, 1);
    EXPECT_EQ(events.head->data.type, kMotion);
    EXPECT_EQ(events.head->data.eventWord, 0u);
    EXPECT_EQ(events.head->data.time, At(1, 10, 0, 20));
    // Freeing empties both lists, which the next calls reuse.
    EXPECT_EQ(DR_FreeSearchUnit(&records, &events), 0);
    EXPECT_EQ(records.count + events.count, 0);

    EXPECT_EQ(DR_SearchUnit(search->Handle(), 4, &records, nullptr), 2) << "the unit being written";
    DR_FreeSearch(&records);
    EXPECT_EQ(DR_SearchUnit(search->Handle(), 7, &records, nullptr), 0) << "a free unit";
    // 12 equals blkCount, one past the last unit, and like -1 it is refused with -1.
    EXPECT_EQ(DR_SearchUnit(search->Handle(), 12, &records, nullptr), -1);
    EXPECT_EQ(DR_SearchUnit(search->Handle(), -1, &records, nullptr), -1);
}

TEST(DiskSearch, StoreMapKeepsNormalPiecesOfStoredChannelsOnly)
{
    MediaPart media = ThreeDays();
    // Store mode 1 with map 0x1: unit 0 keeps normal pieces of channel 0 only, but alarm pieces of
    // all three channels. The range ends at 12:00, before unit 1.
    media.units[0].storeMode = 1;
    media.units[0].storeMap = 0x1;
    const MediaImage image(media);
    const std::vector<Piece> expected = {
        {0, 0, 0, 0, At(1, 10), At(1, 10, 0, 15), 0},
        {kMotion, 0, 0, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
        {kMotion, 0, 1, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
        {kMotion, 0, 2, 0, At(1, 10, 0, 15), At(1, 10, 0, 29), 0},
    };
    EXPECT_EQ(Pieces(image.Open()->Records(At(1, 0), At(1, 12))), expected);
}

TEST(DiskSearch, PasswordHidesAndShowsProtectedChannels)
{
    MediaPart media = ThreeDays();
    media.encrypt = 1;
    // encryptMap 0x2 marks channel 1 as protected.
    media.encryptMap = 0x2;
    media.cipherCode = "s3cret";
    const MediaImage image(media);
    const auto search = image.Open();
    auto channels = [&] {
        std::set<uint32_t> seen;
        for (const RecordItem_t& r : search->Records(At(1, 0), EndOfDay(1)))
            seen.insert(r.channel);
        return seen;
    };
    int encrypt = -1;
    EXPECT_EQ(DR_GetEncrypt(search->Handle(), &encrypt), 0);
    EXPECT_EQ(encrypt, 1);
    EXPECT_EQ(channels(), (std::set<uint32_t>{0, 1, 2})) << "nothing hidden before a password is tried";
    // The check is case-sensitive. After this wrong password, channel 1's records are hidden.
    EXPECT_EQ(DR_SearchCheckEncrypt(search->Handle(), "S3CRET"), -1);
    EXPECT_EQ(channels(), (std::set<uint32_t>{0, 2}));
    EXPECT_EQ(DR_SearchCheckEncrypt(search->Handle(), nullptr), -1);
    // The right password returns 0 and shows channel 1 again.
    EXPECT_EQ(DR_SearchCheckEncrypt(search->Handle(), "s3cret"), 0);
    EXPECT_EQ(channels(), (std::set<uint32_t>{0, 1, 2}));

    // With encrypt mode 0 or 2, any password passes.
    for (int32_t mode : {0, 2}) {
        media.encrypt = mode;
        const MediaImage open(media);
        EXPECT_EQ(DR_SearchCheckEncrypt(open.Open()->Handle(), "anything"), 0) << mode;
    }
}

TEST(DiskSearch, BadDeletedAndInvalidUnitsAreSkippedAndListed)
{
    MediaPart media = ThreeDays();
    media.badUnits = {2, 9};
    // Unit 10 has only a counters entry, and it is listed as bad with no start time, as is free
    // unit 9.
    media.counters = {{10, 1}};
    // IndexedUnit takes unit, sequence, start and end. Clearing validFlag gets the unit listed as
    // bad with its own start time.
    Unit invalid = IndexedUnit(11, 9, At(1, 11), At(1, 11, 5));
    invalid.damage.validFlag = 0;
    media.units.push_back(invalid);
    const MediaImage image(media);
    const auto search = image.Open();

    std::vector<std::pair<uint32_t, uint32_t>> bad;
    for (const UnitItem_t& unit : search->BadUnits())
        bad.push_back({unit.unit, unit.recTime});
    // Bad units are listed by unit number, and unit 2 keeps its start time.
    EXPECT_EQ(bad,
              (std::vector<std::pair<uint32_t, uint32_t>>{{2, At(2, 8)}, {9, 0}, {10, 0}, {11, At(1, 11)}}));
    std::vector<uint32_t> units;
    for (const UnitItem_t& unit : search->Units())
        units.push_back(unit.unit);
    // Units 2 and 11 are left out of the unit list.
    EXPECT_EQ(units, (std::vector<uint32_t>{0, 1, 3, 4}));
    const std::vector<Piece> day2 = {
        {0, 1, 0, 0, At(2, 0), At(2, 0, 0, 19), 0},
        {0, 1, 1, 0, At(2, 0), At(2, 0, 0, 19), 0},
    };
    // Unit 2's records are gone from Mar 2.
    EXPECT_EQ(Pieces(search->Records(At(2, 0), EndOfDay(2))), day2);
}

TEST(DiskSearch, DamagedIndexesAreWalkedAndDamagedFramesCostOnlyThemselves)
{
    MediaPart media = ThreeDays();
    std::array<uint32_t, 32> segCounts{};
    segCounts[0] = 0x10000000; // an array far past the index area
    media.units[2].damage.segCounts = segCounts;
    // A channel absent from the bitmap that claims key frames: the entries
    // of the present channels stay where the packing puts them.
    std::array<uint32_t, 32> keyCounts{};
    const UnitIndexData index0 = UnitIndexOf(media.units[0]);
    for (uint32_t c = 0; c < 3; ++c)
        keyCounts[c] = static_cast<uint32_t>(index0.keys[c].size());
    keyCounts[5] = 7;
    media.units[0].damage.keyCounts = keyCounts;
    // A frame after the checkpoint that claims more bytes than the unit has.
    Unit& checkpointed = media.units[3];
    // frames.size() - 30 falls in the last 10 s stretch, past the checkpoint.
    checkpointed.damage.frameLength = {{checkpointed.frames.size() - 30, 0xFFFFFFF0}};
    const MediaImage image(media);
    const auto search = image.Open();

    // Unit 0 still gives its eight day-1 pieces despite the channel-5 key count.
    EXPECT_EQ(search->Records(At(1, 0), EndOfDay(1)).size(), 8u);
    // The unit whose index cannot be read is searched by walking its frames,
    // as one being written: one record per channel, to its last frame.
    const std::vector<Piece> day2 = {
        {0, 1, 0, 0, At(2, 0), At(2, 0, 0, 19), 0}, {0, 1, 1, 0, At(2, 0), At(2, 0, 0, 19), 0},
        {0, 2, 0, 0, At(2, 8), At(2, 8, 0, 39), 1}, {0, 2, 1, 0, At(2, 8), At(2, 8, 0, 39), 1},
        {0, 2, 3, 0, At(2, 8), At(2, 8, 1, 1), 1},
    };
    // Walked, unit 2 gives one record per channel across its 20 s gap. Channel 3's stretch,
    // dropped when the index is read, is listed here as [08:01:00, 08:01:01].
    EXPECT_EQ(Pieces(search->Records(At(2, 0), EndOfDay(2))), day2);
    const std::vector<Piece> day3 = {
        {0, 3, 0, 0, At(3, 12), At(3, 12, 0, 19), 2},
        {0, 3, 0, 1, At(3, 12, 0, 40), At(3, 12, 0, 49), 2}, // the walk goes on after the damaged frame
        {0, 4, 0, 0, At(3, 13), At(3, 13, 0, 19), 1},
        {0, 4, 1, 0, At(3, 13), At(3, 13, 0, 19), 1},
    };
    EXPECT_EQ(Pieces(search->Records(At(3, 0), EndOfDay(3))), day3);
}

TEST(DiskSearch, ScanAfterACheckpointJoinsFramesLessThan16SecondsApart)
{
    MediaPart media;
    Unit unit;
    unit.recSeq = 1;
    unit.recTime = At(5, 9);
    unit.state = UnitState::Checkpointed;
    unit.frames = Rec(At(5, 9), 2, 0x1);
    // The whole first 2 s is indexed; every frame appended after it is found by the walk.
    unit.checkpointFrames = unit.frames.size();
    // After the checkpoint: gaps of 14 and 15 seconds, then one of 16.
    for (uint32_t second : {15u, 32u, 50u})
        Append(unit.frames, Rec(At(5, 9, 0, second), 3, 0x1));
    // A frame left from the ring's previous pass ends the walk before the
    // frames behind it.
    Frame stale = unit.frames.back();
    // One hour back, in the seconds-times-1000000 scale of pts.
    stale.pts -= int64_t{3600} * 1000000;
    unit.frames.push_back(stale);
    Append(unit.frames, Rec(At(5, 9, 2), 3, 0x1));
    media.units = {unit};
    const MediaImage image(media);
    // Stretches at 0, 15 and 32 s join into segment 0 up to 09:00:34, since gaps of 14 and 15 s
    // are under 16. The 16 s gap opens segment 1. The walk stops at the stale frame, so the
    // stretch at 09:02 is absent.
    const std::vector<Piece> expected = {
        {0, 0, 0, 0, At(5, 9), At(5, 9, 0, 34), 2},
        {0, 0, 0, 1, At(5, 9, 0, 50), At(5, 9, 0, 52), 2},
    };
    EXPECT_EQ(Pieces(image.Open()->Records(At(5, 0), At(5, 23))), expected);
}

TEST(DiskSearch, UnitBeingWrittenEndsWithItsFramesAtMostAtMidnightOrTwelveHoursOn)
{
    struct Case
    {
        uint32_t start;
        std::vector<uint32_t> recorded; // seconds after the start at which 2 s are recorded
        uint32_t end;                   // 0: no record
    };
    // First case: frames at 0-1 and 10-11 s give one record to 13:00:11, across the gap. Second:
    // frames 13 hours apart, cut at 18:30, twelve hours on. Third: frames past midnight, cut at
    // At(7, 0).
    const Case cases[] = {
        {At(6, 13), {0, 10}, At(6, 13, 0, 11)},
        {At(6, 6, 30), {0, 13 * 3600}, At(6, 18, 30)},
        {At(6, 23, 59, 50), {0, 8, 16}, At(7, 0)},
        {At(6, 13), {}, 0}, // no frame: nothing recorded
    };
    for (const Case& c : cases) {
        MediaPart media;
        Unit unit;
        unit.recSeq = 1;
        unit.recTime = c.start;
        // Channels 0 and 2, the two records each case expects.
        unit.channelBitmap = 0x5;
        unit.state = UnitState::Open;
        for (const uint32_t second : c.recorded)
            Append(unit.frames, Rec(c.start + second, 2, 0x5));
        media.units = {unit};
        const MediaImage image(media);
        std::vector<Piece> expected;
        if (c.end != 0) expected = {{0, 0, 0, 0, c.start, c.end, 1}, {0, 0, 2, 0, c.start, c.end, 1}};
        EXPECT_EQ(Pieces(image.Open()->Records(At(6, 0), At(6, 23, 59, 59))), expected) << c.start;
    }
}

TEST(DiskSearch, PartitionOfOneDayListsOneDay)
{
    MediaPart media;
    // All four units lie within day 8, so one day is listed.
    media.units = {IndexedUnit(0, 1, At(8, 1), At(8, 2)), IndexedUnit(1, 2, At(8, 3), At(8, 4)),
                   IndexedUnit(2, 3, At(8, 9), At(8, 10)), IndexedUnit(3, 4, At(8, 20), At(8, 21))};
    const MediaImage image(media);
    EXPECT_EQ(image.Open()->Days(), std::vector<unsigned int>{DayValue(8)});
    // A partition without units gives no days, units or records.
    MediaPart empty;
    const MediaImage blank(empty);
    const auto search = blank.Open();
    EXPECT_TRUE(search->Days().empty());
    EXPECT_TRUE(search->Units().empty());
    EXPECT_TRUE(search->Records(0, 0xFFFFFFFF).empty());
}

// A wrapped ring: units 4-9 hold the older recordings, 0-3 the newer ones,
// one hour each with gaps, on two channels. Every range gives what a walk
// over all units would.
TEST(DiskSearch, WrappedRingGivesWhatEveryUnitHolds)
{
    MediaPart media;
    media.blkCount = 10;
    struct Span
    {
        uint32_t unit, seq, s, e;
    };
    std::vector<Span> spans;
    // Unit (4 + i) % 10 gets sequence 5 + i and a one-hour span starting every 5400 s. Unit 4 thus
    // holds the oldest recording and unit 3 the newest.
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t unit = (4 + i) % 10;
        const uint32_t s = At(10, 0) + i * 5400;
        spans.push_back({unit, 5 + i, s, s + 3600});
        media.units.push_back(IndexedUnit(unit, 5 + i, s, s + 3600, 0x3));
    }
    media.badUnits = {7};
    const MediaImage image(media);
    const auto search = image.Open();

    // The bounds are 0, one second before all recordings, offsets around each span from one second
    // before its start to one second past its end, and 0xFFFFFFFF.
    std::vector<uint32_t> bounds = {0, At(10, 0) - 1};
    for (const Span& span : spans) {
        for (int64_t d : {-1, 0, 1, 1800, 3599, 3600, 3601})
            bounds.push_back(static_cast<uint32_t>(span.s + d));
    }
    bounds.push_back(0xFFFFFFFF);
    for (uint32_t b : bounds) {
        for (uint32_t e : bounds) {
            if (e < b) continue;
            std::vector<Piece> expected;
            for (const Span& span : spans) {
                // Bad unit 7 is skipped, as is any span starting at or after e or ending before b.
                if (span.unit == 7 || span.s >= e || span.e < b) continue;
                const uint32_t start = std::max(span.s, b);
                // 64-bit sums keep e + 1 from wrapping when e is 0xFFFFFFFF. A span ending at
                // exactly e + 1 keeps its own end: with span.e = 4600 and e = 4599, the end is
                // 4600.
                const uint32_t end = uint64_t{span.e} <= uint64_t{e} + 1 ? span.e : e;
                // Pieces of one second or less are not listed. For example, b = s + 3599 gives [s
                // + 3599, s + 3600], which is dropped.
                if (uint64_t{start} + 1 >= end) continue;
                for (uint32_t c = 0; c < 2; ++c)
                    expected.push_back({0, span.unit, c, 0, start, end, 0});
            }
            // ASSERT stops at the first mismatching pair instead of running through the remaining
            // bounds.
            ASSERT_EQ(Pieces(search->Records(b, e)), expected) << b << " " << e;
        }
    }
    std::vector<uint32_t> units;
    for (const UnitItem_t& unit : search->Units())
        units.push_back(unit.unit);
    // The unit list follows the ring from unit 4 in recording order, without bad unit 7.
    EXPECT_EQ(units, (std::vector<uint32_t>{4, 5, 6, 8, 9, 0, 1, 2, 3}));
}

TEST(DiskSearch, DiscoveryAndSearchWriteNothing)
{
    MediaPart media = ThreeDays();
    media.encrypt = 1;
    media.encryptMap = 0x1;
    media.cipherCode = "pw";
    const MediaImage image(media);
    // Reads the whole image so its bytes after the calls can be compared with those before.
    auto contents = [&] {
        std::ifstream in(image.Path(), std::ios::binary);
        std::string bytes(image.Length(), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    };
    const std::string before = contents();
    EXPECT_EQ(Discover(image.Path()).size(), 0u) << "an image without a table holds no candidate";
    const auto search = image.Open();
    // Every read-side export is called: a failing password check, record searches, the lists and
    // per-unit searches of all 12 units.
    DR_SearchCheckEncrypt(search->Handle(), "wrong");
    search->Records(0, 0xFFFFFFFF);
    search->Records(At(1, 0), EndOfDay(1), 0, kMotion);
    search->Days();
    search->Units();
    search->BadUnits();
    CCommList<RecordItem_t> records;
    CCommList<EventItem_t> events;
    for (int unit = 0; unit < 12; ++unit)
        DR_SearchUnit(search->Handle(), unit, &records, &events);
    EXPECT_TRUE(contents() == before);
}

TEST(DiskSearch, NullsAndClosedHandles)
{
    const MediaImage image(ThreeDays());
    const auto search = image.Open();
    SearchParam_t param{0, 0, 0xFFFFFFFF, -1};
    CCommList<RecordItem_t> records;
    CCommList<unsigned int> days;
    CCommList<UnitItem_t> units;
    // A null handle, parameter or output list is refused with -1.
    EXPECT_EQ(DR_Search(nullptr, &param, &records), -1);
    EXPECT_EQ(DR_Search(search->Handle(), nullptr, &records), -1);
    EXPECT_EQ(DR_Search(search->Handle(), &param, nullptr), -1);
    EXPECT_EQ(DR_GetDateInfo(nullptr, &days), -1);
    EXPECT_EQ(DR_GetUnitList(nullptr, &units), -1);
    // The bad-unit list accepts a null output and returns 0.
    EXPECT_EQ(DR_GetBadUnitList(search->Handle(), nullptr), 0);
    EXPECT_EQ(DR_SearchCheckEncrypt(nullptr, "x"), -1);
    EXPECT_EQ(DR_Search_Quit(nullptr), -1);
    EXPECT_EQ(DR_FreeSearch(nullptr), -1);
    EXPECT_EQ(DR_FreeDateInfo(&days), 0) << "an empty list";
    // A path that does not exist still yields a handle. A record search on it fails with -1, while
    // the unit list returns 0.
    Search missing("/nonexistent/disk.img", 0, 1 << 30);
    ASSERT_NE(missing.Handle(), nullptr);
    EXPECT_EQ(DR_Search(missing.Handle(), &param, &records), -1);
    EXPECT_EQ(DR_GetUnitList(missing.Handle(), &units), 0);
}
