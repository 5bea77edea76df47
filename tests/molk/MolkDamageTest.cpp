// Damaged .svr recordings: a frame head that cannot be right is passed over
// to the next key frame of the index, and the skipped bytes are reported; a
// file cut short ends the reading at the cut.

#include "MolkTestSupport.h"
#include "TestSupport.h"
#include "TraceLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace molktest;
using testsupport::TempDir;

TEST(MolkDamage, ReadingResumesAtTheNextKeyFrameOrEnds)
{
    const SvrRecording whole = TickRecording(20); // key frames at ticks 0, 5, 10, 15
    // Frame 7 is tick 3's video (ticks 0 and 1 hold two frames, tick 2 three).
    constexpr size_t kDamaged = 7;
    constexpr size_t kTick5 = 11; // the next key frame's place
    constexpr size_t kTick10 = 21;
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
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::vector<std::pair<size_t, size_t>> readable, std::optional<Range> skipped,
                   auto change) {
        SvrDamage damage;
        change(damage);
        cases.push_back({name, damage, readable, skipped});
    };
    const std::vector<std::pair<size_t, size_t>> resumedAtTick5 = {{0, kDamaged}, {kTick5, end}};
    const Range toTick5{at(kDamaged), at(kTick5)};
    add("intact", {{0, end}}, {}, [](SvrDamage&) {});
    add("stored beyond the frame buffer", resumedAtTick5, toTick5,
        [](SvrDamage& d) { d.frameSizes = {{kDamaged, {}, 512001}}; });
    add("stored negative", resumedAtTick5, toTick5, [](SvrDamage& d) { d.frameSizes = {{kDamaged, {}, -1}}; });
    add("delivered beyond stored", resumedAtTick5, toTick5, [](SvrDamage& d) { d.frameSizes = {{kDamaged, 3, {}}}; });
    add("delivered negative", resumedAtTick5, toTick5, [](SvrDamage& d) { d.frameSizes = {{kDamaged, -2, {}}}; });
    // The key frame behind the damage has an entry that points elsewhere:
    // the one after it serves.
    add("next entry beyond the file", {{0, kDamaged}, {kTick10, end}}, Range{at(kDamaged), at(kTick10)},
        [](SvrDamage& d) {
            d.frameSizes = {{kDamaged, {}, 600000}};
            d.indexOffset = {{1, 0x7FFFFFF0}};
        });
    add("damage behind the last key frame", {{0, kTick16}}, Range{at(kTick16), at(end)},
        [](SvrDamage& d) { d.frameSizes = {{kTick16, {}, 700000}}; });
    // A recorder that stopped while writing leaves a last frame cut short.
    add("cut in a frame's bytes", {{0, 9}}, {}, [&](SvrDamage& d) { d.cutAt = at(9) + 33; });
    add("cut in a frame's head", {{0, 9}}, {}, [&](SvrDamage& d) { d.cutAt = at(9) + 20; });
    add("cut at the frames' start", {}, {}, [&](SvrDamage& d) { d.cutAt = 0x10000; });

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
        const std::string text = trace.Text();
        if (c.skipped) {
            EXPECT_NE(text.find(SkippedLine(path, c.skipped->first, c.skipped->second)), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("skipped"), std::string::npos) << text;
        }
        // The steps stay inside what the file holds.
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        size_t steps = 0;
        while (Next(reader.Handle(), host.BackwardIFrame)) ASSERT_LT(++steps, 10u);
    }
}

TEST(MolkDamage, TimesThatCannotBeTheRecordingsAreDamage)
{
    const SvrRecording whole = TickRecording(20);
    constexpr size_t kSound = 8; // tick 3's sound
    constexpr int64_t kTwoDays = 2 * 86400000000LL;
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
        // Without the header's times the index gives them: its last entry
        // (tick 15's) is damaged, tick 10's ends the recording.
        {"last index entry two days on",
         [](SvrRecording& r) {
             r.beginPts = 0;
             r.damage.indexPts = {{3, Pts(15) + kTwoDays}};
         },
         {},
         56 + 3 * 16,
         56 + 4 * 16,
         400},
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
