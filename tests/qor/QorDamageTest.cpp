// Damaged .grec recordings: reading resumes at the next whole chunk after
// the damage and logs what it passed over; bad index entries, runaway
// pieces and clocks that go back leave the reader sound.

#include "DamagedReading.h"
#include "QorDemo.h"
#include "QorTestSupport.h"
#include "TestSupport.h"
#include "TraceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace qorfixture;
using namespace qortest;
using testsupport::TempDir;

// Each case writes a damaged copy of the two-second recording to its own file. The read-through
// must deliver every chunk except those in [lostFrom, lostTo), and after SeekBegin the same number
// again. A bad length, oversized data or an unknown tag loses only chunk 19. A file cut inside
// chunk 19 loses it and every chunk after it, and no skip line is expected for a cut.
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
    // Every case starts from its own copy of whole, so the damage of one case never carries into
    // another.
    auto add = [&](const char* name, size_t lostFrom, size_t lostTo, bool logged, auto change) {
        QorRecording recording = whole;
        change(recording);
        cases.push_back({name, recording, lostFrom, lostTo, logged});
    };
    add("intact", 0, 0, false, [](QorRecording&) {});
    add("longer than the chunk buffer", kDamaged, kDamaged + 1, true, [](QorRecording& r) {
        // The lengths 600000, 0xFFFFFFFF and 100000 each claim more than the reader can take for
        // one chunk, for the reason each case name gives; in each case only this chunk may be
        // lost.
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
        // readable is built from whole, not from c.recording, since every case damages only chunk
        // 19, and that chunk is never delivered.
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
        // find equals rfind only when the line occurs at most once; both give npos when it is
        // absent.
        EXPECT_EQ(text.find(line), text.rfind(line)) << text;
    }
}

// The index record for tick 10's key frame (record 2, since key-frame and information records
// alternate) is pointed in turn at a sound chunk, far beyond the file, and at 0. Stepping with
// BackwardIFrame from the start then gives ticks 0, 20, 30 and 40. Seeks to ticks 10 and 15 still
// land on tick 10's key frame.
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
            // Ten steps at most: a loop among bad entries fails the test instead of hanging it.
            ASSERT_LT(steps.size(), 10u);
            steps.push_back(step->pts);
        }
        EXPECT_EQ(steps, (std::vector<int64_t>{TickPts(0), TickPts(20), TickPts(30), TickPts(40)}));
        // A seek finds tick 10's key frame all the same.
        for (const int tick : {10, 15}) {
            ASSERT_EQ(host.SeekIFrame(reader.Handle(), TickPts(tick)), 0);
            const auto key = Next(reader.Handle(), host.ReadFrame);
            ASSERT_TRUE(key);
            EXPECT_EQ(key->type, REC_FRAME_KEY_VIDEO);
            EXPECT_EQ(key->pts, TickPts(10));
        }
    }
}

// With the index and without it, the file information must keep endPts at or after beginPts and a
// non-negative duration. Every chunk must still come in written order with its written time, and a
// seek to beginPts must land on a key frame.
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

// 3000 video pieces of 1452 bytes with no closing piece are followed by a 10-byte last piece, all
// at tick 1.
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

// Each case plants a time no recording can have, in the index or in a chunk head. The reader must
// report that span as skipped, keep beginPts at tick 0, give the expected duration, refuse a seek
// far past the end with 1, and land a seek to tick 20 within 1000000 of it. Every chunk not listed
// in lost must still be delivered.
TEST(QorDamage, TimesThatCannotBeTheRecordingsAreDamage)
{
    const QorRecording whole = TwoSeconds();
    const std::vector<uint64_t> offsets = QorChunkOffsets(whole);
    // The index is taken to start right after the last chunk: its offset, a 16-byte head and its
    // data.
    const uint64_t indexAt = offsets.back() + 16 + whole.chunks.back().data.size();
    constexpr size_t kLastKeyRecord = 8; // key frame, information record, ... for ticks 0 to 40
    constexpr size_t kSound = 12;        // tick 5's sound
    struct Case
    {
        const char* name;
        bool index;
        std::function<void(QorRecording&)> change;
        uint64_t damagedFrom; // the range reported
        uint64_t damagedTo;
        std::vector<size_t> lost; // chunks not delivered
        int32_t durationMs;
    };
    // Index records are 20 bytes behind an 8-byte head, so record 8 spans [indexAt + 168, indexAt
    // + 188).
    const uint64_t lastKeyRecord = indexAt + 8 + kLastKeyRecord * 20;
    // The sound chunk's reported range is its 16-byte head and 2 data bytes.
    const uint64_t soundEnd = offsets[kSound] + 16 + 2;
    // 1960 ms is the intact span: 49 ticks of 40 ms, from tick 0 to tick 49. Losing the last
    // picture (chunk size − 2) ends the span at tick 48, which gives 1920 ms.
    const Case cases[] = {
        {"last index entry 24.8 days on",
         true,
         [&](QorRecording& r) {
             // The product is formed in int64_t, so INT32_MAX × 1000 cannot overflow.
             r.damage.indexPts = {kLastKeyRecord, TickPts(40) + int64_t{INT32_MAX} * 1000};
         },
         lastKeyRecord,
         lastKeyRecord + 20,
         {},
         1960},
        {"index entry before 1970",
         true,
         [&](QorRecording& r) {
             r.damage.indexPts = {kLastKeyRecord, -1};
         },
         lastKeyRecord,
         lastKeyRecord + 20,
         {},
         1960},
        {"sound at the end of time, with index",
         true,
         [](QorRecording& r) { r.chunks[kSound].pts = INT64_MAX - 5; },
         offsets[kSound],
         soundEnd,
         {kSound},
         1960},
        {"sound at the end of time, without index",
         false,
         [](QorRecording& r) { r.chunks[kSound].pts = INT64_MAX - 5; },
         offsets[kSound],
         soundEnd,
         {kSound},
         1960},
        {"last picture two days on, without index",
         false,
         [&](QorRecording& r) { r.chunks[r.chunks.size() - 2].pts = TickPts(0) + 2 * 86400000000LL; },
         offsets[whole.chunks.size() - 2],
         offsets.back(),
         {whole.chunks.size() - 2},
         1920},
    };
    TempDir dir;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        QorRecording recording = whole;
        recording.index = c.index;
        c.change(recording);
        const std::string path = dir.Folder() + FileName(static_cast<int>(i) + 1);
        WriteQorFile(path, recording);
        const std::vector<QorChunk> delivered = WithoutPlaces(recording.chunks, c.lost);
        TraceLines trace;
        {
            PluginHost host(kPlugin);
            Reader reader(host, path, 0);
            ASSERT_EQ(reader.openResult, 0);
            _tagRecFileInfo info{};
            host.GetFileInfo(reader.Handle(), &info);
            EXPECT_EQ(int64_t{info.beginPts}, TickPts(0));
            EXPECT_EQ(info.durationMs, c.durationMs);
            // 100000 × 1000000 past tick 0 lies far beyond the end, so the seek is refused with 1.
            EXPECT_EQ(host.SeekIFrame(reader.Handle(), TickPts(0) + 100000LL * 1000000), 1);
            ASSERT_EQ(host.SeekIFrame(reader.Handle(), TickPts(20)), 0);
            EXPECT_LE(std::abs(Next(reader.Handle(), host.ReadFrame)->pts - TickPts(20)), 1000000)
                << "within a second";
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            EXPECT_EQ(WithoutInfoBytes(ReadAll(host, reader.Handle())),
                      ExpectedFrames(delivered, TickPts(0)));
        }
        const std::string text = trace.Text();
        EXPECT_NE(text.find(SkippedLine(path, c.damagedFrom, c.damagedTo)), std::string::npos) << text;
    }
}

// The key frames at −6e18 and 6e18 are 1.2e19 apart, which exceeds INT64_MAX (about 9.22e18), so a
// difference taken in signed 64 bits would overflow. The reader must take the first as the start,
// report a duration of 0, refuse seeks to the other two with 1, and from the first deliver just
// one frame.
TEST(QorDamage, TimesFartherApartThanAClockSpansStayInRange)
{
    // Damaged heads may hold any time: these lie more than 2^63 µs apart.
    // The first is the recording's start, the others cannot be its times.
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
        EXPECT_EQ(info.durationMs, 0);
        for (const int64_t pts : {int64_t{0}, int64_t{6000000000000000000}})
            EXPECT_EQ(host.SeekIFrame(reader.Handle(), pts), 1) << pts;
        ASSERT_EQ(host.SeekIFrame(reader.Handle(), -6000000000000000000), 0);
        EXPECT_EQ(ReadAll(host, reader.Handle()).size(), 1u);
    }
}

// A generated demo recording (2 channels, 6 seconds, 160 × 96) goes through the shared damage set.
// It holds the standard and out-of-place damage worked out from the file size and the data start
// 10752, a damaged header time, and a zeroed index tail; ExpectDamagedCopiesHandled checks each
// copy.
TEST(QorDamage, DamagedCopiesOfTheDemoAreReportedListedAndReadToTheirEnd)
{
    TempDir demo;
    const std::vector<QorDemoFile> written =
        WriteQorDemo(demo.Path(), {.channels = 2, .seconds = 6, .width = 160, .height = 96});
    const std::filesystem::path file = written[0].path;
    // The data begin where the header's default places them; the damage
    // falls inside them.
    std::vector<testsupport::Damage> damages =
        testsupport::StandardDamage(std::filesystem::file_size(file), 10752);
    for (testsupport::Damage& damage : testsupport::OutOfPlaceDamage(std::filesystem::file_size(file), 10752))
        damages.push_back(std::move(damage));
    damages.push_back(testsupport::HeaderTimeDamage(37, 6)); // the year 64 on
    // The index's last records zeroed: the search and the open agree on the
    // length its frames tell.
    damages.push_back({"the index's tail zeroed", testsupport::Damage::Kind::Inside, [](std::string bytes) {
                           // 5 × 20 = 100 bytes: the last five 20-byte index records at the end of
                           // the file.
                           const size_t tail = bytes.size() - 5 * 20;
                           return testsupport::Zeroed(std::move(bytes), tail, 5 * 20);
                       }});
    PluginHost host(kPlugin);
    ExpectDamagedCopiesHandled(host, demo.Path(), file, 0, damages);
}
