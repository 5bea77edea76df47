// The group's clock arithmetic, time range, rate changes and information
// frames, with the clock stepped by hand (no threads running).

#include "PlayerFixture.h"

#include <cstring>

using namespace playertest;

namespace {

// The fixture's group, with the clock read relative to the group start so that expectations are in
// microseconds from zero.
class GroupClock : public GroupFixture
{
protected:
    // The clock in microseconds after the group start.
    int64_t ClockUs() const { return m_group->GetClock() - m_group->GetGroupStart(); }
};

TEST_F(GroupClock, OneTickMovesTheClockByTheRateAndDirection)
{
    ASSERT_EQ(Open({{}}), 0);
    struct Case
    {
        int rateCode;
        int direction;
        int fromMs; // the clock before the tick, after the group start
        DWORD lastTick;
        DWORD nowTick;
        int64_t expectedUs; // the clock after the tick
    };
    // Worked from the cases: 10 ticks move the clock 10 ms at code 0, 15 ms at 15, 40 ms at 2,
    // 10240 ms at 10 and 5 ms at -1, while 12 ticks at -3 move it 3 ms.
    const Case cases[] = {
        {0, CMulPlay::kForward, 1000, 100, 110, 1010000},
        {15, CMulPlay::kForward, 1000, 100, 110, 1015000},
        {2, CMulPlay::kForward, 1000, 100, 110, 1040000},
        {-1, CMulPlay::kForward, 1000, 100, 110, 1005000},
        {-3, CMulPlay::kForward, 1000, 100, 112, 1003000},
        {10, CMulPlay::kForward, 1000, 100, 110, 11240000},
        // Steps a 32-bit product would wrap.
        {31, CMulPlay::kForward, 0, 100, 110, 10LL * (1LL << 31) * 1000},
        {20, CMulPlay::kForward, 1000, 100, 5100, 1000000 + 5000LL * (1 << 20) * 1000},
        // The tick counter wraps between two ticks.
        {0, CMulPlay::kForward, 1000, 0xFFFFFFF0u, 4, 1020000},
        // A time before the start is held to the start.
        {0, CMulPlay::kForward, -100, 100, 110, 10000},
        {0, CMulPlay::kBackward, 1000, 100, 110, 990000},
        {0, CMulPlay::kBackward, 5, 100, 110, 0},
        {0, CMulPlay::kForwardKeys, -100, 100, 110, 10000},
        {0, 7, 1000, 100, 110, 1000000},
    };
    // A start before zero is first held at zero and then advanced. Backward play stops at zero, so
    // going back 10 ms from 5 ms gives 0. The key-frame direction advances like forward, and
    // direction 7 leaves the clock alone. Across the counter wrap, 0xFFFFFFF0 to 4 is 20 ticks by
    // unsigned subtraction.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rateCode << " direction " << c.direction << " from "
                                        << c.fromMs);
        ASSERT_EQ(m_group->SetPlayTime(c.fromMs), 0);
        m_group->SetPlayRate(c.rateCode);
        m_group->SetFrameMode(c.direction);
        // The fixture's tick is set to the current tick, and AdvanceClock must leave last equal to
        // it in every case.
        m_tick = c.nowTick;
        DWORD last = c.lastTick;
        m_group->AdvanceClock(&last);
        EXPECT_EQ(ClockUs(), c.expectedUs);
        EXPECT_EQ(last, c.nowTick);
    }
}

TEST_F(GroupClock, PlayTimeIsZeroBeforeTheStart)
{
    ASSERT_EQ(Open({{}}), 0);
    ASSERT_EQ(m_group->SetPlayTime(-500), 0);
    EXPECT_EQ(PlayTime(), 0);
    ASSERT_EQ(m_group->SetPlayTime(1234), 0);
    EXPECT_EQ(PlayTime(), 1234);
}

TEST_F(GroupClock, TheGroupSpansFromTheEarliestStartToTheLatestEnd)
{
    // The second channel starts 2 s later and both run 60 s, so the group lasts 2000 + 60000 =
    // 62000 ms and ends 62 s, in microseconds, after beginPts.
    ASSERT_EQ(Open({{.frames = 5, .offsetUs = 0, .durationMs = 60000},
                    {.frames = 5, .offsetUs = 2000000, .durationMs = 60000}}),
              0);
    _tagRecFileInfo info{};
    ASSERT_EQ(m_group->GetFileInfo(&info), 0);
    EXPECT_EQ(int64_t{info.beginPts}, 10000000);
    EXPECT_EQ(int{info.durationMs}, 62000);
    EXPECT_EQ(int64_t{info.endPts}, 72000000);
}

TEST_F(GroupClock, OpeningRefusesCountsAndPathsOutsideTheContract)
{
    m_group = std::make_unique<CMulPlay>(m_manager.get());
    // Twenty-one zeroed path slots, so the count 21 reads no further than what was allocated.
    // Counts 0 and 21 are refused.
    auto files = std::make_unique<char[][MAX_PATH]>(21);
    EXPECT_EQ(m_group->OpenFile(kPlugin, files.get(), nullptr, nullptr, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(m_group->OpenFile(kPlugin, files.get(), nullptr, nullptr, 21, nullptr, 0, 0), 1);
    std::memset(files[0], 'a', MAX_PATH);
    EXPECT_EQ(m_group->OpenFile(kPlugin, files.get(), nullptr, nullptr, 1, nullptr, 0, 0), 1) << "no terminating zero";
    // A well-formed path to a file that does not exist is refused too, and no channel is left
    // behind.
    std::snprintf(files[0], MAX_PATH, "%s", "/nowhere/FAKE_00_20240301_100000.fkr");
    EXPECT_EQ(m_group->OpenFile(kPlugin, files.get(), nullptr, nullptr, 1, nullptr, 0, 0), 1);
    EXPECT_EQ(m_group->GetPlayer(0), nullptr);
    EXPECT_EQ(m_group->GetPlayer(-1), nullptr);
    EXPECT_EQ(m_group->GetPlayer(20), nullptr);
}

TEST_F(GroupClock, ALockedChannelClosesTheOnesBeforeIt)
{
    fakeformat::FakeRecording locked = MakeRecording({});
    locked.flags = fakeformat::kFlagLocked;
    // Channel 1 is locked, so the open returns 2, and channel 0, already opened, is closed with
    // it.
    EXPECT_EQ(OpenRecordings({MakeRecording({}), locked, MakeRecording({})}), 2);
    EXPECT_EQ(m_group->GetPlayer(0), nullptr);
    EXPECT_EQ(m_group->GetCount(), 0);
}

TEST_F(GroupClock, TheEndIsToldOnceAndAgainOnceTheTestFails)
{
    ASSERT_EQ(Open({{.frames = 5}}), 0);
    // Read and shown to the end on the caller's thread.
    for (int i = 0; i < 5; ++i) m_group->PlayOneFrame(0, 0);
    // The sixth call finds nothing left and returns 1.
    EXPECT_EQ(m_group->PlayOneFrame(0, 0), 1);
    EXPECT_EQ(m_seen.PicturesOf(0), Sequence(0, 160));
    // CheckEnd keeps returning 1 at the end, but the client is told only once. A seek to 0 re-arms
    // it, so the second run to the end is reported again.
    EXPECT_EQ(m_group->CheckEnd(), 1);
    EXPECT_EQ(m_group->CheckEnd(), 1);
    EXPECT_EQ(m_seen.Ends(), 1);
    ASSERT_EQ(m_group->SetPlayTime(0), 0);
    EXPECT_EQ(m_group->CheckEnd(), 0);
    for (int i = 0; i < 6; ++i) m_group->PlayOneFrame(0, 0);
    EXPECT_EQ(m_group->CheckEnd(), 1);
    EXPECT_EQ(m_seen.Ends(), 2);
}

TEST_F(GroupClock, ChangingTheSideOfZeroEmptiesTheQueues)
{
    ASSERT_EQ(Open({{}, {}}), 0);
    ASSERT_EQ(m_group->PlayFirstFrame(), 0);
    CPlayer* player = m_group->GetPlayer(1);
    ASSERT_GT(player->VideoQueue().GetCount(), 0);
    // Rates 3 and 5 lie on the same side of zero and keep the queued frames. Rate -2 crosses zero
    // and empties every channel's queue.
    m_group->SetPlayRate(3);
    m_group->SetPlayRate(5);
    EXPECT_GT(player->VideoQueue().GetCount(), 0) << "same side";
    m_group->SetPlayRate(-2);
    EXPECT_EQ(player->VideoQueue().GetCount(), 0);
    EXPECT_EQ(m_group->GetPlayer(0)->VideoQueue().GetCount(), 0);
}

TEST_F(GroupClock, InformationFramesReachTheClientOnceInRisingOrder)
{
    m_group = std::make_unique<CMulPlay>(m_manager.get());
    m_group->SetBFrameCallBack(&m_seen, &Seen::OnInfo);
    const char payload[4] = {};
    // A frame is delivered only when its pts rises past the last delivered one, whatever the
    // channel. Here 3000 is behind 5000, and channel 1's 7000 equals the last, so both are
    // dropped.
    m_group->OnInfoFrame(0, payload, 4, kBase + 5000);
    m_group->OnInfoFrame(1, payload, 4, kBase + 3000);
    m_group->OnInfoFrame(0, payload, 4, kBase + 7000);
    m_group->OnInfoFrame(1, payload, 4, kBase + 7000);
    const std::vector<std::pair<int, int>> expected = {{0, 5}, {0, 7}};
    EXPECT_EQ(m_seen.infoFrames, expected);
}

TEST_F(GroupClock, ReadingInformationFramesHandsEachOnce)
{
    ASSERT_EQ(Open({{.infoFrames = true}}), 0);
    ASSERT_EQ(m_group->ReadInfoFrame(), 0);
    // One information frame every 400 ms from 20 ms, all read in one call.
    const std::vector<std::pair<int, int>> expected = {{0, 20}, {0, 420}, {0, 820}, {0, 1220}, {0, 1620}};
    EXPECT_EQ(m_seen.infoFrames, expected);
    ASSERT_EQ(m_group->ReadInfoFrame(), 0);
    EXPECT_EQ(m_seen.infoFrames, expected) << "read to the end already";
}

} // namespace
