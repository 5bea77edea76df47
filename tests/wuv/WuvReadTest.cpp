// Opening and reading Wuv recordings through the plug-in's exports: the file
// information, a read-through of every packet kind, the information records,
// the main and second stream, SeekBegin, seeks and key-frame steps on files
// of several channels, and damage inside the packets.

#include "ReadProblems.h"
#include "TestSupport.h"
#include "TraceLines.h"
#include "WuvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace wuvtest;
using testsupport::TempDir;

namespace {

class WuvRead : public ::testing::Test
{
protected:
    std::string Write(const WuvRecording& recording, const std::string& name = kName)
    {
        const std::string path = m_dir.Folder() + name;
        WriteWuvFile(path, recording);
        return path;
    }

    PluginHost m_host{kPlugin};
    TempDir m_dir;
};

Frame Key(int channel, int tick)
{
    return {
        Tick(tick), REC_FRAME_KEY_VIDEO, {static_cast<uint8_t>(channel), static_cast<uint8_t>(tick), 'v'}};
}

// A read of the stream tests with a request code: false at the end, else
// the frame's label in `seen`: "info", or its stream letter and tick, "k"
// for a key frame ("m5k").
bool TakeLabel(PluginHost& host, void* handle, uint32_t request, std::vector<std::string>& seen)
{
    const auto frame = ReadAsked(host, handle, request);
    if (!frame) return false;
    if (frame->type == REC_FRAME_INFO) {
        seen.push_back("info");
    } else {
        seen.push_back(std::string(1, static_cast<char>(frame->data[2])) + std::to_string(frame->data[1]) +
                       (frame->type == REC_FRAME_KEY_VIDEO ? "k" : ""));
    }
    return true;
}

} // namespace

TEST_F(WuvRead, FileInformationAndRecorderTexts)
{
    Reader reader(m_host, Write(TwoChannels()), 1);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    EXPECT_EQ(m_host.GetFileInfo(reader.Handle(), &info), 0);
    const int64_t beginPts = info.beginPts;
    const int64_t endPts = info.endPts;
    EXPECT_EQ(beginPts, Tick(0));
    EXPECT_EQ(endPts, Tick(19));
    EXPECT_EQ(info.durationMs, 760);
    EXPECT_EQ(info.channel, 1);
    EXPECT_EQ(info.alarm, 0x2); // the first alarm input
    EXPECT_EQ(info.frameRate, 25);
    EXPECT_EQ(info.videoCodec, 0);
    const SYSTEMTIME start = info.start;
    EXPECT_EQ((std::vector<int>{start.wYear, start.wMonth, start.wDay, start.wHour, start.wMinute,
                                start.wSecond, start.wDayOfWeek}),
              (std::vector<int>{2024, 3, 5, 10, 0, 0, 0}));

    // The recorder's texts are copied, though the record counts as absent.
    _tagTerminalInfo terminal{};
    EXPECT_EQ(m_host.GetTerminalInfo(reader.Handle(), &terminal), 1);
    EXPECT_STREQ(terminal.text[0], "DEV-0042");
    EXPECT_STREQ(terminal.text[2], "PLATE 77");
    _tagIOName names{};
    EXPECT_EQ(m_host.GetIOName(reader.Handle(), &names), 1);

    WAVEFORMATEX format{};
    int frameBytes = 0, codec = -9, param = 0;
    EXPECT_EQ(m_host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &codec, &param), 0);
    EXPECT_EQ(format.nSamplesPerSec, 8000u);
    EXPECT_EQ(frameBytes, 1280);
    EXPECT_EQ(codec, 0);

    // The file ends with its latest picture of any channel, whatever comes
    // behind it: here channel 1's last picture, 1 ms after the sound that
    // ends the file.
    WuvRecording skewed = TwoChannels();
    for (WuvPacket& p : skewed.packets)
        if (p.chn == 1 && p.type == WuvType::Video && p.pts == Tick(19)) p.pts += 1000;
    ASSERT_EQ(skewed.packets.back().pts, Tick(19));
    Reader late(m_host, Write(skewed, "R20240305-100002-0000-0.264"), 0);
    ASSERT_EQ(late.openResult, 0);
    EXPECT_EQ(m_host.GetFileInfo(late.Handle(), &info), 0);
    EXPECT_EQ(int64_t{info.endPts}, Tick(19) + 1000);
    EXPECT_EQ(info.durationMs, 761);

    // Without alarm packets the file is no alarm recording.
    WuvRecording quiet = TwoChannels();
    std::erase_if(quiet.packets, [](const WuvPacket& p) { return p.type == WuvType::Alarm; });
    Reader plain(m_host, Write(quiet, "R20240305-100001-0000-0.264"), 0);
    ASSERT_EQ(plain.openResult, 0);
    EXPECT_EQ(m_host.GetFileInfo(plain.Handle(), &info), 0);
    EXPECT_EQ(info.alarm, 0);
}

TEST_F(WuvRead, ReadThroughDeliversTheChannelsPacketsButNeverAlarms)
{
    const WuvRecording recording = TwoChannels();
    const std::string path = Write(recording);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        Reader reader(m_host, path, channel);
        ASSERT_EQ(reader.openResult, 0);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        EXPECT_EQ(WithoutInfoBytes(frames), ExpectedFrames(recording, channel));
        // The end is final; SeekBegin after it reads everything again.
        EXPECT_FALSE(Next(reader.Handle(), m_host.ReadFrame));
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        EXPECT_EQ(ReadAll(m_host, reader.Handle()), frames);
    }
    EXPECT_EQ(m_host.SeekBegin(nullptr), 1);
}

TEST_F(WuvRead, InformationRecordsBecomeTheContractsBlocks)
{
    WuvGps north;
    north.speedUnit = 2;
    north.speed = 5034;
    north.latitude = 48.8566123;
    north.longitude = 150.3522456;
    north.course = 275;
    WuvGps south = north;
    south.latitude = -33.8688;
    south.longitude = -151.2093;
    WuvGps noFix = north;
    noFix.fix = 'V';
    struct Case
    {
        const char* name;
        Bytes record;
        uint16_t flags;
        size_t length;
    };
    Bytes cutGps = GpsRecord(north);
    cutGps.resize(20); // the record says 40, the packet ends before its fields do
    const Case cases[] = {
        {"fix north east", GpsRecord(north), INFO_FLAG_GPS, 48},
        {"fix south west", GpsRecord(south), INFO_FLAG_GPS, 48},
        {"no fix", GpsRecord(noFix), INFO_FLAG_GPS, 48},
        {"G-sensor", GSensorRecord(-12, 34, -56), INFO_FLAG_GSENSOR, 28},
        {"GPS record too short", GpsRecord(north, 39), 0, 4},
        {"G-sensor record too short", GSensorRecord(1, 2, 3, 5), 0, 4},
        {"GPS packet ends early", cutGps, 0, 4},
        {"unknown kind", Bytes{7, 0, 40, 0, 'A'}, 0, 4},
    };
    WuvRecording r;
    r.packets.push_back({WuvType::Key, 0, 0, Tick(0), {1}});
    for (const Case& c : cases)
        r.packets.push_back({WuvType::Info, 0, 0, Tick(1), c.record});
    Reader reader(m_host, Write(r), 0);
    ASSERT_EQ(reader.openResult, 0);
    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    ASSERT_EQ(frames.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Frame& frame = frames[i + 1];
        EXPECT_EQ(frame.type, REC_FRAME_INFO);
        ASSERT_EQ(frame.data.size(), cases[i].length);
        EXPECT_EQ(frame.data[0] | frame.data[1] << 8, cases[i].flags);
        EXPECT_EQ(frame.data[2] | frame.data[3], 0); // the head's length stays 0
    }

    const GpsBlock n = ReadGpsBlock(frames[1].data);
    EXPECT_EQ(n.valid, 1);
    EXPECT_EQ(n.speedUnit, 2); // the recorder's unit byte as it stands
    EXPECT_EQ(n.speed, 5034);
    EXPECT_EQ(n.course, 275);
    EXPECT_NEAR(n.latitude, 48.8566123, 2e-7);
    EXPECT_NEAR(n.longitude, 150.3522456, 2e-7);
    const GpsBlock s = ReadGpsBlock(frames[2].data);
    EXPECT_NEAR(s.latitude, -33.8688, 2e-7);
    EXPECT_NEAR(s.longitude, -151.2093, 2e-7);
    // Without a fix only unit and speed are told.
    const GpsBlock v = ReadGpsBlock(frames[3].data);
    EXPECT_EQ(v.valid, 0);
    EXPECT_EQ(v.speedUnit, 2);
    EXPECT_EQ(v.speed, 5034);
    EXPECT_EQ(v.course, 0);
    EXPECT_EQ(v.latitude, 0);
    const _tagGSensorInfo g = ReadSensorBlock(frames[4].data);
    EXPECT_EQ((std::vector<int>{g.x, g.y, g.z, g.unit}), (std::vector<int>{-12, 34, -56, 0}));
}

TEST_F(WuvRead, BothStreamsRecordedDeliverOneStreamAndChangeOverAtItsKeyFrame)
{
    // Channel 0: the main stream keys every 5 ticks from 0, the second
    // stream (packed channel bytes) every 5 ticks from 2, and a G-sensor
    // record tagged with the main stream; channel 1 in the main stream only.
    WuvRecording r;
    for (int tick = 0; tick < 15; ++tick) {
        const uint8_t t = static_cast<uint8_t>(tick);
        r.packets.push_back({tick % 5 == 0 ? WuvType::Key : WuvType::Video, 0, 0, Tick(tick), {0, t, 'm'}});
        r.packets.push_back(
            {tick % 5 == 2 ? WuvType::Key : WuvType::Video, Packed(0, 1), 0, Tick(tick), {0, t, 's'}});
        if (tick == 3) r.packets.push_back({WuvType::Info, 0, 0, Tick(tick), GSensorRecord(1, 2, 3)});
        r.packets.push_back({tick % 5 == 0 ? WuvType::Key : WuvType::Video, 1, 0, Tick(tick), {1, t, 'm'}});
    }
    const std::string path = Write(r);
    // Channel 1 has the main stream only: every read delivers it.
    Reader single(m_host, path, 1);
    ASSERT_EQ(single.openResult, 0);
    EXPECT_EQ(ReadAll(m_host, single.Handle()), ExpectedFrames(r, 1));
    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    // Plain reads (the information read-through too) deliver the second
    // stream and every information record.
    std::vector<std::string> seen;
    const auto take = [&](uint32_t request) { return TakeLabel(m_host, reader.Handle(), request, seen); };
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(take(REQ_READ_INFO_FRAME));
    EXPECT_EQ(seen, (std::vector<std::string>{"s0", "s1", "s2k", "s3", "info"}));
    // Asked for the main stream, the reader keeps the second one up to the
    // main stream's next key frame.
    seen.clear();
    while (take(REQ_READ_MAIN_CHANNEL)) {
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"s4", "m5k", "m6", "m7", "m8", "m9", "m10k", "m11", "m12",
                                              "m13", "m14"}));
    // And back to the second stream at its next key frame.
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    seen.clear();
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(take(REQ_READ_MAIN_CHANNEL));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(take(0));
    EXPECT_EQ(seen, (std::vector<std::string>{"m0k", "m1", "m2", "m3", "info", "m4", "m5k", "m6", "m7", "s7k",
                                              "s8", "s9", "s10", "s11"}));
}

TEST_F(WuvRead, AChangeOverDeliversNoKeyFrameOfTheStreamLeft)
{
    // Both streams key at the same ticks (0, 5, 10), the main stream's
    // packet first or the second stream's.
    for (const bool mainFirst : {true, false}) {
        SCOPED_TRACE(mainFirst ? "main stream first" : "second stream first");
        WuvRecording r;
        for (int tick = 0; tick < 12; ++tick) {
            const uint8_t t = static_cast<uint8_t>(tick);
            const WuvType type = tick % 5 == 0 ? WuvType::Key : WuvType::Video;
            const WuvPacket main{type, 0, 0, Tick(tick), {0, t, 'm'}};
            const WuvPacket second{type, Packed(0, 1), 0, Tick(tick), {0, t, 's'}};
            r.packets.push_back(mainFirst ? main : second);
            r.packets.push_back(mainFirst ? second : main);
        }
        const std::string path = Write(r);
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        std::vector<std::string> seen;
        const auto take = [&](uint32_t request) { return TakeLabel(m_host, reader.Handle(), request, seen); };
        struct Run
        {
            uint32_t first;
            uint32_t then;
            std::vector<std::string> expected;
        };
        const Run runs[] = {
            {REQ_READ_MAIN_CHANNEL,
             0,
             {"m0k", "m1", "m2", "m3", "m4", "s5k", "s6", "s7", "s8", "s9", "s10k", "s11"}},
            {0,
             REQ_READ_MAIN_CHANNEL,
             {"s0k", "s1", "s2", "s3", "s4", "m5k", "m6", "m7", "m8", "m9", "m10k", "m11"}},
        };
        for (const Run& run : runs) {
            ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
            seen.clear();
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(take(run.first));
            while (take(run.then)) {
            }
            EXPECT_EQ(seen, run.expected);
        }
    }
}

TEST_F(WuvRead, TimesThatCannotBeTheRecordingsAreDamage)
{
    // Channel 0's sound at tick 3 at the end of time, in a closed file (whose
    // information then ends there) and in one the repair rebuilds: both end
    // with their last packet.
    WuvRecording r = TwoChannels();
    const auto damaged = static_cast<size_t>(std::find_if(r.packets.begin(), r.packets.end(),
                                                          [](const WuvPacket& p) {
                                                              return p.type == WuvType::Audio && p.chn == 0 &&
                                                                     p.pts == Tick(3);
                                                          }) -
                                             r.packets.begin());
    std::vector<Frame> expected = ExpectedFrames(r, 0);
    r.packets[damaged].pts = std::numeric_limits<int64_t>::max();
    std::erase_if(expected, [](const Frame& f) { return f.type == REC_FRAME_AUDIO && f.pts == Tick(3); });
    const std::string line =
        SkippedLine(m_dir.Folder() + kName, PacketOffset(r, damaged), PacketOffset(r, damaged + 1));
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "unclosed");
        r.closed = closed;
        TraceLines trace;
        {
            Reader reader(m_host, Write(r), 0);
            ASSERT_EQ(reader.openResult, 0);
            _tagRecFileInfo info{};
            m_host.GetFileInfo(reader.Handle(), &info);
            EXPECT_EQ(int64_t{info.beginPts}, Tick(0));
            EXPECT_EQ(info.durationMs, 760);
            EXPECT_EQ(WithoutInfoBytes(ReadAll(m_host, reader.Handle())), expected);
        }
        const std::string text = trace.Text();
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
}

TEST_F(WuvRead, SeekBeginReturnsToTheFirstKeyFrameWhenSeveralShareTheBeginTime)
{
    // Every channel's first key frame has the begin time; channel 0's comes
    // first in the file.
    WuvRecording r = TwoChannels();
    Reader reader(m_host, Write(r), 0);
    ASSERT_EQ(reader.openResult, 0);
    ReadAll(m_host, reader.Handle());
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    EXPECT_EQ(Next(reader.Handle(), m_host.ReadFrame), Key(0, 0));
    // Also after key-frame steps.
    ASSERT_TRUE(Next(reader.Handle(), m_host.BackwardIFrame));
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    EXPECT_EQ(Next(reader.Handle(), m_host.BackwardIFrame), Key(0, 0));
}

TEST_F(WuvRead, SeeksFindTheChannelsKeyFrameAndAnswerTheirResult)
{
    const std::string path = Write(TwoChannels());
    Reader reader(m_host, path, 1);
    ASSERT_EQ(reader.openResult, 0);
    void* handle = reader.Handle();
    struct Case
    {
        int64_t pts;
        int keyTick;
    };
    const Case cases[] = {
        {Tick(7) + 1, 5}, // inside a GOP: its key frame
        {Tick(10), 10},   // on a key frame
        {Tick(15), 15},   // the last index entry's time
        {Tick(900), 15},  // behind the end: the last key frame
        {Tick(0) - 1, 0}, // before the begin: the first key frame
        {Tick(7), 5},     // the alarm entry at tick 7 does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pts - Tick(0));
        EXPECT_EQ(m_host.SeekIFrame(handle, c.pts), 0);
        EXPECT_EQ(Next(handle, m_host.ReadFrame), Key(1, c.keyTick));
    }

    // A channel without key frames has nothing to seek to: the position stays.
    Reader other(m_host, path, 4);
    ASSERT_EQ(other.openResult, 0);
    EXPECT_EQ(m_host.SeekIFrame(other.Handle(), Tick(5)), 1);
    EXPECT_EQ(m_host.SeekIFrame(nullptr, Tick(5)), 1);
}

TEST_F(WuvRead, KeyFrameStepsWalkTheChannelsKeyFramesBothWays)
{
    Reader reader(m_host, Write(TwoChannels()), 1);
    ASSERT_EQ(reader.openResult, 0);
    void* handle = reader.Handle();
    // BackwardIFrame steps forward in time, ForwardIFrame back, and neither
    // ever leaves channel 1 or delivers an alarm.
    for (int tick : {0, 5, 10, 15})
        EXPECT_EQ(Next(handle, m_host.BackwardIFrame), Key(1, tick));
    EXPECT_FALSE(Next(handle, m_host.BackwardIFrame));
    for (int tick : {10, 5, 0})
        EXPECT_EQ(Next(handle, m_host.ForwardIFrame), Key(1, tick));
    EXPECT_FALSE(Next(handle, m_host.ForwardIFrame));
    EXPECT_EQ(Next(handle, m_host.BackwardIFrame), Key(1, 5));
    // A read goes on behind the key frame stepped to.
    EXPECT_EQ(Next(handle, m_host.ReadFrame), (Frame{Tick(5), REC_FRAME_AUDIO, {1, 5, 'a'}}));

    // From inside a GOP, back gives its key frame first, then the ones before.
    ASSERT_EQ(m_host.SeekBegin(handle), 0);
    while (auto frame = Next(handle, m_host.ReadFrame)) {
        if (frame->pts == Tick(12)) break;
    }
    for (int tick : {10, 5})
        EXPECT_EQ(Next(handle, m_host.ForwardIFrame), Key(1, tick));
    // After a seek, forward delivers the key frame sought.
    ASSERT_EQ(m_host.SeekIFrame(handle, Tick(11)), 0);
    EXPECT_EQ(Next(handle, m_host.BackwardIFrame), Key(1, 10));
    ASSERT_EQ(m_host.SeekIFrame(handle, Tick(11)), 0);
    EXPECT_EQ(Next(handle, m_host.ForwardIFrame), Key(1, 5));
}

TEST_F(WuvRead, DamageIsPassedOverToTheNextPacketAndReported)
{
    const WuvRecording whole = TwoChannels();
    constexpr size_t kDamaged = 30; // channel 0's picture of tick 7 (packets: 4 a tick, the GPS at tick 2)
    ASSERT_EQ(whole.packets[kDamaged].pts, Tick(7));
    ASSERT_EQ(whole.packets[kDamaged].chn, 0);
    struct Case
    {
        const char* name;
        WuvDamage damage;
        size_t lost; // packets from the damaged one on that are not delivered
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, size_t lost, auto change) {
        WuvDamage damage;
        change(damage);
        cases.push_back({name, damage, lost});
    };
    add("wrong tag", 1, [](WuvDamage& d) { d.packets.push_back({kDamaged, "x..x"}); });
    add("another file's mark", 1, [](WuvDamage& d) { d.packets.push_back({kDamaged, {}, 0x1234}); });
    add("no length", 1, [](WuvDamage& d) { d.packets.push_back({kDamaged, {}, {}, 0}); });
    add("zeroed sectors over two packets", 2, [&](WuvDamage& d) {
        d.overwrites.push_back({PacketOffset(whole, kDamaged), Bytes(28 + 3 + 28, 0)});
    });
    // A valid header whose payload the frame buffer cannot hold.
    add("longer than the frame buffer", 1, [](WuvDamage& d) {
        d.packets.push_back({kDamaged, {}, {}, 600000});
    });
    // Below the size bound, far past the file's end: only this packet is lost.
    add("a length past the file's end", 1, [](WuvDamage& d) { d.packets.push_back({kDamaged, {}, {}, 200000000}); });

    std::vector<ReadProblem> reported;
    const int listener = AddReadProblemListener([&](const ReadProblem& problem) { reported.push_back(problem); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WuvRecording recording = whole;
        recording.damage = c.damage;
        if (std::string(c.name) == "longer than the frame buffer") {
            // The payload really is that long.
            recording.packets[kDamaged].data.resize(600000);
            recording.damage.packets.clear();
        }
        const std::string path = Write(recording);
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        reported.clear();
        WuvRecording expected = whole;
        expected.packets.erase(expected.packets.begin() + kDamaged,
                               expected.packets.begin() + static_cast<std::ptrdiff_t>(kDamaged + c.lost));
        EXPECT_EQ(WithoutInfoBytes(ReadAll(m_host, reader.Handle())), ExpectedFrames(expected, 0));
        // The skip names the file and where, once.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].kind, ReadProblemKind::Damaged);
        EXPECT_EQ(reported[0].path, path);
        EXPECT_EQ(reported[0].offset, static_cast<int64_t>(PacketOffset(whole, kDamaged)));
    }
    RemoveReadProblemListener(listener);
}
