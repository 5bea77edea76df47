// Damaged .264 recordings: reading resumes at the next whole frame after
// the damage and reports what it passed over, ends with the contract's
// answer where nothing whole follows, and never crashes or loops.

#include "DamagedCopy.h"
#include "DaxTestSupport.h"
#include "ReportedProblems.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

using namespace daxfixture;
using namespace daxtest;
using testsupport::ReportedProblems;
using testsupport::TempDir;

namespace {

// Where frame `k` of the recording begins in its file.
int64_t FrameOffset(const DaxRecording& recording, size_t k)
{
    int64_t offset = 4198400;
    for (size_t i = 0; i < k; ++i)
        offset += 24 + static_cast<int64_t>(recording.frames[i].data.size());
    return offset;
}

} // namespace

TEST(DaxDamage, ReadingResumesAfterTheDamageAndReportsIt)
{
    const DaxRecording whole = TwoChannelRecording();
    constexpr size_t kDamaged = 23; // a frame of the fifth tick
    constexpr size_t kSkipped = 22; // another frame of it
    struct Case
    {
        const char* name;
        DaxDamage damage;
        size_t lostFrom = 0;   // frames [lostFrom, lostTo) are passed over
        size_t lostTo = 0;
        bool reported = false; // the passed-over bytes are reported
        const char* reason = ""; // with the report
        size_t readable = 0;   // frames from the start that are there to read; 0: all
        // Bytes of the head the open reports (the header's times, its index
        // count), not lost frames; none when 0 long.
        std::pair<int64_t, int64_t> head{0, 0};
    };
    std::vector<Case> cases;
    auto add = [&](Case c, auto change) {
        change(c.damage);
        cases.push_back(c);
    };
    add({"intact", {}}, [](DaxDamage&) {});
    add({"longer than the frame buffer", {}, kDamaged, kDamaged + 1, true},
        [](DaxDamage& d) { d.frameLength = {{kDamaged, 512001}}; });
    add({"another channel's frame longer than the buffer", {}, kSkipped, kSkipped + 1, true},
        [](DaxDamage& d) { d.frameLength = {{kSkipped, 0xFFFFFFFF}}; });
    add({"longer than the file", {}, kDamaged, kDamaged + 1, true},
        [](DaxDamage& d) { d.frameLength = {{kDamaged, 512000}}; });
    add({"another channel's frame longer than the file", {}, kSkipped, kSkipped + 1, true},
        [](DaxDamage& d) { d.frameLength = {{kSkipped, 400000}}; });
    add({"unknown tag", {}, kDamaged, kDamaged + 1, true}, [](DaxDamage& d) { d.frameTag = {{kDamaged, "q..q"}}; });
    // Without the index, the frame tags in the data show where to go on.
    add({"unknown tag, no index", {}, kDamaged, kDamaged + 1, true}, [](DaxDamage& d) {
        d.frameTag = {{kDamaged, "q..q"}};
        d.indexCount = 0;
    });
    // The next indexed frame is damaged too: one range covers both.
    add({"two damaged frames in a row", {}, kDamaged, kDamaged + 2, true}, [](DaxDamage& d) {
        d.frameTag = {{kDamaged, "q..q"}};
        d.frameLength = {{kDamaged + 1, 0x7FFFFFFF}};
    });
    // Times that cannot be true are damage too.
    add({"a time far past the end", {}, kDamaged, kDamaged + 1, true},
        [](DaxDamage& d) { d.framePts = {{kDamaged, std::numeric_limits<int64_t>::max()}}; });
    add({"a time far before the start", {}, kDamaged, kDamaged + 1, true},
        [&](DaxDamage& d) { d.framePts = {{kDamaged, TwoChannelPts(0) - int64_t{2} * 24 * 3600 * 1000000}}; });
    // Nothing whole follows: the reading ends there, as the contract says,
    // and the file tells from its open on that it was cut short of the
    // frames its header counts, with what remains (the last whole picture is
    // that of tick 5) of the length its header gives.
    const size_t all = whole.frames.size();
    const char* cutReason = "cut short: 0.2 s of 1.0 s remain";
    add({"cut in a frame's data", {}, kDamaged, all, true, cutReason, kDamaged},
        [&](DaxDamage& d) { d.cutAt = FrameOffset(whole, kDamaged) + 25; });
    add({"cut in a frame's head", {}, kDamaged, all, true, cutReason, kDamaged},
        [&](DaxDamage& d) { d.cutAt = FrameOffset(whole, kDamaged) + 10; });
    add({"cut between frames", {}, kDamaged, all, true, cutReason, kDamaged},
        [&](DaxDamage& d) { d.cutAt = FrameOffset(whole, kDamaged); });
    // Damage that reaches the end of the frames ends the reading there, and
    // is told.
    add({"the last frame damaged", {}, all - 1, all, true}, [&](DaxDamage& d) {
        d.frameTag = {{all - 1, "q..q"}};
    });
    // Header times that the frames contradict: the open reports the header,
    // the span is the frames' (0.76 s), and every frame plays.
    const char* fromFrames =
        "its recorded length does not match its frames: its length is taken from them (0.8 s)";
    const int64_t start = TwoChannelStart();
    const std::pair<int64_t, int64_t> times{88, 16}; // the header's start and end time
    add({"a high bit flipped in the header's start", {}, 0, 0, true, fromFrames, 0, times},
        [&](DaxDamage& d) { d.headerStart = start ^ (int64_t{1} << 31); });
    add({"the header's start 8 s late", {}, 0, 0, true, fromFrames, 0, times},
        [&](DaxDamage& d) { d.headerStart = start + 8; });
    add({"the header's end 4 s early", {}, 0, 0, true, fromFrames, 0, times},
        [&](DaxDamage& d) { d.headerEnd = start - 3; });
    add({"the header's end days late", {}, 0, 0, true, fromFrames, 0, times},
        [&](DaxDamage& d) { d.headerEnd = start + 3 * 86400; });
    add({"header times no clock holds", {}, 0, 0, true, fromFrames, 0, times},
        [&](DaxDamage& d) { d.headerEnd = int64_t{1} << 62; });
    // A recorder that never wrote them: the frames give the span, unreported.
    add({"header times never written", {}}, [&](DaxDamage& d) {
        d.headerStart = 0;
        d.headerEnd = 0;
    });
    // Index entries that point outside the frames are passed over: the next
    // key frame serves.
    add({"first key frame's entry beyond the file", {}}, [](DaxDamage& d) { d.indexOffset = {{0, 0x7FFFFFF0}}; });
    add({"first key frame's entry in the head", {}}, [](DaxDamage& d) { d.indexOffset = {{0, 16}}; });
    add({"no index", {}}, [](DaxDamage& d) { d.indexCount = 0; });
    // A count no index holds is damage: the frames are read without it, and
    // no bytes of the head are taken for entries.
    const std::pair<int64_t, int64_t> count{28, 4};
    add({"a negative index count", {}, 0, 0, true, "", 0, count}, [](DaxDamage& d) { d.indexCount = -1; });
    add({"an index count beyond the index area", {}, 0, 0, true, "", 0, count},
        [](DaxDamage& d) { d.indexCount = 131073; });

    TempDir dir;
    PluginHost host(kPlugin);
    ReportedProblems problems;
    const std::string path = dir.Folder() + "R20240301-100000N_025_3.264";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaxRecording recording = whole;
        recording.damage = c.damage;
        WriteDaxFile(path, recording);
        std::vector<DaxFrame> readable;
        const size_t end = c.readable != 0 ? c.readable : whole.frames.size();
        for (size_t i = 0; i < end; ++i) {
            if (i < c.lostFrom || i >= c.lostTo) readable.push_back(whole.frames[i]);
        }

        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        // The length is what the frames that remain hold.
        _tagRecFileInfo info{};
        host.GetFileInfo(reader.Handle(), &info);
        int64_t lastVideo = 0;
        for (const DaxFrame& frame : readable) {
            if (frame.type == DaxFrameType::Key || frame.type == DaxFrameType::Video) lastVideo = frame.pts;
        }
        EXPECT_EQ(info.durationMs, (lastVideo - TwoChannelPts(0)) / 1000);
        // What the open reports, the header's times or the cut, it reports
        // from the search on; the reading adds what it passes over.
        const std::vector<ReadProblem> opened = problems.Take();
        const bool head = c.head.second != 0;
        EXPECT_EQ(opened.size(), head || c.readable != 0 ? 1u : 0u);
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            EXPECT_EQ(WithoutInfoBytes(ReadAll(host, reader.Handle())), ExpectedFrames(readable, 0));
            // The end is final.
            EXPECT_FALSE(Next(reader.Handle(), host.ReadFrame));
            EXPECT_FALSE(Next(reader.Handle(), host.BackwardIFrame));
        }
        // Once per reader, however often it passes the damage.
        std::vector<ReadProblem> reported = opened;
        for (const ReadProblem& problem : problems.Take())
            reported.push_back(problem);
        if (!c.reported) {
            EXPECT_TRUE(reported.empty());
            continue;
        }
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].kind, ReadProblemKind::Damaged);
        EXPECT_EQ(reported[0].path, path);
        if (head) {
            EXPECT_EQ(reported[0].offset, c.head.first);
            EXPECT_EQ(reported[0].bytes, c.head.second);
        } else {
            EXPECT_EQ(reported[0].offset, FrameOffset(whole, c.lostFrom));
            EXPECT_EQ(reported[0].bytes, FrameOffset(whole, c.lostTo) - FrameOffset(whole, c.lostFrom));
        }
        EXPECT_EQ(DescribeReadReason(reported[0].reason), c.reason);
    }

    // The plug-in's log holds the lines, with file, offset and bytes.
    std::string logs;
    for (const auto& entry : std::filesystem::directory_iterator(CUserFolders::DataFolder() + "Log/")) {
        if (entry.path().filename().string().find("libmerrow_dax") != std::string::npos)
            logs += testsupport::ReadFile(entry.path());
    }
    const std::string line = "damaged data in " + path + " at offset " + std::to_string(FrameOffset(whole, kDamaged)) +
                             ": " + std::to_string(FrameOffset(whole, kDamaged + 1) - FrameOffset(whole, kDamaged)) +
                             " bytes skipped";
    EXPECT_NE(logs.find(line), std::string::npos) << line;

    // Cut before its frames begin: the file does not open, and what is
    // missing begins at the cut and runs to the header's end of the frames.
    for (const int64_t cutAt : {int64_t{1000000}, FrameOffset(whole, 0) + 10}) {
        SCOPED_TRACE(cutAt);
        DaxRecording recording = whole;
        recording.damage.cutAt = cutAt;
        WriteDaxFile(path, recording);
        EXPECT_EQ(Reader(host, path, 0).openResult, 1);
        const std::vector<ReadProblem> reported = problems.Take();
        ASSERT_EQ(reported.size(), 1u);
        const int64_t missingFrom = std::min<int64_t>(cutAt, FrameOffset(whole, 0));
        EXPECT_EQ(reported[0].offset, missingFrom);
        EXPECT_EQ(reported[0].bytes, FrameOffset(whole, whole.frames.size()) - missingFrom);
        EXPECT_EQ(DescribeReadReason(reported[0].reason), "cut short: 0.0 s of pictures remain");
    }
}

// Bytes of another place of the recording (a copy of later or earlier
// frames inserted or written over earlier ones, blocks swapped) hold whole
// frames whose times jump ahead or fall back: they are passed over and
// reported, and every frame whose bytes are intact is read in its order.
TEST(DaxDamage, FramesOutOfTheirPlaceArePassedOverAndReported)
{
    // Two channels of four seconds, frames of 400 bytes each.
    DaxRecording whole;
    whole.startSeconds = TwoChannelStart();
    whole.endSeconds = whole.startSeconds + 4;
    whole.mediaChannels = 3;
    for (uint8_t tick = 0; tick < 100; ++tick) {
        for (uint8_t c = 0; c < 2; ++c) {
            whole.frames.push_back({tick % 25 == 0 ? DaxFrameType::Key : DaxFrameType::Video, c, TwoChannelPts(tick),
                                    Bytes(400, static_cast<uint8_t>(tick * 2 + c))});
        }
    }
    const auto at = [&](size_t frame, int64_t into) { return static_cast<size_t>(FrameOffset(whole, frame) + into); };
    struct Case
    {
        const char* name;
        std::vector<std::pair<size_t, size_t>> touched; // [from, to) of the whole file's bytes changed
        size_t insertedAt = 0;                          // inside the frame that holds it, when bytes were inserted
        std::function<std::string(std::string)> damage;
    };
    const Case cases[] = {
        {"4 KiB of later frames inserted", {}, at(60, 100),
         [&](std::string b) { return b.insert(at(60, 100), b.substr(at(140, 50), 4096)); }},
        {"4 KiB of earlier frames inserted", {}, at(60, 100),
         [&](std::string b) { return b.insert(at(60, 100), b.substr(at(10, 50), 4096)); }},
        {"later frames written over earlier ones", {{at(60, 100), at(60, 100) + 4096}}, 0,
         [&](std::string b) { return b.replace(at(60, 100), 4096, b.substr(at(140, 50), 4096)); }},
        {"two 16 KiB blocks swapped", {{at(30, 100), at(30, 100) + 16384}, {at(120, 300), at(120, 300) + 16384}}, 0,
         [&](std::string b) { return testsupport::Swapped(std::move(b), at(30, 100), at(120, 300), 16384); }},
        // The first block's frames are whole behind the second's, in their
        // order: only the second's are lost, and the frames cut by the
        // blocks' edges may come with other bytes. The bytes moved before
        // the first block's frames are not before those behind it.
        {"two neighbouring 16 KiB blocks swapped",
         {{at(30, 100), at(30, 100)}, {at(30, 100) + 16384, at(30, 100) + 32768}},
         0,
         [&](std::string b) { return testsupport::Swapped(std::move(b), at(30, 100), at(30, 100) + 16384, 16384); }},
        // Whole frames with no damage around them: only their times tell.
        {"whole later frames inserted between frames", {}, at(60, 0),
         [&](std::string b) { return b.insert(at(60, 0), b.substr(at(140, 0), at(150, 0) - at(140, 0))); }},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    ReportedProblems problems;
    const std::string path = dir.Folder() + "R20240301-100000N_025_3.264";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDaxFile(path, whole);
        testsupport::WriteFile(path, c.damage(testsupport::ReadFile(path)));
        problems.Take();
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            Reader reader(host, path, channel);
            ASSERT_EQ(reader.openResult, 0);
            ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
            const std::vector<Frame> read = ReadAll(host, reader.Handle());
            // In their order, each a frame of the channel (but the one that
            // holds inserted bytes), every intact one.
            // A frame whose damage begins behind its head is read with
            // what its head says: it may come with other bytes.
            std::vector<size_t> starts{c.insertedAt};
            for (const auto& range : c.touched)
                starts.push_back(range.first);
            std::vector<Frame> intact;
            size_t mayDiffer = 0;
            for (size_t k = 0; k < whole.frames.size(); ++k) {
                if (whole.frames[k].channel != channel) continue;
                const size_t from = at(k, 0);
                const size_t to = at(k + 1, 0);
                const bool touched = std::any_of(c.touched.begin(), c.touched.end(), [&](const auto& range) {
                    return from < range.second && range.first < to;
                });
                if (std::any_of(starts.begin(), starts.end(), [&](size_t at) { return at >= from + 24 && at < to; })) {
                    ++mayDiffer;
                } else if (!touched && (c.insertedAt <= from || c.insertedAt >= to)) {
                    intact.push_back(ExpectedFrames({whole.frames[k]}, channel).front());
                }
            }
            size_t other = 0;
            for (size_t i = 0; i < read.size(); ++i) {
                if (i > 0) {
                    EXPECT_GT(read[i].pts, read[i - 1].pts) << "no time falls back";
                }
                if (std::find(intact.begin(), intact.end(), read[i]) == intact.end()) ++other;
            }
            EXPECT_LE(other, mayDiffer) << "no frame of another place";
            EXPECT_EQ(read.size() - other, intact.size()) << "every intact frame";
        }
        EXPECT_FALSE(problems.Take().empty()) << "reported";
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
