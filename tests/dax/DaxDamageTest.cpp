// Damaged .264 recordings: reading ends with the contract's answer at the
// damage, never past it, and never crashes or loops.

#include "DaxTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace daxfixture;
using namespace daxtest;
using testsupport::TempDir;

namespace {

// Where frame `k` of the recording begins in its file.
uint64_t FrameOffset(const DaxRecording& recording, size_t k)
{
    uint64_t offset = 4198400;
    for (size_t i = 0; i < k; ++i)
        offset += 24 + recording.frames[i].data.size();
    return offset;
}

} // namespace

TEST(DaxDamage, ReadingStopsAtTheDamage)
{
    const DaxRecording whole = TwoChannelRecording();
    constexpr size_t kDamaged = 23; // a frame of channel 0 in the fifth tick
    constexpr size_t kSkipped = 22; // a frame of channel 1, which a channel-0 reader passes over
    struct Case
    {
        const char* name;
        DaxDamage damage;
        size_t readableFrames; // of the file, from its start
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, size_t readable, auto change) {
        DaxDamage damage;
        change(damage);
        cases.push_back({name, damage, readable});
    };
    add("intact", whole.frames.size(), [](DaxDamage&) {});
    add("longer than the frame buffer", kDamaged, [](DaxDamage& d) { d.frameLength = {{kDamaged, 512001}}; });
    add("passed-over frame longer than the buffer", kSkipped, [](DaxDamage& d) {
        d.frameLength = {{kSkipped, 0xFFFFFFFF}};
    });
    add("longer than the file", kDamaged, [](DaxDamage& d) { d.frameLength = {{kDamaged, 512000}}; });
    add("passed-over frame longer than the file", kSkipped, [](DaxDamage& d) {
        d.frameLength = {{kSkipped, 400000}};
    });
    add("unknown tag", kDamaged, [](DaxDamage& d) { d.frameTag = {{kDamaged, "q..q"}}; });
    add("cut in a frame's data", kDamaged,
        [&](DaxDamage& d) { d.cutAt = FrameOffset(whole, kDamaged) + 25; });
    add("cut in a frame's head", kDamaged,
        [&](DaxDamage& d) { d.cutAt = FrameOffset(whole, kDamaged) + 10; });
    // Index entries that point outside the frames are passed over: the next
    // key frame serves.
    add("first key frame's entry beyond the file", whole.frames.size(), [](DaxDamage& d) {
        d.indexOffset = {{0, 0x7FFFFFF0}};
    });
    add("first key frame's entry in the head", whole.frames.size(), [](DaxDamage& d) {
        d.indexOffset = {{0, 16}};
    });
    add("no index", whole.frames.size(), [](DaxDamage& d) { d.indexCount = 0; });

    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "R20240301-100000N_025_3.264";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaxRecording recording = whole;
        recording.damage = c.damage;
        WriteDaxFile(path, recording);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        std::vector<DaxFrame> readable(whole.frames.begin(),
                                       whole.frames.begin() + static_cast<std::ptrdiff_t>(c.readableFrames));
        EXPECT_EQ(WithoutInfoBytes(ReadAll(host, reader.Handle())), ExpectedFrames(readable, 0));
        // The end is final, and the recording can be read again from the start.
        EXPECT_FALSE(Next(reader.Handle(), host.ReadFrame));
        EXPECT_FALSE(Next(reader.Handle(), host.BackwardIFrame));
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        EXPECT_EQ(ReadAll(host, reader.Handle()).size(), ExpectedFrames(readable, 0).size());
    }
}

TEST(DaxDamage, ReadingsOutsideTheirFrameAreLeftOut)
{
    struct Case
    {
        const char* name;
        Bytes data;
        uint32_t length; // of the delivered payload
    };
    Bytes gpsBeyond = GpsData({});
    gpsBeyond[2] = 5; // the 20-byte reading would end one byte behind the frame
    Bytes sensorBeyond = GSensorData({1, 2, 3});
    sensorBeyond[2] = 0xFF;
    sensorBeyond[3] = 0xFF;
    Bytes bothFlagsShort = GSensorData({1, 2, 3});
    bothFlagsShort[0] = 3; // GPS and G-sensor read at one offset: room for the sensor only
    const Case cases[] = {
        {"GPS reading behind the frame", gpsBeyond, 4},
        {"sensor reading far behind the frame", sensorBeyond, 4},
        {"room for the sensor only", bothFlagsShort, 28},
        {"shorter than its head", Bytes{1, 0, 4}, 4},
        {"empty", Bytes{}, 4},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "R20240301-100000N_025_1.264";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaxRecording r;
        r.startSeconds = TwoChannelStart();
        r.endSeconds = r.startSeconds + 1;
        r.frames = {{DaxFrameType::Key, 0, TwoChannelPts(0), {1}},
                    {DaxFrameType::Info, 0, TwoChannelPts(1), c.data}};
        WriteDaxFile(path, r);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        const auto frames = ReadAll(host, reader.Handle());
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].type, REC_FRAME_INFO);
        EXPECT_EQ(frames[1].data.size(), c.length);
    }
}
