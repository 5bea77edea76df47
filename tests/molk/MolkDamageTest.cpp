// Damaged .svr recordings: a frame head that cannot be right is passed over
// to the next frame that looks whole, and the skipped bytes are reported
// once; a file cut short ends the reading at the cut and is reported at the
// open.

#include "DamagedReading.h"
#include "MolkTestSupport.h"
#include "SvrDemo.h"
#include "TestSupport.h"
#include "TraceLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace molktest;
using testsupport::TempDir;

namespace {

constexpr int64_t kTwoDays = 2 * 86400000000LL;

} // namespace

TEST(MolkDamage, ReadingResumesAtTheNextWholeFrameOrEnds)
{
    const SvrRecording whole = TickRecording(20); // key frames at ticks 0, 5, 10, 15
    // Frame 7 is tick 3's video (ticks 0 and 1 hold two frames, tick 2 three).
    constexpr size_t kDamaged = 7;
    constexpr size_t kTick16 = 34; // behind the last key frame
    const size_t end = whole.frames.size();
    const auto at = [&](size_t frame) { return SvrFrameOffset(whole, frame); };
    using Range = std::pair<uint64_t, uint64_t>;
    struct Case
    {
        const char* name;
        SvrDamage damage;
        std::vector<std::pair<size_t, size_t>> readable; // frame ranges delivered
        std::optional<Range> skipped;                     // the byte range reported
        bool cut = false;                                 // reported as cut short
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::vector<std::pair<size_t, size_t>> readable,
                   std::optional<Range> skipped, auto change, bool cut = false) {
        SvrDamage damage;
        change(damage);
        cases.push_back({name, damage, readable, skipped, cut});
    };
    const std::vector<std::pair<size_t, size_t>> withoutDamaged = {{0, kDamaged}, {kDamaged + 1, end}};
    const Range damagedFrame{at(kDamaged), at(kDamaged + 1)};
    add("intact", {{0, end}}, {}, [](SvrDamage&) {});
    add("stored beyond the frame buffer", withoutDamaged, damagedFrame, [](SvrDamage& d) {
        d.frameSizes = {{kDamaged, {}, 512001}};
    });
    add("stored negative", withoutDamaged, damagedFrame, [](SvrDamage& d) {
        d.frameSizes = {{kDamaged, {}, -1}};
    });
    add("delivered beyond stored", withoutDamaged, damagedFrame, [](SvrDamage& d) {
        d.frameSizes = {{kDamaged, 3, {}}};
    });
    add("delivered negative", withoutDamaged, damagedFrame, [](SvrDamage& d) {
        d.frameSizes = {{kDamaged, -2, {}}};
    });
    // An index entry that points elsewhere, out of the index's order, is no cut.
    add("an entry beyond the file", withoutDamaged, damagedFrame, [](SvrDamage& d) {
        d.frameSizes = {{kDamaged, {}, 600000}};
        d.indexOffset = {{1, 0x7FFFFFF0}};
    });
    add("damage behind the last key frame", {{0, kTick16}, {kTick16 + 1, end}},
        Range{at(kTick16), at(kTick16 + 1)}, [](SvrDamage& d) {
            d.frameSizes = {{kTick16, {}, 700000}};
        });
    // A recorder that stopped while writing leaves a last frame cut short.
    add(
        "cut in a frame's bytes", {{0, 9}}, Range{at(9), at(9) + 33},
        [&](SvrDamage& d) { d.cutAt = at(9) + 33; }, true);
    add(
        "cut in a frame's head", {{0, 9}}, Range{at(9), at(9) + 20},
        [&](SvrDamage& d) { d.cutAt = at(9) + 20; }, true);
    add(
        "cut at the frames' start", {}, Range{0x10000, 0x10000}, [&](SvrDamage& d) { d.cutAt = 0x10000; },
        true);

    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "H20240301-100000_CH1.svr";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvrRecording recording = whole;
        recording.damage = c.damage;
        WriteSvrFile(path, recording);
        TraceLines trace;
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        std::vector<SvrFrame> readable;
        for (const auto& [from, to] : c.readable)
            readable.insert(readable.end(), whole.frames.begin() + static_cast<std::ptrdiff_t>(from),
                            whole.frames.begin() + static_cast<std::ptrdiff_t>(to));
        EXPECT_EQ(WithoutInfoBytes(ReadAll(host, reader.Handle())), ExpectedFrames(readable));
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        EXPECT_EQ(ReadAll(host, reader.Handle()).size(), readable.size());
        const std::string text = trace.Text();
        if (c.skipped) {
            // Once, though the second read-through passes it again.
            const std::string line = SkippedLine(path, c.skipped->first, c.skipped->second);
            EXPECT_NE(text.find(line), std::string::npos) << text;
            EXPECT_EQ(text.find(line), text.rfind(line)) << text;
            EXPECT_EQ(text.find(line + " (cut short") != std::string::npos, c.cut) << text;
            EXPECT_EQ(text.find("skipped"), text.rfind("skipped")) << text;
        } else {
            EXPECT_EQ(text.find("skipped"), std::string::npos) << text;
        }
        // The steps stay inside what the file holds.
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        size_t steps = 0;
        while (Next(reader.Handle(), host.BackwardIFrame)) ASSERT_LT(++steps, 10u);
    }
}

TEST(MolkDamage, SeeksReachTheKeyFramesOfIndexEntriesThatNameNone)
{
    SvrRecording recording = TickRecording(20); // key frames at ticks 0, 5, 10, 15
    // Entry 1 (tick 5) points behind the file or at a sound frame, or holds
    // a time two days on; its key frame is intact.
    using Offset = SvrDamage::IndexOffset;
    using Time = SvrDamage::IndexPts;
    const std::pair<std::optional<Offset>, std::optional<Time>> bad[] = {
        {Offset{1, 0x7FFFFFF0u}, {}},
        {Offset{1, static_cast<uint32_t>(SvrFrameOffset(recording, 1))}, {}},
        {{}, Time{1, Pts(5) + kTwoDays}},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + "H20240301-100000_CH1.svr";
    for (const auto& [offset, time] : bad) {
        recording.damage.indexOffset = offset;
        recording.damage.indexPts = time;
        WriteSvrFile(path, recording);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        for (const int tick : {5, 7, 9}) {
            SCOPED_TRACE(tick);
            ASSERT_EQ(host.SeekIFrame(reader.Handle(), Pts(tick)), 0);
            EXPECT_EQ(Next(reader.Handle(), host.ReadFrame), KeyFrameOf(5));
        }
    }
}

TEST(MolkDamage, TimesThatCannotBeTheRecordingsAreDamage)
{
    const SvrRecording whole = TickRecording(20);
    constexpr size_t kSound = 8; // tick 3's sound
    struct Case
    {
        const char* name;
        std::function<void(SvrRecording&)> change;
        std::vector<size_t> lost; // frames not delivered
        uint64_t damagedFrom;     // the byte range reported
        uint64_t damagedTo;
        int32_t durationMs;
    };
    const auto at = [&](size_t frame) { return SvrFrameOffset(whole, frame); };
    const Case cases[] = {
        {"sound at the end of time",
         [](SvrRecording& r) { r.frames[kSound].pts = std::numeric_limits<int64_t>::max(); },
         {kSound},
         at(kSound),
         at(kSound + 1),
         760},
        {"sound two days before",
         [](SvrRecording& r) { r.frames[kSound].pts -= kTwoDays; },
         {kSound},
         at(kSound),
         at(kSound + 1),
         760},
        // Without the header's times the index gives the begin: its last
        // entry (tick 15's) is damaged and left out; the frames tell the end.
        {"last index entry two days on",
         [](SvrRecording& r) {
             r.beginPts = 0;
             r.damage.indexPts = {{3, Pts(15) + kTwoDays}};
         },
         {},
         56 + 3 * 16,
         56 + 4 * 16,
         760},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        SvrRecording recording = whole;
        c.change(recording);
        const std::string path = dir.Folder() + "H20240301-10000" + std::to_string(i) + "_CH1.svr";
        WriteSvrFile(path, recording);
        TraceLines trace;
        {
            Reader reader(host, path, 0);
            ASSERT_EQ(reader.openResult, 0);
            _tagRecFileInfo info{};
            host.GetFileInfo(reader.Handle(), &info);
            EXPECT_EQ(info.durationMs, c.durationMs);
            EXPECT_EQ(host.SeekIFrame(reader.Handle(), Pts(0) + kTwoDays), 1);
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            EXPECT_EQ(WithoutInfoBytes(ReadAll(host, reader.Handle())),
                      ExpectedFrames(WithoutPlaces(whole.frames, c.lost)));
        }
        const std::string text = trace.Text();
        EXPECT_NE(text.find(SkippedLine(path, c.damagedFrom, c.damagedTo)), std::string::npos) << text;
    }
}

TEST(MolkDamage, DamagedCopiesOfTheDemoAreReportedListedAndReadToTheirEnd)
{
    TempDir demo;
    const SvrDemoGroup group =
        WriteSvrDemoGroup(demo.Path(), {.seconds = 6, .channels = 2, .width = 160, .height = 96});
    const std::filesystem::path file = group.channels[0].path;
    std::vector<testsupport::Damage> damages =
        testsupport::StandardDamage(std::filesystem::file_size(file), 0x10000);
    for (testsupport::Damage& damage :
         testsupport::OutOfPlaceDamage(std::filesystem::file_size(file), 0x10000))
        damages.push_back(std::move(damage));
    damages.push_back(testsupport::HeaderTimeDamage(32 + 5, 4)); // the begin 2^44 us on
    PluginHost host(kPlugin);
    ExpectDamagedCopiesHandled(host, demo.Path(), file, 0, damages);
}
