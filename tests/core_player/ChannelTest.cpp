// One channel's queues and reads: how frames from a file are queued, the
// frame buffer's growth, backward key steps over big key frames, the first
// GPS block and the sound after fast play.

#include "AVFile.h"
#include "FennardTest.h"
#include "PlayerFixture.h"

#include <cstring>

using namespace playertest;

namespace {

class Channel : public GroupFixture
{
protected:
    CPlayer* OpenOne(const RecordingSpec& spec)
    {
        EXPECT_EQ(Open({spec}), 0);
        return m_group ? m_group->GetPlayer(0) : nullptr;
    }

    // The lengths of the frames in a queue, which is emptied.
    static std::vector<int> Drain(CFrameQueue& queue)
    {
        std::vector<int> lengths;
        _tagQueueFrame head{};
        std::vector<char> data(CPlayer::kMaxFrameBytes);
        while (queue.Pop(&head, data.data()) != 0) lengths.push_back(head.length);
        return lengths;
    }

    static _tagFrameInfo Record(int32_t type, std::vector<uint8_t>& bytes)
    {
        _tagFrameInfo frame{};
        frame.type = type;
        frame.pts = kBase;
        frame.data = bytes.data();
        frame.length = static_cast<uint32_t>(bytes.size());
        return frame;
    }
};

std::vector<uint8_t> VoiceFrames(uint8_t third, uint8_t fourth, size_t total)
{
    std::vector<uint8_t> bytes(total, 0x55);
    bytes[0] = 0x00;
    bytes[1] = 0x01;
    bytes[2] = third;
    bytes[3] = fourth;
    return bytes;
}

TEST_F(Channel, AudioFramesAreCutToWhatTheSoundOutputHolds)
{
    struct Case
    {
        const char* what;
        int16_t audioCodec;
        std::vector<uint8_t> bytes;
        std::vector<int> queued;
    };
    std::vector<uint8_t> twoVoice = VoiceFrames(4, 0, 24);
    twoVoice[12] = 0x00;
    twoVoice[13] = 0x01;
    const Case cases[] = {
        {"two voice frames of 4 + 2 * 4 bytes", 1, twoVoice, {12, 12}},
        {"a voice frame and 2 bytes over", 1, VoiceFrames(4, 0, 14), {12}},
        {"voice frames sized by the third and fourth byte", 1, VoiceFrames(2, 1, 1040), {520, 520}},
        {"a voice frame too big for the sound output", 1, VoiceFrames(0, 16, 8196), {}},
        {"plain sound", 1, std::vector<uint8_t>(300, 1), {300}},
        {"plain sound too big for the sound output", 1, std::vector<uint8_t>(9000, 1), {}},
        {"linear PCM in pieces", AUDIO_CODEC_LINEAR_PCM, std::vector<uint8_t>(20000, 1), {8192, 8192, 3616}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_group.reset();
        CPlayer* player = OpenOne({.frames = 1, .audioCodec = c.audioCodec});
        ASSERT_NE(player, nullptr);
        player->AudioQueue().Reset();
        std::vector<uint8_t> bytes = c.bytes;
        player->InputFrame(Record(REC_FRAME_AUDIO, bytes));
        EXPECT_EQ(Drain(player->AudioQueue()), c.queued);
    }
}

TEST_F(Channel, TheFrameBufferGrowsInStepsUpToFourMebibytes)
{
    struct Case
    {
        uint32_t frameBytes;
        int accepted;
        int bufferBytes;
        int queueBytes;
    };
    const Case cases[] = {
        {400000, 1, 409600, 1536000},
        {500000, 1, 819200, 5120000},
        {900000, 1, 2097152, 12800000},
        {4194304, 1, 4194304, 25600000},
        {4194305, 0, 409600, 1536000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameBytes);
        m_group.reset();
        CPlayer* player = OpenOne({.frames = 1});
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->EnsureFrameBuffer(c.frameBytes), c.accepted);
        EXPECT_EQ(player->GetBufferSize(), c.bufferBytes);
        CFrameQueue& queue = player->VideoQueue();
        EXPECT_EQ(queue.GetFreeSize() + queue.GetUsedSize(), c.queueBytes);
    }
}

TEST_F(Channel, AVideoFrameBeyondFourMebibytesIsDroppedAndPlayGoesOn)
{
    CPlayer* player = OpenOne({.frames = 1});
    ASSERT_NE(player, nullptr);
    std::vector<uint8_t> huge(CPlayer::kMaxFrameBytes + 1);
    EXPECT_EQ(player->InputFrame(Record(REC_FRAME_VIDEO, huge)), 0);
    std::vector<uint8_t> small(1000);
    EXPECT_EQ(player->InputFrame(Record(REC_FRAME_VIDEO, small)), 1);
}

TEST_F(Channel, AKeyStepBackGrowsTheBufferForABigKeyFrame)
{
    // The key frame at 400 ms carries 1 MB of trailing zeros; forward reads
    // never met it before the step back.
    CPlayer* player = OpenOne({.paddedKey = 10, .keyPadding = std::vector<uint8_t>(1000000)});
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(m_group->SetPlayTime(800), 0);
    EXPECT_EQ(m_seen.PicturesOf(0), (std::vector<int>{800}));
    EXPECT_EQ(player->GetBufferSize(), CPlayer::kInitialBufferBytes);

    EXPECT_EQ(m_group->PlayOneFrame(1, 0), 1);
    EXPECT_EQ(player->GetBufferSize(), 2097152);
    EXPECT_EQ(m_seen.PicturesOf(0), (std::vector<int>{800, 400})) << "the big key frame was decoded";
    EXPECT_EQ(Ms(player->GetLastShownPts()), 400);
}

TEST_F(Channel, TheFirstGpsBlockComesOnlyFromAWholePayload)
{
    fakeformat::FakeRecording r = MakeRecording({.frames = 20});
    testkit::InfoFrameContent info;
    info.gps = testkit::GpsSample{.longitude = 113.25, .latitude = 22.5};
    testkit::Bytes whole = testkit::BuildInfoFrame(info);
    // The same head and the GPS block cut after its first 16 bytes.
    const testkit::Bytes cut(whole.begin(), whole.begin() + 20);
    r.frames.insert(r.frames.begin() + 1, {REC_FRAME_INFO, kBase + 10000, cut});
    // Behind more pictures than the bound: only information frames are
    // asked for, and the plug-in passes over the pictures.
    r.frames.insert(r.frames.begin() + 16, {REC_FRAME_INFO, kBase + 20000, whole});
    ASSERT_EQ(OpenRecordings({r}), 0);

    _tagGpsInfo gps{};
    ASSERT_EQ(m_group->GetPlayer(0)->ReadFirstGPSInfo(10, &gps), 0);
    const double longitude = gps.longitude;
    EXPECT_EQ(longitude, 113.25);
    EXPECT_EQ(m_group->GetPlayer(0)->ReadFirstGPSInfo(10, &gps), 1) << "no further GPS block";
}

TEST_F(Channel, BackToNormalSpeedTheSoundSkipsToTheClock)
{
    FennardUseSoundSink(FennardSoundSink::Manual);
    CPlayer* player = OpenOne({.audioCodec = AUDIO_CODEC_LINEAR_PCM});
    ASSERT_NE(player, nullptr);
    const int wave = player->GetWave().GetHandle();
    ASSERT_EQ(m_group->Play(), 0);
    ASSERT_EQ(m_group->PlaySound(0), 0);
    EXPECT_EQ(FennardWaveState(wave), 1);
    ASSERT_TRUE(AdvanceTo(400, 400));

    m_group->SetPlayRate(2); // four times as fast: no sound
    EXPECT_EQ(FennardWaveState(wave), 0);
    ASSERT_TRUE(AdvanceTo(1200, 200));
    ASSERT_TRUE(WaitFor([&] { return m_seen.CountOf(0) >= 31; }));

    m_group->SetPlayRate(0);
    EXPECT_EQ(FennardWaveState(wave), 1);
    INT64 oldest = 0;
    if (player->AudioQueue().PeekPts(&oldest) != 0) {
        // Sound queued during fast play lies behind the picture: kept from
        // the frame (40 ms each) that plays at the picture's time.
        EXPECT_GT(Ms(oldest), 1200 - 40);
        EXPECT_LE(Ms(oldest), 1200);
    }
    FennardUseSoundSink(FennardSoundSink::Device);
}

} // namespace
