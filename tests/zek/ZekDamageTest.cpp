// Damaged .hdt recordings: reading resumes at the next key frame the index
// names behind the damage and logs what it passed over; index entries that
// name no key frame are passed over; a full index has no end marker.

#include "TestSupport.h"
#include "TraceLines.h"
#include "ZekTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zekfixture;
using namespace zektest;
using testsupport::TempDir;

TEST(ZekDamage, ReadingResumesAtTheNextIndexedKeyFrame)
{
    const ZekRecording whole = FourSeconds();
    const std::vector<uint64_t> offsets = ZekFrameOffsets(whole);
    constexpr size_t kDamaged = 61;  // tick 30's sound, in the second second
    constexpr size_t kResumed = 100; // tick 50's key frame
    struct Case
    {
        const char* name;
        ZekDamage damage;
        size_t lostTo; // frames from kDamaged up to this one are lost
        bool logged;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, size_t lostTo, bool logged, auto change) {
        ZekDamage damage;
        change(damage);
        cases.push_back({name, damage, lostTo, logged});
    };
    add("intact", kDamaged, false, [](ZekDamage&) {});
    add("longer than a frame may be", kResumed, true, [](ZekDamage& d) {
        d.frameLength = {{kDamaged, 0x100000}};
    });
    add("longer than the file", kResumed, true, [](ZekDamage& d) { d.frameLength = {{kDamaged, 0xFFFFF}}; });
    add("cut in a frame", whole.frames.size(), false,
        [&](ZekDamage& d) { d.cutAt = offsets[kDamaged] + 17; });
    add("cut in a head", whole.frames.size(), false, [&](ZekDamage& d) { d.cutAt = offsets[kDamaged] + 3; });

    TempDir dir;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ZekRecording recording = whole;
        recording.damage = c.damage;
        const std::string path = dir.Folder() + FileName(10, 30, static_cast<int>(i));
        WriteZekFile(path, recording);
        std::vector<ZekFrame> readable = whole.frames;
        readable.erase(readable.begin() + static_cast<std::ptrdiff_t>(kDamaged),
                       readable.begin() + static_cast<std::ptrdiff_t>(c.lostTo));
        TraceLines trace;
        {
            PluginHost host(kPlugin);
            Reader reader(host, path, 0);
            ASSERT_EQ(reader.openResult, 0);
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            EXPECT_EQ(ReadAll(host, reader.Handle()), ExpectedFrames(readable));
            EXPECT_FALSE(Next(reader.Handle(), host.ReadFrame));
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            EXPECT_EQ(ReadAll(host, reader.Handle()).size(), readable.size());
        }
        // Reported once, though the second read-through passes it again.
        const std::string line = SkippedLine(path, offsets[kDamaged], offsets[kResumed]);
        const std::string text = trace.Text();
        EXPECT_EQ(text.find(line) != std::string::npos, c.logged) << text;
        EXPECT_EQ(text.find(line), text.rfind(line)) << text;
    }
}

TEST(ZekDamage, IndexEntriesThatNameNoKeyFrameArePassedOver)
{
    ZekRecording recording = FourSeconds();
    const std::vector<uint64_t> offsets = ZekFrameOffsets(recording);
    TempDir dir;
    const std::string path = dir.Folder() + FileName();
    // Entry 2 (second 2) names a sound frame, a place behind the file or the header.
    for (const uint32_t bad : {static_cast<uint32_t>(offsets[101]), 0x7FFFFFF0u, 40u}) {
        SCOPED_TRACE(bad);
        recording.damage.indexOffset = {{2, bad}};
        recording.damage.frameLength = {
            {61, 0x100000}}; // damage in second 1: the reading resumes at second 3
        WriteZekFile(path, recording);
        PluginHost host(kPlugin);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        const std::vector<Frame> frames = ReadAll(host, reader.Handle());
        ASSERT_EQ(frames.size(), 61u + 50u);
        EXPECT_EQ(frames[61].pts, TickPts(75));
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
        // The last entry (second 3) 24.8 days on; second 2 ends the recording.
        {"last index entry",
         [](ZekRecording& r) {
             r.damage.indexSecond = {{3, INT32_MAX}};
         },
         {},
         40 + 3 * 8,
         40 + 4 * 8,
         2000},
        {"index entry before the start",
         [](ZekRecording& r) {
             r.damage.indexSecond = {{3, -1}};
         },
         {},
         40 + 3 * 8,
         40 + 4 * 8,
         2000},
        {"sound at no time of day",
         [](ZekRecording& r) { r.frames[kSound].timeOfDayMs = INT32_MAX; },
         {kSound},
         offsets[kSound],
         offsets[kSound + 1],
         3000},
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
