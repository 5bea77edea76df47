// Damaged device-typed .h264 recordings: bytes that hold no valid chunk,
// and pictures whose time cannot be the recording's, are passed over to the
// next chunk, and the skipped bytes reported; a file or chunk area cut
// short ends the reading at the cut, its length is that of its last whole
// picture and the cut is reported at the open.

#include "DamagedReading.h"
#include "NirkDemo.h"
#include "NirkTestSupport.h"
#include "TestSupport.h"
#include "TraceLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using namespace nirktest;
using testsupport::TempDir;

TEST(NirkDamage, ReadingResumesAtTheNextValidChunkOrEnds)
{
    const NirkRecording whole = TickRecording(20);
    constexpr size_t kDamaged = 14; // tick 7's picture
    constexpr size_t kTick10Sound = 21;
    const size_t end = whole.chunks.size();
    using Range = std::pair<uint64_t, uint64_t>;
    struct Case
    {
        const char* name;
        NirkRecording recording;
        std::vector<size_t> lost; // chunks not delivered
        size_t readable;          // chunks before the reading ends
        std::optional<Range> skipped;
        bool cut = false; // the range is reported as cut short
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::vector<size_t> lost, size_t readable, auto change,
                   std::optional<Range> tail = {}, bool cut = false) {
        NirkRecording recording = whole;
        change(recording);
        const uint64_t at = NirkChunkOffset(recording, kDamaged);
        std::optional<Range> skipped = tail;
        if (recording.damage.garbage) skipped = Range{at - recording.damage.garbage->bytes.size(), at};
        if (!lost.empty()) skipped = Range{at, NirkChunkOffset(recording, kDamaged + 1)};
        cases.push_back({name, recording, lost, readable, skipped, cut});
    };
    add("intact", {}, end, [](NirkRecording&) {});
    add("bytes that are no chunk", {}, end,
        [](NirkRecording& r) { r.damage.garbage = {{kDamaged, std::vector<uint8_t>(100, 0xEE)}}; });
    add("a tag cut off", {}, end, [](NirkRecording& r) { r.damage.garbage = {{kDamaged, {'0', '0', 'i'}}}; });
    add("picture longer than the chunk buffer", {kDamaged}, end,
        [](NirkRecording& r) { r.damage.videoLength = {{kDamaged, 600000}}; });
    add("picture length negative", {kDamaged}, end, [](NirkRecording& r) { r.damage.videoLength = {{kDamaged, -7}}; });
    // Times that cannot be the recording's: the picture is damage, and the
    // sound behind it keeps the time of the picture before.
    add("picture at the end of time", {kDamaged}, end,
        [](NirkRecording& r) { r.chunks[kDamaged].pts = std::numeric_limits<int64_t>::max(); });
    add("picture two days on", {kDamaged}, end,
        [](NirkRecording& r) { r.chunks[kDamaged].pts = Pts(0) + 2 * 86400000000LL; });
    add("picture before 1970", {kDamaged}, end, [](NirkRecording& r) { r.chunks[kDamaged].pts = -1; });
    // Nothing valid behind: the reading ends. A file that ends inside a
    // chunk was cut short.
    const uint64_t sound = NirkChunkOffset(whole, kTick10Sound);
    add(
        "cut in a chunk's data", {}, kTick10Sound, [&](NirkRecording& r) { r.damage.cutAt = sound + 9; },
        Range{sound, sound + 9}, true);
    add(
        "cut in a chunk's head", {}, kTick10Sound, [&](NirkRecording& r) { r.damage.cutAt = sound + 3; },
        Range{sound, sound + 3}, true);
    add(
        "cut with the chunk area's end behind", {}, kTick10Sound,
        [&](NirkRecording& r) {
            r.chunkEnd = static_cast<uint32_t>(NirkChunkOffset(whole, end));
            r.damage.cutAt = sound + 9;
        },
        Range{sound, NirkChunkOffset(whole, end)}, true);
    // An end that a whole chunk runs across is the header's damage: the chunks run on.
    add(
        "chunk area ending inside a chunk", {}, end,
        [&](NirkRecording& r) { r.chunkEnd = static_cast<uint32_t>(sound + 9); }, Range{68, 72});
    // Bytes inserted before the end push the chunks past it: they carry on
    // the recording's time and are read.
    add("chunk area ending among inserted bytes", {}, end, [&](NirkRecording& r) {
        r.damage.garbage = {{kDamaged, std::vector<uint8_t>(4096, 0xEE)}};
        r.chunkEnd = static_cast<uint32_t>(NirkChunkOffset(whole, kDamaged) + 50);
    });
    // Chunks behind an end at a chunk that do not carry on its time (an
    // earlier recording's left in the file) are not the recording's.
    add("chunk area ending at a chunk", {}, kTick10Sound, [&](NirkRecording& r) {
        r.chunkEnd = static_cast<uint32_t>(sound);
        for (size_t i = kTick10Sound; i < end; ++i) r.chunks[i].pts -= 3600000000LL;
    });

    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + NirkFileName({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteNirkFile(path, c.recording);
        TraceLines trace;
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        std::vector<NirkChunk> readable;
        for (size_t i = 0; i < c.readable; ++i) {
            if (std::find(c.lost.begin(), c.lost.end(), i) == c.lost.end()) readable.push_back(whole.chunks[i]);
        }
        EXPECT_EQ(ReadDeliveries(host, reader.Handle()), ExpectedDeliveries(readable));
        const std::string text = trace.Text();
        if (c.skipped) {
            const std::string line = SkippedLine(path, c.skipped->first, c.skipped->second);
            EXPECT_NE(text.find(c.cut ? line + " (cut short: 0.4 s of pictures remain)" : line + "\n"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(text.find("skipped"), std::string::npos) << text;
        }
        _tagRecFileInfo info{};
        host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(int64_t{info.endPts}, c.readable == end ? Pts(19) : Pts(10)) << "the last whole picture";
    }
}

TEST(NirkDamage, DamagedCopiesOfTheDemoAreReportedListedAndReadToTheirEnd)
{
    TempDir demo;
    const NirkDemoGroup group =
        WriteNirkDemoGroup(demo.Path(), {.seconds = 6, .channels = 2, .width = 160, .height = 96});
    const std::filesystem::path file = group.channels[0].path;
    std::vector<testsupport::Damage> damages =
        testsupport::StandardDamage(std::filesystem::file_size(file), 0x10000);
    for (testsupport::Damage& damage :
         testsupport::OutOfPlaceDamage(std::filesystem::file_size(file), 0x10000))
        damages.push_back(std::move(damage));
    damages.push_back(testsupport::HeaderTimeDamage(37, 6)); // the year 64 on
    PluginHost host(kPlugin);
    ExpectDamagedCopiesHandled(host, demo.Path(), file, 0, damages);
}

TEST(NirkDamage, LaterFramesAtTheChunksFrontDoNotBeginTheRecording)
{
    TempDir demo;
    const NirkDemoGroup group =
        WriteNirkDemoGroup(demo.Path(), {.seconds = 6, .channels = 1, .width = 160, .height = 96});
    const std::string path = group.channels[0].path.string();
    PluginHost host(kPlugin);
    const ReadThrough whole = ReadThroughTwice(host, path, 0);
    std::vector<int64_t> keys;
    for (const Frame& frame : whole.frames)
        if (frame.type == REC_FRAME_KEY_VIDEO) keys.push_back(frame.pts);
    ASSERT_GE(keys.size(), 4u);

    // 4 KiB from a key frame's chunk three quarters in written over the
    // first key frame: the header's start agrees with the second key frame,
    // which begins the recording; the later frames in front of it are passed
    // over.
    const std::string bytes = testsupport::ReadFile(path);
    const size_t later = bytes.find("00ip", bytes.size() * 3 / 4);
    ASSERT_NE(later, std::string::npos);
    testsupport::WriteFile(path, testsupport::CopiedFrom(bytes, later, 4096, 0x10000, true));
    const ReadThrough read = ReadThroughTwice(host, path, 0);
    ASSERT_EQ(read.openResult, 0);
    EXPECT_EQ(int64_t{read.info.beginPts}, keys[1]);
    EXPECT_TRUE(std::is_sorted(read.videoPts.begin(), read.videoPts.end()));
    EXPECT_EQ(read.lastVideoPts, whole.lastVideoPts);
    EXPECT_FALSE(DamagedRanges(read.problems, path).empty());
    // A seek to the begin lands on that key frame, not on the later ones.
    Reader reader(host, path, 0);
    ASSERT_EQ(host.SeekIFrame(reader.Handle(), keys[1]), 0);
    std::optional<Frame> shown;
    while ((shown = Next(reader.Handle(), host.ReadFrame)) && shown->type != REC_FRAME_KEY_VIDEO &&
           shown->type != REC_FRAME_VIDEO) {
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pts, keys[1]);
}
