// Damaged .grec recordings: reading resumes at the next whole chunk after
// the damage and logs what it passed over; bad index entries, runaway
// pieces and clocks that go back leave the reader sound.

#include "QorTestSupport.h"
#include "TestSupport.h"
#include "TraceLines.h"

#include <gtest/gtest.h>

using namespace qorfixture;
using namespace qortest;
using testsupport::TempDir;

TEST(QorDamage, ReadingResumesAtTheNextWholeChunk)
{
    const QorRecording whole = TwoSeconds();
    const std::vector<uint64_t> offsets = QorChunkOffsets(whole);
    constexpr size_t kDamaged = 19; // tick 9's video frame
    struct Case
    {
        const char* name;
        QorRecording recording;
        size_t lostFrom; // chunks lost: [lostFrom, lostTo)
        size_t lostTo;
        bool logged;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, size_t lostFrom, size_t lostTo, bool logged, auto change) {
        QorRecording recording = whole;
        change(recording);
        cases.push_back({name, recording, lostFrom, lostTo, logged});
    };
    add("intact", 0, 0, false, [](QorRecording&) {});
    add("longer than the chunk buffer", kDamaged, kDamaged + 1, true, [](QorRecording& r) {
        r.damage.chunkLength = {{kDamaged, 600000}};
    });
    add("longer than the format allows", kDamaged, kDamaged + 1, true, [](QorRecording& r) {
        r.damage.chunkLength = {{kDamaged, 0xFFFFFFFF}};
    });
    add("running past the data", kDamaged, kDamaged + 1, true, [](QorRecording& r) {
        r.damage.chunkLength = {{kDamaged, 100000}};
    });
    add("a whole frame larger than the chunk buffer", kDamaged, kDamaged + 1, true,
        [](QorRecording& r) { r.chunks[kDamaged].data = Bytes(600000, 0x55); });
    add("unknown kind", kDamaged, kDamaged + 1, true, [](QorRecording& r) {
        r.damage.chunkTag = {{kDamaged, "7dc"}};
    });
    add("cut in a chunk's data", kDamaged, whole.chunks.size(), false,
        [&](QorRecording& r) { r.damage.cutAt = offsets[kDamaged] + 33; });
    add("cut in a chunk's head", kDamaged, whole.chunks.size(), false,
        [&](QorRecording& r) { r.damage.cutAt = offsets[kDamaged] + 10; });

    TempDir dir;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A file of its own per case, so that its log line is its own.
        const std::string path = dir.Folder() + FileName(static_cast<int>(i) + 1);
        WriteQorFile(path, c.recording);
        std::vector<QorChunk> readable = whole.chunks;
        readable.erase(readable.begin() + static_cast<std::ptrdiff_t>(c.lostFrom),
                       readable.begin() + static_cast<std::ptrdiff_t>(c.lostTo));
        TraceLines trace;
        {
            PluginHost host(kPlugin);
            Reader reader(host, path, 0);
            ASSERT_EQ(reader.openResult, 0);
            EXPECT_EQ(WithoutInfoBytes(ReadAll(host, reader.Handle())), ExpectedFrames(readable, TickPts(0)));
            // The end is final, and the recording reads again from the start.
            EXPECT_FALSE(Next(reader.Handle(), host.ReadFrame));
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            EXPECT_EQ(ReadAll(host, reader.Handle()).size(), ExpectedFrames(readable, TickPts(0)).size());
        }
        // Reported once, though the second read-through passes it again.
        const std::string line = SkippedLine(
            path, offsets[kDamaged], offsets[kDamaged] + 32 + c.recording.chunks[kDamaged].data.size());
        const std::string text = trace.Text();
        EXPECT_EQ(text.find(line) != std::string::npos, c.logged) << text;
        EXPECT_EQ(text.find(line), text.rfind(line)) << text;
    }
}

TEST(QorDamage, IndexEntriesThatNameNoKeyFrameArePassedOver)
{
    QorRecording recording = TwoSeconds();
    const std::vector<uint64_t> offsets = QorChunkOffsets(recording);
    // Index records: key frame, information record, ... for ticks 0, 10, 20, 30, 40.
    recording.damage.indexOffset = {{2, static_cast<uint32_t>(offsets[2])}}; // tick 10's names a sound chunk
    TempDir dir;
    const std::string path = dir.Folder() + FileName();
    for (const uint32_t bad : {static_cast<uint32_t>(offsets[2]), 0x7FFFFFF0u, 0u}) {
        SCOPED_TRACE(bad);
        recording.damage.indexOffset = {{2, bad}};
        WriteQorFile(path, recording);
        PluginHost host(kPlugin);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        std::vector<int64_t> steps;
        while (auto step = Next(reader.Handle(), host.BackwardIFrame)) {
            ASSERT_LT(steps.size(), 10u);
            steps.push_back(step->pts);
        }
        EXPECT_EQ(steps, (std::vector<int64_t>{TickPts(0), TickPts(20), TickPts(30), TickPts(40)}));
        ASSERT_EQ(host.SeekIFrame(reader.Handle(), TickPts(10)), 0);
        const auto key = Next(reader.Handle(), host.ReadFrame);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->type, REC_FRAME_KEY_VIDEO);
        EXPECT_NE(key->pts, TickPts(10));
    }
}

TEST(QorDamage, ClocksThatGoBackGiveNoNegativeDurationOrSeek)
{
    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "with index" : "without index");
        // Half way through, the recorder's clock goes back ten seconds.
        QorRecording recording = TwoSeconds();
        recording.index = index;
        for (size_t i = recording.chunks.size() / 2; i < recording.chunks.size(); ++i)
            recording.chunks[i].pts -= 10000000;
        TempDir dir;
        const std::string path = dir.Folder() + FileName();
        WriteQorFile(path, recording);
        PluginHost host(kPlugin);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        host.GetFileInfo(reader.Handle(), &info);
        EXPECT_GE(int64_t{info.endPts}, int64_t{info.beginPts});
        EXPECT_GE(info.durationMs, 0);
        EXPECT_EQ(WithoutInfoBytes(ReadAll(host, reader.Handle())),
                  ExpectedFrames(recording.chunks, TickPts(0)));
        ASSERT_EQ(host.SeekIFrame(reader.Handle(), info.beginPts), 0);
        EXPECT_EQ(Next(reader.Handle(), host.ReadFrame)->type, REC_FRAME_KEY_VIDEO);
    }
}

TEST(QorDamage, PiecesWithoutAnEndAreDroppedBeyondWhatAFrameCanHold)
{
    QorRecording recording;
    recording.chunks.push_back({QorChunkKind::Key, '0', TickPts(0), {1}});
    for (int piece = 0; piece < 3000; ++piece)
        recording.chunks.push_back({QorChunkKind::Video, '0', TickPts(1), Bytes(1452, 0x42)});
    recording.chunks.push_back({QorChunkKind::Video, '0', TickPts(1), Bytes(10, 0x43)});
    TempDir dir;
    const std::string path = dir.Folder() + FileName();
    WriteQorFile(path, recording);
    PluginHost host(kPlugin);
    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    const std::vector<Frame> frames = ReadAll(host, reader.Handle());
    ASSERT_EQ(frames.size(), 3002u);
    // 2888 pieces fill 4 MiB but for 928 bytes: they are dropped, and the
    // frame is made of the pieces after them.
    EXPECT_EQ(frames.back().data.size(), (3000u - 2888u) * 1452u + 10u);
    EXPECT_EQ(frames.back().data.back(), 0x43);
}

TEST(QorDamage, TimesFartherApartThanAClockSpansStayInRange)
{
    // Damaged heads may hold any time: these lie more than 2^63 µs apart.
    QorRecording recording;
    recording.chunks = {{QorChunkKind::Key, '0', -6000000000000000000, {1}},
                        {QorChunkKind::Key, '0', 0, {2}},
                        {QorChunkKind::Key, '0', 6000000000000000000, {3}}};
    TempDir dir;
    const std::string path = dir.Folder() + FileName();
    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "with index" : "without index");
        recording.index = index;
        WriteQorFile(path, recording);
        PluginHost host(kPlugin);
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(info.durationMs, INT32_MAX);
        for (const int64_t pts : {int64_t{-6000000000000000000}, int64_t{0}, int64_t{6000000000000000000}}) {
            ASSERT_EQ(host.SeekIFrame(reader.Handle(), pts), 0) << pts;
            EXPECT_EQ(Next(reader.Handle(), host.ReadFrame)->pts, pts);
        }
    }
}
