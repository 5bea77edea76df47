// A playback group playing fake recordings of real H.264 pictures on a clock
// the test moves: to the end, at other speeds, backwards, paused, after
// seeks and frame by frame.

#include "FennardTest.h"
#include "PlayerFixture.h"

#include <algorithm>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>

using namespace playertest;

namespace {

class GroupPlay : public GroupFixture
{
protected:
    // Waits until the channels have shown every picture due on a clock that
    // stands (the tick is not moved): those less than 51 ms ahead of it.
    void Settle(int channels)
    {
        // A clock still behind the tick would make later pictures due.
        ASSERT_TRUE(WaitForClockToTakeTheTick());
        const int due = std::min(1960, (PlayTime() + 50) / 40 * 40);
        ASSERT_TRUE(WaitFor([&] {
            for (int channel = 0; channel < channels; ++channel) {
                const std::vector<int> pictures = m_seen.PicturesOf(channel);
                if (pictures.empty() || pictures.back() != due) return false;
            }
            return true;
        })) << "due " << due;
    }
};

// The pictures the off-screen display drew for a drawing handle (repaints
// left out), as milliseconds after kBase.
std::vector<int> DrawnPictures(int handle)
{
    std::vector<int> drawn;
    for (const std::string& line : FennardCallLog()) {
        int h = 0, redraw = 0, result = 0;
        int64_t pts = 0;
        if (std::sscanf(line.c_str(), "DrawYUV420 h=%d pts=%" SCNd64 " redraw=%d result=%d", &h, &pts, &redraw,
                        &result) == 4 &&
            h == handle && redraw == 0 && result == 0)
            drawn.push_back(Ms(pts));
    }
    return drawn;
}

std::set<std::string> ThreadNames()
{
    std::set<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name = testsupport::ReadFile(task.path() / "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.insert(name);
    }
    return names;
}

// Consecutive repeats folded (a seek shows its key frame, then plays on from it).
std::vector<int> Folded(std::vector<int> pictures)
{
    pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
    return pictures;
}

TEST_F(GroupPlay, FourChannelsPlayToTheEndShowingEveryPictureOnceInOrder)
{
    const std::vector<RecordingSpec> specs = {
        {.offsetUs = 0}, {.offsetUs = 100000}, {.offsetUs = 200000, .infoFrames = true}, {.offsetUs = 300000}};
    ASSERT_EQ(Open(specs), 0);
    _tagRecFileInfo info{};
    ASSERT_EQ(m_group->GetFileInfo(&info), 0);
    EXPECT_EQ(int64_t{info.beginPts}, kBase);
    EXPECT_EQ(int{info.durationMs}, 300 + 2000) << "the latest start plus its length";
    EXPECT_EQ(int64_t{info.endPts}, kBase + 2300000);

    FennardClearCallLog();
    ASSERT_EQ(m_group->Play(), 0);
    EXPECT_TRUE(WaitFor([] {
        const std::set<std::string> names = ThreadNames();
        for (const char* name : {"group clock", "ch00 play", "ch01 play", "ch02 play", "ch03 play"})
            if (names.count(name) == 0) return false;
        return true;
    })) << "the threads are named";

    ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() > 0; }));
    for (int channel = 0; channel < 4; ++channel) {
        const int first = channel * 100;
        EXPECT_EQ(m_seen.PicturesOf(channel), Sequence(first, first + 49 * 40)) << "channel " << channel;
        EXPECT_EQ(m_seen.picturesAtFirstEnd[static_cast<size_t>(channel)], 50u)
            << "channel " << channel << ": the end came before its last pictures were shown";
        // The display draws at most one picture per 16 ms: what it drew is
        // a part of the pictures, in order.
        const std::vector<int> drawn = DrawnPictures(m_group->GetPlayer(channel)->GetDraw().GetHandle());
        EXPECT_FALSE(drawn.empty());
        EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
        const std::vector<int> shown = m_seen.PicturesOf(channel);
        EXPECT_TRUE(std::includes(shown.begin(), shown.end(), drawn.begin(), drawn.end()));
    }
    const std::vector<std::pair<int, int>> expectedInfo = {{2, 220}, {2, 620}, {2, 1020}, {2, 1420}, {2, 1820}};
    EXPECT_EQ(m_seen.infoFrames, expectedInfo);

    // The group stands at its end: the end is told once.
    Advance(1000);
    ASSERT_TRUE(WaitForClockToTakeTheTick());
    EXPECT_EQ(m_seen.Ends(), 1);
    EXPECT_EQ(m_group->Stop(), 0);
}

TEST_F(GroupPlay, SpeedsScaleTheClockAndEveryPictureIsStillShownOnce)
{
    ASSERT_EQ(Open({{}, {}}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(WaitFor([&] { return m_seen.CountOf(0) > 0 && m_seen.CountOf(1) > 0; }));

    m_group->SetPlayRate(1); // twice as fast
    ASSERT_TRUE(AdvanceTo(1000, 500)) << PlayTime();
    m_group->SetPlayRate(15); // 1.5 times
    ASSERT_TRUE(AdvanceTo(1300, 200)) << PlayTime();
    m_group->SetPlayRate(0);
    ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() > 0; }));
    EXPECT_EQ(m_seen.PicturesOf(0), Sequence(0, 1960));
    EXPECT_EQ(m_seen.PicturesOf(1), Sequence(0, 1960));

    // Half as fast, from the start again (a change to a slow rate empties
    // the queues, so it comes before the seek).
    m_group->SetPlayRate(-1);
    m_seen.Clear();
    ASSERT_EQ(m_group->SetPlayTime(0), 0);
    ASSERT_TRUE(AdvanceTo(200, 400)) << PlayTime();
    ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() > 1; }));
    EXPECT_EQ(Folded(m_seen.PicturesOf(0)), Sequence(0, 1960));
    EXPECT_EQ(Folded(m_seen.PicturesOf(1)), Sequence(0, 1960));
}

TEST_F(GroupPlay, AChannelFallenBehindTheClockGoesOnFromTheKeyFrameDueByThen)
{
    ASSERT_EQ(Open({{}}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    Settle(1);
    // The clock ran 800 ms on while the channel could not, as on a busy
    // machine: the pictures before the key frame at 800 ms would only be
    // late, so they are passed over undecoded, and play goes on from it.
    Advance(800);
    ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() > 0; }));
    std::vector<int> expected = {0, 40};
    for (int ms : Sequence(800, 1960))
        expected.push_back(ms);
    EXPECT_EQ(m_seen.PicturesOf(0), expected);
}

TEST_F(GroupPlay, PauseHoldsTheClockAndResumeGoesOnWithoutAJump)
{
    ASSERT_EQ(Open({{}, {}}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(AdvanceTo(800, 800));
    ASSERT_EQ(m_group->Pause(1), 0);
    EXPECT_EQ(m_group->IsPaused(), 1);
    // Pictures less than 51 ms ahead of the clock are due.
    auto lastShown = [&](int channel) {
        const std::vector<int> pictures = m_seen.PicturesOf(channel);
        return pictures.empty() ? -1 : pictures.back();
    };
    ASSERT_TRUE(WaitFor([&] { return lastShown(0) == 840 && lastShown(1) == 840; }));

    Advance(2000);
    ASSERT_TRUE(WaitForClockToTakeTheTick());
    EXPECT_EQ(PlayTime(), 800);
    EXPECT_EQ(lastShown(0), 840);
    EXPECT_EQ(lastShown(1), 840);

    ASSERT_EQ(m_group->Pause(0), 0);
    ASSERT_TRUE(AdvanceTo(1000, 200)) << "the clock went on from where it stood: " << PlayTime();
    ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() > 0; }));
    EXPECT_EQ(m_seen.PicturesOf(0), Sequence(0, 1960));
}

TEST_F(GroupPlay, SeekShowsTheKeyFrameForTheTargetAndPlaysOnFromThere)
{
    ASSERT_EQ(Open({{}, {}}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(AdvanceTo(200, 200));

    struct Case
    {
        int targetMs;
        int firstMs; // the key frame at or before the target
    };
    for (const Case& c : {Case{1200, 1200}, Case{1000, 800}, Case{440, 400}}) {
        SCOPED_TRACE(c.targetMs);
        Settle(2);
        m_seen.Clear();
        ASSERT_EQ(m_group->SetPlayTime(c.targetMs), 0);
        EXPECT_EQ(PlayTime(), c.targetMs);
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<int> pictures = m_seen.PicturesOf(channel);
            ASSERT_FALSE(pictures.empty());
            EXPECT_EQ(pictures.front(), c.firstMs) << "channel " << channel;
        }
        const int until = c.targetMs + 200;
        ASSERT_TRUE(DriveUntil([&] {
            const std::vector<int> a = m_seen.PicturesOf(0), b = m_seen.PicturesOf(1);
            return !a.empty() && a.back() >= until && !b.empty() && b.back() >= until;
        }));
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<int> pictures = Folded(m_seen.PicturesOf(channel));
            EXPECT_EQ(pictures, Sequence(c.firstMs, pictures.back())) << "channel " << channel;
        }
    }
}

TEST_F(GroupPlay, SeeksOutsideTheGroupHoldToItsStartAndEnd)
{
    ASSERT_EQ(Open({{}, {}}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(AdvanceTo(200, 200));

    // Past the end: the clock stands at the end, however long it runs on.
    for (const int target : {2000, 2001, 100000000, INT32_MAX}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(m_group->SetPlayTime(target), 0);
        EXPECT_EQ(PlayTime(), 2000);
        Advance(5000);
        ASSERT_TRUE(WaitForClockToTakeTheTick());
        EXPECT_EQ(PlayTime(), 2000);
    }
    // Before the start: play goes on from the first picture. The seek may
    // show it before it returns, and pictures of the place left may still be
    // on their way then, so the first picture is looked for among those seen
    // since just before the seek.
    for (const int target : {-10, INT32_MIN}) {
        SCOPED_TRACE(target);
        m_seen.Clear();
        ASSERT_EQ(m_group->SetPlayTime(target), 0);
        EXPECT_EQ(PlayTime(), 0);
        ASSERT_TRUE(AdvanceTo(120, 120));
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<int> pictures = m_seen.PicturesOf(0);
            const auto first = std::find(pictures.begin(), pictures.end(), 0);
            return first != pictures.end() &&
                   std::any_of(first, pictures.end(), [](int ms) { return ms >= 120; });
        })) << testing::PrintToString(m_seen.PicturesOf(0));
    }
}

TEST_F(GroupPlay, FrameStepsShowOnePictureAtATime)
{
    ASSERT_EQ(Open({{}, {}}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(AdvanceTo(400, 400));
    ASSERT_TRUE(WaitFor([&] { return m_seen.CountOf(0) >= 12 && m_seen.CountOf(1) >= 12; }));

    // The first step stops the channel threads; from then on each step shows
    // exactly the next picture of every channel.
    EXPECT_EQ(m_group->PlayOneFrame(0, 0), 1);
    for (int step = 0; step < 3; ++step) {
        const std::vector<int> before0 = m_seen.PicturesOf(0), before1 = m_seen.PicturesOf(1);
        EXPECT_EQ(m_group->PlayOneFrame(0, 0), 1);
        EXPECT_EQ(m_seen.PicturesOf(0).size(), before0.size() + 1);
        EXPECT_EQ(m_seen.PicturesOf(0).back(), before0.back() + 40);
        EXPECT_EQ(m_seen.PicturesOf(1).back(), before1.back() + 40);
        EXPECT_EQ(PlayTime(), std::min(m_seen.PicturesOf(0).back(), m_seen.PicturesOf(1).back()));
    }
    EXPECT_EQ(Folded(m_seen.PicturesOf(0)), Sequence(0, m_seen.PicturesOf(0).back())) << "no picture left out";

    // To the next key frame, then key frames back from a position.
    EXPECT_EQ(m_group->PlayOneFrame(0, 1), 1);
    EXPECT_EQ(m_seen.PicturesOf(0).back(), 800);
    EXPECT_EQ(m_seen.PicturesOf(1).back(), 800);
    ASSERT_EQ(m_group->SetPlayTime(1200), 0);
    EXPECT_EQ(m_group->PlayOneFrame(1, 0), 1);
    EXPECT_EQ(m_seen.PicturesOf(0).back(), 800);
    EXPECT_EQ(m_group->PlayOneFrame(1, 0), 1);
    EXPECT_EQ(m_seen.PicturesOf(0).back(), 400);
    EXPECT_EQ(m_seen.PicturesOf(1).back(), 400);
    EXPECT_EQ(PlayTime(), 400);

    // Resuming leaves frame-step mode, and so does playing anew: the
    // channels play on.
    size_t count = m_seen.CountOf(0);
    ASSERT_EQ(m_group->Pause(0), 0);
    ASSERT_TRUE(DriveUntil([&] { return m_seen.CountOf(0) > count + 5; }));
    EXPECT_EQ(m_group->PlayOneFrame(0, 0), 1);
    ASSERT_EQ(m_group->Stop(), 0);
    count = m_seen.CountOf(0);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(DriveUntil([&] { return m_seen.CountOf(0) > count + 5; }));
}

// A frame step moves the play time on to the picture stepped to, whatever
// the other channels do: one at its end does not pull it back to its last
// picture, and one that lagged behind the clock (its play thread held up)
// is brought past it, from the key frame due, instead of holding it back.
TEST_F(GroupPlay, AFrameStepMovesThePlayTimeOn)
{
    ASSERT_EQ(Open({{.frames = 20}, {}}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(AdvanceTo(1200, 1200));
    EXPECT_EQ(m_group->PlayOneFrame(0, 0), 1);
    EXPECT_EQ(m_seen.PicturesOf(0).back(), 760) << "at its end";
    EXPECT_GT(PlayTime(), 1200);
    EXPECT_EQ(PlayTime(), m_seen.PicturesOf(1).back());

    // Channel 1's play thread is held in the picture hook (under the
    // channel's lock) from its first picture on, while the clock runs 2.8 s
    // on: 70 pictures, more than a step decodes in search of one.
    struct Holder
    {
        std::mutex lock;
        std::condition_variable changed;
        bool armed = true;
        bool holding = false;
        std::vector<int> pictures;

        static int __stdcall OnPicture(int, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int,
                                       int64_t pts, int, void* user)
        {
            auto* self = static_cast<Holder*>(user);
            std::unique_lock guard(self->lock);
            self->pictures.push_back(Ms(pts));
            self->holding = self->armed;
            self->changed.wait(guard, [self] { return !self->armed; });
            return 0;
        }
    } holder;
    ASSERT_EQ(Open({{.frames = 75}, {.frames = 75}}), 0);
    m_group->GetPlayer(1)->SetDecCallBack(&holder, &Holder::OnPicture);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(holder.lock);
        return holder.holding;
    }));
    Advance(2800);
    ASSERT_TRUE(WaitForClockToTakeTheTick());
    ASSERT_EQ(PlayTime(), 2800);
    std::thread step([&] { m_group->PlayOneFrame(0, 0); });
    // Let go once the step holds the play threads, so that channel 1 cannot
    // catch up by playing.
    ASSERT_TRUE(WaitFor([&] { return m_group->IsHeld() != 0; }));
    {
        std::lock_guard guard(holder.lock);
        holder.armed = false;
        holder.changed.notify_all();
    }
    step.join();
    std::lock_guard guard(holder.lock);
    EXPECT_EQ(holder.pictures, (std::vector<int>{0, 2840}))
        << "from the key frame due, the first picture past the play time";
    EXPECT_EQ(PlayTime(), 2840);
    EXPECT_GT(m_seen.PicturesOf(0).back(), 2800);
}

// Conversions give way to playback only while a group plays: a group
// counts from Play until it is paused, stepped, stopped or closed.
TEST_F(GroupPlay, OnlyAGroupPlayingCountsAsPlaying)
{
    const int base = CMulPlay::PlayingGroups();
    ASSERT_EQ(Open({{}, {}}), 0);
    EXPECT_EQ(m_group->Pause(0), 0);
    EXPECT_EQ(CMulPlay::PlayingGroups(), base) << "resumed before it played";
    const auto counted = [&](auto&& call, int playing) {
        call();
        EXPECT_EQ(CMulPlay::PlayingGroups(), base + playing);
    };
    counted([&] { m_group->Play(); }, 1);
    counted([&] { m_group->Play(); }, 1);
    counted([&] { m_group->Pause(1); }, 0);
    counted([&] { m_group->Pause(1); }, 0);
    counted([&] { m_group->Pause(0); }, 1);
    counted([&] { m_group->PlayOneFrame(0, 0); }, 0);
    counted([&] { m_group->Play(); }, 1);
    counted([&] { m_group->Stop(); }, 0);
    counted([&] { m_group->Pause(0); }, 0);
    counted([&] { m_group->Play(); }, 1);
    counted([&] { m_group->Close(); }, 0);
}

TEST_F(GroupPlay, BackwardPlayShowsKeyFramesBackToTheStart)
{
    ASSERT_EQ(Open({{}, {}}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(AdvanceTo(200, 200));
    // The channels stand still (a frame step) while the direction changes,
    // so that no picture read ahead for forward play is shown.
    m_group->PlayOneFrame(0, 0);
    ASSERT_EQ(m_group->SetFrameMode(CMulPlay::kBackward), 0);
    ASSERT_EQ(m_group->SetPlayTime(1500), 0);
    m_seen.Clear();
    ASSERT_EQ(m_group->Pause(0), 0);

    // Each key frame before the position is shown once the clock has gone
    // back past it; the clock stops at the start, where the first key frame
    // (at the start itself) never becomes due.
    ASSERT_TRUE(DriveUntil([&] { return PlayTime() == 0 && m_seen.CountOf(0) == 2 && m_seen.CountOf(1) == 2; }))
        << testing::PrintToString(m_seen.PicturesOf(0)) << testing::PrintToString(m_seen.PicturesOf(1)) << PlayTime();
    // Nothing marks a picture that is not shown: a while for one to come.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_seen.PicturesOf(0), (std::vector<int>{800, 400}));
    EXPECT_EQ(m_seen.PicturesOf(1), (std::vector<int>{800, 400}));
    EXPECT_EQ(PlayTime(), 0);
}

TEST_F(GroupPlay, EndIsToldOnceAndAgainAfterASeekBackWithoutAClockJump)
{
    ASSERT_EQ(Open({{.frames = 20}}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() > 0; }));
    EXPECT_EQ(m_seen.PicturesOf(0), Sequence(0, 760));

    // Time spent standing at the end must not move the clock later on.
    Advance(10000);
    ASSERT_TRUE(WaitForClockToTakeTheTick());
    EXPECT_EQ(m_seen.Ends(), 1);
    ASSERT_EQ(m_group->SetPlayTime(200), 0);
    EXPECT_EQ(PlayTime(), 200);
    ASSERT_TRUE(AdvanceTo(300, 100)) << PlayTime();

    ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() == 2; }));
}

// A seek looks for the picture to show at the target; where none follows
// (pictures a reader delivers empty, as of a codec not decoded) it reads to
// the end before play goes on from the target. That end is not the channel's:
// the sound after the target is still to play, and the group ends after it.
TEST_F(GroupPlay, ASeekThatReadsToTheEndForAPictureLeavesTheRestToPlay)
{
    fakeformat::FakeRecording r;
    r.beginPts = kBase;
    r.durationMs = 10000;
    r.endPts = kBase + 9960000;
    r.audioCodec = AUDIO_CODEC_LINEAR_PCM;
    for (int i = 0; i < 250; ++i) {
        const int64_t pts = kBase + i * kFrameUs;
        if (i % 25 == 0) r.frames.push_back({REC_FRAME_KEY_VIDEO, pts, {}});
        r.frames.push_back({REC_FRAME_AUDIO, pts, std::vector<uint8_t>(640)});
    }
    ASSERT_EQ(OpenRecordings({r}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    // Past the 3 s a channel without pictures waits for one before it may end.
    ASSERT_TRUE(AdvanceTo(3200, 3200));
    // A frame step holds the channel's play thread, so that what the seek
    // leaves is seen before the channel reads on.
    m_group->PlayOneFrame(0, 0);
    ASSERT_EQ(m_group->SetPlayTime(6000), 0);
    EXPECT_EQ(m_group->GetPlayer(0)->IsEnd(), 0);

    ASSERT_EQ(m_group->Pause(0), 0);
    ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() > 0; }, 100));
    EXPECT_GE(Ms(m_group->GetClock()), 10000);
}

TEST_F(GroupPlay, AChannelWithoutPicturesCountsAsEndedAfterThreeSeconds)
{
    fakeformat::FakeRecording sound;
    sound.beginPts = kBase;
    sound.durationMs = 200;
    sound.audioCodec = AUDIO_CODEC_LINEAR_PCM;
    for (int i = 0; i < 5; ++i) sound.frames.push_back({REC_FRAME_AUDIO, kBase + i * kFrameUs, std::vector<uint8_t>(320)});
    ASSERT_EQ(OpenRecordings({sound}), 0);
    ASSERT_EQ(m_group->Play(), 0);
    // The channel's wait for a picture runs from its play thread's start.
    ASSERT_TRUE(WaitFor([&] { return m_playReads.load() > 0; }));
    Advance(2900);
    ASSERT_TRUE(WaitForClockToTakeTheTick());
    EXPECT_EQ(m_seen.Ends(), 0);
    Advance(200);
    EXPECT_TRUE(WaitFor([&] { return m_seen.Ends() == 1; }));
}

} // namespace

namespace {

// A picture the decoded-picture callback handed over: its time and a digest
// of its planes.
struct HookedPicture
{
    int ms = 0;
    uint64_t digest = 0;
    bool operator==(const HookedPicture&) const = default;
};

void PrintTo(const HookedPicture& p, std::ostream* out)
{
    *out << p.ms << ":" << std::hex << p.digest << std::dec;
}

struct Hooked
{
    std::mutex lock;
    std::vector<HookedPicture> pictures;

    HookedPicture Last()
    {
        std::lock_guard guard(lock);
        return pictures.empty() ? HookedPicture{-1, 0} : pictures.back();
    }
    std::vector<HookedPicture> All()
    {
        std::lock_guard guard(lock);
        return pictures;
    }
    static int __stdcall OnPicture(int, const uint8_t* y, int, const uint8_t* u, const uint8_t* v, int, int width,
                                   int height, int64_t pts, int, void* user)
    {
        uint64_t digest = 14695981039346656037u;
        const auto mix = [&](const uint8_t* plane, size_t bytes) {
            for (size_t i = 0; i < bytes; ++i) digest = (digest ^ plane[i]) * 1099511628211u;
        };
        const size_t luma = static_cast<size_t>(width) * height;
        mix(y, luma);
        mix(u, luma / 4);
        mix(v, luma / 4);
        auto* hooked = static_cast<Hooked*>(user);
        std::lock_guard guard(hooked->lock);
        hooked->pictures.push_back({Ms(pts), digest});
        return 0;
    }
};

} // namespace

// Frame threads give each picture some packets late, and B-frames come out
// in another order than they are stored: the first picture, a seek, a frame
// step, a step to the next key frame and a key frame back must still show
// the very picture a decoder on one thread shows, and play must show every
// picture once (also after the first picture went without frame threads).
TEST_F(GroupPlay, FrameThreadsShowThePicturesOneThreadShows)
{
    constexpr int kFirstPicture = -2;
    struct Operation
    {
        const char* name;
        int seekMs; // >= 0: a seek; kFirstPicture; else PlayOneFrame(keyStep, keyFrames)
        int keyStep;
        int keyFrames;
        int shownMs;
    };
    const Operation operations[] = {
        // A seek shows the key frame before its target; a step goes on to
        // the first picture after the target, as the play time stands there.
        {"seek between key frames", 520, 0, 0, 400},
        {"frame step", -1, 0, 0, 560},
        {"frame step", -1, 0, 0, 600},
        {"frame step", -1, 0, 0, 640},
        {"to the next key frame", -1, 0, 1, 800},
        {"frame step after it", -1, 0, 0, 840},
        {"key frame back", -1, 1, 0, 800},
        {"key frame back again", -1, 1, 0, 400},
        {"frame step after it", -1, 0, 0, 440},
        {"seek onto a key frame", 1200, 0, 0, 1200},
        {"frame step", -1, 0, 0, 1240},
        {"frame step", -1, 0, 0, 1280},
        // Last: until play starts, the decoder has no frame threads.
        {"the first picture", kFirstPicture, 0, 0, 0},
    };
    for (const int bFrames : {0, 2}) {
        SCOPED_TRACE(testing::Message() << bFrames << " B-frames");
        const std::vector<testkit::MediaFrame> pictures =
            testkit::EncodeVideo(testkit::VideoOptions{.gop = kGop, .bFrames = bFrames}, 40);
        fakeformat::FakeRecording recording;
        recording.beginPts = kBase;
        recording.durationMs = 40 * 40;
        recording.endPts = kBase + 39 * kFrameUs;
        std::vector<int> stored;
        for (const testkit::MediaFrame& picture : pictures) {
            recording.frames.push_back(
                {picture.key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO, kBase + picture.pts, picture.bytes});
            stored.push_back(static_cast<int>(picture.pts / 1000));
        }
        std::sort(stored.begin(), stored.end());

        std::vector<std::vector<HookedPicture>> steps, plays;
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            ASSERT_EQ(OpenRecordings({recording}), 0);
            CPlayer* player = m_group->GetPlayer(0);
            player->SetDecodeThreads(threads);
            Hooked hooked;
            player->SetDecCallBack(&hooked, &Hooked::OnPicture);
            std::vector<HookedPicture> shown;
            for (const Operation& op : operations) {
                SCOPED_TRACE(op.name);
                if (op.seekMs >= 0) {
                    ASSERT_EQ(m_group->SetPlayTime(op.seekMs), 0);
                } else if (op.seekMs == kFirstPicture) {
                    ASSERT_EQ(m_group->PlayFirstFrame(), 0);
                } else {
                    m_group->PlayOneFrame(op.keyStep, op.keyFrames);
                    EXPECT_EQ(PlayTime(), op.shownMs) << "the play time is the picture stepped to";
                }
                shown.push_back(hooked.Last());
                EXPECT_EQ(shown.back().ms, op.shownMs);
            }
            steps.push_back(shown);

            // Played from the start: a clock left standing later would make
            // the channel go on from the key frame due by then.
            ASSERT_EQ(m_group->SetPlayTime(0), 0);
            hooked.pictures.clear();
            ASSERT_EQ(m_group->Play(), 0);
            ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() > 0; }));
            std::vector<int> played;
            for (const HookedPicture& p : hooked.All()) played.push_back(p.ms);
            EXPECT_EQ(played, stored) << "every picture once, in order";
            plays.push_back(hooked.All());
            m_group.reset();
            m_seen.ends = 0;
        }
        EXPECT_EQ(steps[1], steps[0]);
        EXPECT_EQ(plays[1], plays[0]);
    }
}
