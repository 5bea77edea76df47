// Damaged .hdt recordings: reading resumes at the next whole frame behind
// the damage (found by its head) and reports what it passed over, once; a
// file cut short is reported at the open, its length that of its last whole
// picture; seeks pass over index entries that name no key frame.

#include "DamagedReading.h"
#include "TestSupport.h"
#include "TraceLines.h"
#include "ZekDemo.h"
#include "ZekTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zekfixture;
using namespace zektest;
using testsupport::TempDir;

TEST(ZekDamage, ReadingResumesAtTheNextWholeFrame)
{
    const ZekRecording whole = FourSeconds();
    const std::vector<uint64_t> offsets = ZekFrameOffsets(whole);
    const uint64_t fileSize = ZekFileBytes(whole).size();
    constexpr size_t kDamaged = 61; // tick 30's sound, in the second second
    struct Case
    {
        const char* name;
        ZekDamage damage;
        size_t damaged;             // the first frame lost
        size_t lostTo;              // frames from `damaged` up to this one are lost
        std::optional<uint64_t> to; // the end of the range reported from the damaged frame
        bool cut;                   // reported as cut short
        int32_t durationMs;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, size_t damaged, size_t lostTo, std::optional<uint64_t> to, bool cut,
                   int32_t durationMs, auto change) {
        ZekDamage damage;
        change(damage);
        cases.push_back({name, damage, damaged, lostTo, to, cut, durationMs});
    };
    add("intact", kDamaged, kDamaged, {}, false, 3960, [](ZekDamage&) {});
    add("longer than a frame may be", kDamaged, kDamaged + 1, offsets[kDamaged + 1], false, 3960,
        [](ZekDamage& d) {
            d.frameLength = {{kDamaged, 0x100000}};
        });
    add("longer than the file", kDamaged, kDamaged + 1, offsets[kDamaged + 1], false, 3960, [](ZekDamage& d) {
        d.frameLength = {{kDamaged, 0xFFFFF}};
    });
    add("no bytes", kDamaged, kDamaged + 1, offsets[kDamaged + 1], false, 3960, [](ZekDamage& d) {
        d.frameLength = {{kDamaged, 0}};
    });
    // Bytes written over a head: its length claims the frames of two seconds
    // behind it, its time is not the recording's. Only the frame it heads is
    // lost.
    add("a head written over", kDamaged, kDamaged + 1, offsets[kDamaged + 1], false, 3960,
        [&](ZekDamage& d) {
            d.frameHead = {{kDamaged, 0x5CAFAFFA, 0x3A2B1C0D}};
            d.frameLength = {{kDamaged, static_cast<uint32_t>(offsets[kDamaged + 100] - offsets[kDamaged] - 16)}};
        });
    // The index names key frames at seconds 2 and 3 behind the cut.
    add("cut in a frame", kDamaged, whole.frames.size(), offsets[kDamaged] + 17, true, 1200,
        [&](ZekDamage& d) { d.cutAt = offsets[kDamaged] + 17; });
    add("cut in a head", kDamaged, whole.frames.size(), offsets[kDamaged] + 3, true, 1200,
        [&](ZekDamage& d) { d.cutAt = offsets[kDamaged] + 3; });
    add("cut at a frame's head", kDamaged, whole.frames.size(), offsets[kDamaged], true, 1200,
        [&](ZekDamage& d) { d.cutAt = offsets[kDamaged]; });
    // Inside tick 99's picture.
    add("cut in the last second", 198, whole.frames.size(), fileSize - 20, true, 3920,
        [&](ZekDamage& d) { d.cutAt = fileSize - 20; });

    TempDir dir;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ZekRecording recording = whole;
        recording.damage = c.damage;
        const std::string path = dir.Folder() + FileName(10, 30, static_cast<int>(i));
        WriteZekFile(path, recording);
        std::vector<ZekFrame> readable = whole.frames;
        readable.erase(readable.begin() + static_cast<std::ptrdiff_t>(c.damaged),
                       readable.begin() + static_cast<std::ptrdiff_t>(c.lostTo));
        TraceLines trace;
        {
            PluginHost host(kPlugin);
            Reader reader(host, path, 0);
            ASSERT_EQ(reader.openResult, 0);
            _tagRecFileInfo info{};
            host.GetFileInfo(reader.Handle(), &info);
            EXPECT_EQ(info.durationMs, c.durationMs);
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            EXPECT_EQ(ReadAll(host, reader.Handle()), ExpectedFrames(readable));
            EXPECT_FALSE(Next(reader.Handle(), host.ReadFrame));
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            EXPECT_EQ(ReadAll(host, reader.Handle()).size(), readable.size());
        }
        // Reported once, though the second read-through passes it again.
        const std::string text = trace.Text();
        if (!c.to) {
            EXPECT_EQ(text.find("skipped"), std::string::npos) << text;
            continue;
        }
        const std::string line = SkippedLine(path, offsets[c.damaged], *c.to);
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_EQ(text.find(line), text.rfind(line)) << text;
        EXPECT_EQ(text.find(line + " (cut short") != std::string::npos, c.cut) << text;
    }
}

TEST(ZekDamage, SeeksReachTheKeyFramesOfIndexEntriesThatNameNone)
{
    ZekRecording recording = FourSeconds();
    const std::vector<uint64_t> offsets = ZekFrameOffsets(recording);
    TempDir dir;
    const std::string path = dir.Folder() + FileName();
    // Entry 2 (second 2) names a sound frame, a place behind the file or the
    // header, or holds a second no recording has; its key frame is intact.
    using Offset = ZekDamage::IndexOffset;
    using Second = ZekDamage::IndexSecond;
    const std::pair<std::optional<Offset>, std::optional<Second>> bad[] = {
        {Offset{2, static_cast<uint32_t>(offsets[101])}, {}},
        {Offset{2, 0x7FFFFFF0u}, {}},
        {Offset{2, 40u}, {}},
        {{}, Second{2, INT32_MAX}},
    };
    for (const auto& [offset, second] : bad) {
        recording.damage.indexOffset = offset;
        recording.damage.indexSecond = second;
        WriteZekFile(path, recording);
        PluginHost host(kPlugin);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        for (const int tick : {50, 62, 75}) {
            SCOPED_TRACE(tick);
            ASSERT_EQ(host.SeekIFrame(reader.Handle(), TickPts(tick)), 0);
            const auto key = Next(reader.Handle(), host.ReadFrame);
            ASSERT_TRUE(key);
            EXPECT_EQ(key->pts, TickPts(tick / 25 * 25));
            EXPECT_EQ(key->type, REC_FRAME_KEY_VIDEO);
        }
    }
}

TEST(ZekDamage, AFullIndexEndsWithTheHeader)
{
    // 25000 key frames, one a second: every index entry is used, none ends it.
    ZekRecording recording;
    recording.startTimeOfDayMs = 0;
    for (int second = 0; second < 25000; ++second)
        recording.frames.push_back({true, true, second * 1000, {1}, {}});
    TempDir dir;
    const std::string path = dir.Folder() + FileName(0, 0, 0);
    WriteZekFile(path, recording);
    PluginHost host(kPlugin);
    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    _tagRecFileInfo info{};
    host.GetFileInfo(reader.Handle(), &info);
    EXPECT_EQ(info.durationMs, 24999000);
    ASSERT_EQ(host.SeekIFrame(reader.Handle(), int64_t{30000} * 1000000), 0);
    EXPECT_EQ(Next(reader.Handle(), host.ReadFrame)->pts, int64_t{24999} * 1000000);
}

TEST(ZekDamage, TimesThatCannotBeTheRecordingsAreDamage)
{
    const ZekRecording whole = FourSeconds();
    const std::vector<uint64_t> offsets = ZekFrameOffsets(whole);
    constexpr size_t kSound = 11; // tick 5's sound
    struct Case
    {
        const char* name;
        std::function<void(ZekRecording&)> change;
        std::vector<size_t> lost; // frames not delivered
        uint64_t damagedFrom;     // the byte range reported
        uint64_t damagedTo;
        int32_t durationMs;
    };
    const Case cases[] = {
        // The last entry (second 3) 24.8 days on: left out, the frames tell the end.
        {"last index entry",
         [](ZekRecording& r) {
             r.damage.indexSecond = {{3, INT32_MAX}};
         },
         {},
         40 + 3 * 8,
         40 + 4 * 8,
         3960},
        {"index entry before the start",
         [](ZekRecording& r) {
             r.damage.indexSecond = {{3, -1}};
         },
         {},
         40 + 3 * 8,
         40 + 4 * 8,
         3960},
        {"sound at no time of day",
         [](ZekRecording& r) { r.frames[kSound].timeOfDayMs = INT32_MAX; },
         {kSound},
         offsets[kSound],
         offsets[kSound + 1],
         3960},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ZekRecording recording = whole;
        c.change(recording);
        const std::string path = dir.Folder() + FileName(10, 30, static_cast<int>(i));
        WriteZekFile(path, recording);
        TraceLines trace;
        {
            Reader reader(host, path, 0);
            ASSERT_EQ(reader.openResult, 0);
            _tagRecFileInfo info{};
            host.GetFileInfo(reader.Handle(), &info);
            EXPECT_EQ(info.durationMs, c.durationMs);
            const std::vector<ZekFrame> readable = WithoutPlaces(whole.frames, c.lost);
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            EXPECT_EQ(WithoutInfoBytes(ReadAll(host, reader.Handle())), ExpectedFrames(readable));
        }
        const std::string text = trace.Text();
        EXPECT_NE(text.find(SkippedLine(path, c.damagedFrom, c.damagedTo)), std::string::npos) << text;
    }
}

TEST(ZekDamage, DamagedCopiesOfTheDemoAreReportedListedAndReadToTheirEnd)
{
    TempDir demo;
    const std::vector<ZekDemoFile> written =
        WriteZekDemo(demo.Path(), {.channels = 2, .seconds = 6, .width = 160, .height = 96});
    const std::filesystem::path file = written[0].path;
    std::vector<testsupport::Damage> damages =
        testsupport::StandardDamage(std::filesystem::file_size(file), 200040);
    for (testsupport::Damage& damage :
         testsupport::OutOfPlaceDamage(std::filesystem::file_size(file), 200040))
        damages.push_back(std::move(damage));
    damages.push_back(testsupport::HeaderTimeDamage(39, 6)); // the start 2^30 ms on
    PluginHost host(kPlugin);
    ExpectDamagedCopiesHandled(host, demo.Path(), file, 0, damages);
}
