// Reading device-typed .h264 recordings: every chunk in file order with the
// information frames of its block, the blocks' values, seeks near a time
// and key-frame steps both ways.

#include "NirkTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace nirktest;
using testsupport::TempDir;

// Reads every delivery through ReadFrame and compares the list with ExpectedDeliveries built from
// the same chunks, so a chunk that is dropped, reordered or given the wrong time shows up as a
// mismatch.
TEST(NirkRead, EveryChunkInFileOrder)
{
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + NirkFileName({});
    NirkRecording recording = TickRecording(20);
    // Chunks of another channel are delivered too.
    recording.chunks.insert(recording.chunks.begin() + 5, NirkChunk{NirkChunkKind::Video, 3, Pts(2), {2, 'w'}, {}, {}});
    // The channel-3 picture goes in at index 5 and its sound at index 6, both ahead of tick 2's
    // own sound. ExpectedDeliveries times both sounds at Pts(2), because the last picture before
    // them is the channel-3 one.
    recording.chunks.insert(recording.chunks.begin() + 6, NirkChunk{NirkChunkKind::Audio, 3, 0, {2, 'b'}, {}, {}});
    WriteNirkFile(path, recording);
    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);

    // ReadDeliveries removes the information bytes, so its records compare equal to
    // ExpectedDeliveries, which leaves those bytes empty.
    EXPECT_EQ(ReadDeliveries(host, reader.Handle()), ExpectedDeliveries(recording.chunks));
    // Once every chunk has been read, ReadFrame returns 1 even when both output pointers are null.
    EXPECT_EQ(host.ReadFrame(reader.Handle(), nullptr, nullptr), 1) << "at the end";
    // The second round checks that SeekBegin from a position it has just rewound to still lands on
    // tick 0's key frame.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        EXPECT_EQ(Next(reader.Handle(), host.ReadFrame), KeyFrameOf(0));
    }
}

// Each case writes a recording with one key frame carrying either a NirkInfo or raw block bytes.
// It then checks the information frame: 48 bytes with head type 1, or 72 bytes with head type 3
// when a G-sensor block follows.
TEST(NirkRead, InformationBlocksBecomeInformationFrames)
{
    struct Case
    {
        const char* name;
        NirkInfo info;
        std::optional<std::vector<uint8_t>> raw; // the block's bytes instead, when given
        GpsBlock gps;
        // When this is set, the payload must be 72 bytes with the sensor block read at offset 48.
        std::optional<_tagGSensorInfo> sensor;
    };
    // In the expected blocks, speed 42 comes back as 4200 and course 27150 hundredths as 271. A
    // speed of 400 comes back as 32767, the largest signed 16-bit value.
    NirkInfo base;
    base.gps.latitude = 48.8566;
    base.gps.longitude = 2.3522;
    base.gps.speed = 42;
    base.gps.courseHundredths = 27150;
    // Copies base and applies one change, so each case differs from base in only the field it
    // tests.
    auto with = [&](auto change) {
        NirkInfo info = base;
        change(info);
        return info;
    };
    // 48.8566 degrees is 48 degrees 51.396 minutes. With the fraction bytes set to -1, the
    // expected latitude keeps 48 degrees 51 minutes and drops the .396.
    std::vector<uint8_t> negativeFraction = NirkInfoBlock(base, 0);
    for (size_t i = 16; i < 20; ++i) negativeFraction[i] = 0xFF; // latitude fraction -1
    std::vector<uint8_t> shortBlock = NirkInfoBlock(base, 0);
    // Cut to 43 bytes, this block is used after the table as one too short to give readings.
    shortBlock.resize(43);
    // The first four cases store the same position with different counts of fraction digits, and
    // all must read back within 2e-6 degrees. The no-fix case expects every reading to be zero.
    const Case cases[] = {
        {"six fraction digits", base, {}, {1, 1, 271, 4200, 2.3522, 48.8566}, {}},
        {"four fraction digits", with([](NirkInfo& i) { i.gps.fractionDigits = 4; }), {},
         {1, 1, 271, 4200, 2.3522, 48.8566}, {}},
        {"five fraction digits", with([](NirkInfo& i) { i.gps.fractionDigits = 5; }), {},
         {1, 1, 271, 4200, 2.3522, 48.8566}, {}},
        {"as many digits as the number has",
         with([](NirkInfo& i) {
             i.gps.fractionDigits = 3; // 51.396' and 21.132'
             i.gps.latitude = 48 + 51.396 / 60;
             i.gps.longitude = 2 + 21.132 / 60;
         }),
         {}, {1, 1, 271, 4200, 2 + 21.132 / 60, 48 + 51.396 / 60}, {}},
        {"south and west", with([](NirkInfo& i) {
             i.gps.latitude = -33.8688;
             i.gps.longitude = -70.6693;
             // The unit code passes through unchanged: 3 is expected back as the block's speed
             // unit.
             i.gps.speedUnitCode = 3;
         }),
         {}, {1, 3, 271, 4200, -70.6693, -33.8688}, {}},
        {"a negative fraction reads as none", base, negativeFraction, {1, 1, 271, 4200, 2.3522, 48 + 51.0 / 60}, {}},
        {"speed beyond the record", with([](NirkInfo& i) { i.gps.speed = 400; }), {},
         {1, 1, 271, 32767, 2.3522, 48.8566}, {}},
        {"no fix", with([](NirkInfo& i) { i.gps.fix = 'V'; }), {}, {0, 0, 0, 0, 0, 0}, {}},
        {"G-sensor values", with([](NirkInfo& i) { i.sensor = NirkSensor{-5, 7, -64}; }), {},
         {1, 1, 271, 4200, 2.3522, 48.8566}, _tagGSensorInfo{-5, 7, -64, 64, {}}},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    // One path serves every case; each case rewrites the file before opening it.
    const std::string path = dir.Folder() + NirkFileName({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NirkRecording recording;
        NirkChunk key{NirkChunkKind::Key, 0, Pts(0), {0}, {}, {}};
        // Raw bytes take the place of an encoded NirkInfo, so the reader sees a block the writer
        // could not produce.
        if (c.raw) {
            key.rawInfo = *c.raw;
        } else {
            key.info = c.info;
        }
        recording.chunks.push_back(key);
        WriteNirkFile(path, recording);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        const auto delivery = NextDelivery(reader.Handle(), host.ReadFrame);
        ASSERT_TRUE(delivery);
        const std::vector<uint8_t>& payload = delivery->info.data;
        EXPECT_EQ(delivery->info.type, REC_FRAME_INFO);
        // The information frame carries the time of its picture.
        EXPECT_EQ(delivery->info.pts, Pts(0));
        const size_t size = c.sensor ? 72 : 48;
        ASSERT_EQ(payload.size(), size);
        // The first two bytes are a little-endian head type and the next two the payload's length.
        EXPECT_EQ(payload[0] | payload[1] << 8, c.sensor ? 3 : 1);
        EXPECT_EQ(payload[2] | payload[3] << 8, static_cast<int>(size)) << "the head's length";
        const GpsBlock gps = ReadGpsBlock(payload);
        EXPECT_EQ(gps.valid, c.gps.valid);
        EXPECT_EQ(gps.speedUnit, c.gps.speedUnit);
        EXPECT_EQ(gps.speed, c.gps.speed);
        EXPECT_EQ(gps.course, c.gps.course);
        // 2e-6 degrees allows for the rounding of six fraction digits.
        EXPECT_NEAR(gps.latitude, c.gps.latitude, 2e-6);
        EXPECT_NEAR(gps.longitude, c.gps.longitude, 2e-6);
        if (c.sensor) {
            const _tagGSensorInfo sensor = ReadSensorBlock(payload, 48);
            EXPECT_EQ((std::vector<int>{sensor.x, sensor.y, sensor.z, sensor.unit}),
                      (std::vector<int>{c.sensor->x, c.sensor->y, c.sensor->z, c.sensor->unit}));
        }
    }

    // A block too short for the readings gives no information frame; the
    // picture is still delivered.
    NirkRecording recording;
    // The sixth field is the raw block, here the 43-byte cut.
    recording.chunks.push_back({NirkChunkKind::Key, 0, Pts(0), {0, 'v'}, {}, shortBlock});
    WriteNirkFile(path, recording);
    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    const auto delivery = NextDelivery(reader.Handle(), host.ReadFrame);
    ASSERT_TRUE(delivery);
    // WithoutInfoBytes turns an empty information payload into an empty Frame, so this checks that
    // the picture arrives with no information frame.
    EXPECT_EQ(WithoutInfoBytes(*delivery), (Delivery{KeyFrameOf(0), {}}));
}

namespace {

// `seconds` of 40 ms ticks, a key frame every second; the pictures of the
// seconds in `bigSeconds` are large, the others small.
NirkRecording Seconds(int seconds, std::vector<int> bigSeconds = {})
{
    NirkRecording r;
    // 25 ticks of 40 ms make one second, and tick / 25 is the second a tick falls in.
    for (int tick = 0; tick < seconds * 25; ++tick) {
        const bool big = std::find(bigSeconds.begin(), bigSeconds.end(), tick / 25) != bigSeconds.end();
        // A large picture is 4000 bytes and a small one 2, all set to the tick's low byte.
        std::vector<uint8_t> data(big ? 4000 : 2, static_cast<uint8_t>(tick));
        // Only every 25th tick, the first of each second, is a key frame, and only key frames
        // carry an information block.
        NirkChunk chunk{tick % 25 == 0 ? NirkChunkKind::Key : NirkChunkKind::Video, 0, Pts(tick), data, {}, {}};
        if (tick % 25 == 0) chunk.info = InfoOf(tick);
        r.chunks.push_back(std::move(chunk));
    }
    return r;
}

// Values from `from` up to but not including `to`; Range(0, 10) gives the first ten seconds.
std::vector<int> Range(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i < to; ++i) values.push_back(i);
    return values;
}

} // namespace

// Twenty seconds give ticks 0 to 499, with key frames every 25 ticks. Tick 182 lands on 175 and
// tick 174 on 150. Both big-picture cases must land on 125 however bytes and time diverge.
TEST(NirkRead, SeeksLandOnTheLatestKeyFrameAtOrBefore)
{
    struct Case
    {
        const char* name;
        std::vector<int> bigSeconds;
        int targetTick;
        int result;
        int keyTick;
    };
    const Case cases[] = {
        {"before the recording", {}, -1, 1, 0},
        {"behind the recording", {}, 500, 1, 0},
        {"at the start", {}, 0, 0, 0},
        {"inside", {}, 182, 0, 175},
        {"just before a key frame", {}, 174, 0, 150},
        {"at the end", {}, 499, 0, 475},
        {"estimate short: the walk goes forward", Range(0, 10), 137, 0, 125},
        {"estimate long: the walk goes back", Range(10, 20), 137, 0, 125},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + NirkFileName({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteNirkFile(path, Seconds(20, c.bigSeconds));
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        // 0 means a key frame was found; targets before or behind the recording give 1, and
        // nothing is read for them.
        ASSERT_EQ(host.SeekIFrame(reader.Handle(), Pts(c.targetTick)), c.result);
        if (c.result != 0) continue;
        const auto frame = Next(reader.Handle(), host.ReadFrame);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pts, Pts(c.keyTick));
        EXPECT_EQ(frame->type, REC_FRAME_KEY_VIDEO);
    }
}

TEST(NirkRead, KeyFrameStepsBothWays)
{
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + NirkFileName({});
    NirkRecording recording = TickRecording(20); // key frames at ticks 0, 5, 10, 15
    WriteNirkFile(path, recording);
    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    void* handle = reader.Handle();

    ASSERT_EQ(host.SeekBegin(handle), 0);
    // After SeekBegin, each BackwardIFrame goes to the next later key frame, 0, 5, 10 and 15 in
    // turn, each with its information frame.
    for (int tick : {0, 5, 10, 15}) {
        const auto step = NextDelivery(handle, host.BackwardIFrame);
        ASSERT_TRUE(step);
        EXPECT_EQ(step->frame, KeyFrameOf(tick));
        EXPECT_EQ(WithoutInfoBytes(*step).info, (Frame{Pts(tick), REC_FRAME_INFO, {}})) << "with its information frame";
    }
    // After tick 15 there is no later key frame.
    EXPECT_EQ(Next(handle, host.BackwardIFrame), std::nullopt);
    // ForwardIFrame goes to the earlier key frames, from 15 down to 0.
    for (int tick : {10, 5, 0}) EXPECT_EQ(Next(handle, host.ForwardIFrame), KeyFrameOf(tick));
    EXPECT_EQ(Next(handle, host.ForwardIFrame), std::nullopt) << "nothing before the first key frame";
    // A read goes on behind the key frame stepped to.
    EXPECT_EQ(Next(handle, host.ReadFrame), (Frame{Pts(0), REC_FRAME_AUDIO, {0, 'a'}}));

    // A step back goes to the key frame before the last frame delivered.
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(Next(handle, host.ReadFrame)); // through tick 8's picture
    // The fifteen reads after tick 0's sound end on tick 8's picture. The step therefore lands on
    // tick 5, the key frame before the last frame delivered.
    EXPECT_EQ(Next(handle, host.ForwardIFrame), KeyFrameOf(5));
    EXPECT_EQ(Next(handle, host.ForwardIFrame), KeyFrameOf(0));
    ASSERT_EQ(host.SeekIFrame(handle, Pts(10)), 0);
    // After a seek, ForwardIFrame skips the key frame sought and goes to the one before it.
    EXPECT_EQ(Next(handle, host.ForwardIFrame), KeyFrameOf(5)) << "the one before the key frame sought";
    ASSERT_EQ(host.SeekIFrame(handle, Pts(10)), 0);
    // BackwardIFrame after a seek delivers the sought key frame itself first.
    EXPECT_EQ(Next(handle, host.BackwardIFrame), KeyFrameOf(10)) << "the key frame sought";
}

TEST(NirkRead, StepsBackPastABackDistanceThatLeadsNowhere)
{
    struct Case
    {
        const char* name;
        int32_t distance;
    };
    // 30 bytes points into a picture, and 0x20000 points before the chunk area. Zero and negative
    // distances lead nowhere either.
    const Case cases[] = {{"into a picture", 30}, {"before the chunks", 0x20000}, {"none", 0}, {"negative", -40}};
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + NirkFileName({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NirkRecording recording = TickRecording(20);
        // Chunk 20 is tick 10's key frame, since each tick has two chunks. The back distance
        // stored for it is replaced by the case's value.
        recording.damage.backDistance = NirkDamage::BackDistance{20, c.distance}; // tick 10's key frame
        WriteNirkFile(path, recording);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        ASSERT_EQ(host.SeekIFrame(reader.Handle(), Pts(15)), 0);
        ASSERT_EQ(Next(reader.Handle(), host.BackwardIFrame), KeyFrameOf(15));
        // Stepping back from 15 must still reach 10, 5 and 0 in order, whatever distance chunk 20
        // holds.
        EXPECT_EQ(Next(reader.Handle(), host.ForwardIFrame), KeyFrameOf(10));
        EXPECT_EQ(Next(reader.Handle(), host.ForwardIFrame), KeyFrameOf(5));
        EXPECT_EQ(Next(reader.Handle(), host.ForwardIFrame), KeyFrameOf(0));
    }
}
