// A .264 recording of the fixture writer, chosen, opened and read through
// the manager and CAVFile with the real plug-in in a program folder.

#include "AVFile.h"
#include "AVFileMgr.h"
#include "DaxFile.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <optional>

using namespace coretest;
using namespace daxfixture;
using testsupport::TempDir;

namespace {

// kStart is in seconds, while TickPts scales it by 1000000 and adds 40000 per tick, so tick 5 is
// kStart * 1000000 + 200000.
const int64_t kStart = RecorderSeconds(2024, 3, 1, 10, 0, 0);

int64_t TickPts(int tick)
{
    return kStart * 1000000 + tick * 40000;
}

// Ten ticks of 40 ms on channel 0: a key frame every 5 ticks and sound on
// each; frame bytes: tick, 'v' or 'a'.
DaxRecording TenTicks()
{
    DaxRecording r;
    r.startSeconds = kStart;
    r.endSeconds = kStart + 1;
    for (int tick = 0; tick < 10; ++tick) {
        const uint8_t t = static_cast<uint8_t>(tick);
        // Ticks 0 and 5 are key frames; each tick adds its picture and then its sound at the same
        // pts, so twenty frames in all.
        r.frames.push_back({tick % 5 == 0 ? DaxFrameType::Key : DaxFrameType::Video, 0, TickPts(tick), {t, 'v'}});
        r.frames.push_back({DaxFrameType::Audio, 0, TickPts(tick), {t, 'a'}});
    }
    return r;
}

struct Frame
{
    int64_t pts;
    int type;
    Bytes data;
    bool operator==(const Frame&) const = default;
};

// Next returns nullopt on any nonzero result; otherwise it copies the delivered bytes at once into
// the Frame it returns.
std::optional<Frame> Next(CAVFile& file, int (CAVFile::*step)(_tagFrameInfo*, _tagFrameInfo*))
{
    _tagFrameInfo frame{}, info{};
    if ((file.*step)(&frame, &info) != 0) return std::nullopt;
    return Frame{frame.pts, frame.type, Bytes(frame.data, frame.data + frame.length)};
}

} // namespace

TEST(DaxThroughCore, ChosenOpenedAndReadThroughTheManager)
{
    TempDir recordings;
    const std::string path = recordings.Folder() + DaxFileName({.year = 2024, .month = 3, .day = 1, .hour = 10});
    const DaxRecording recording = TenTicks();
    WriteDaxFile(path, recording);
    ProgramFolder program;
    program.AddPlugin("avfile_fake", "libmerrow_fake.so");
    program.AddPlugin("avfile_dax", "libmerrow_dax.so", DAX_PLUGIN);
    auto manager = LoadedManager(program);

    // With the fake plug-in also in the program folder, CheckFileName must write the dax plug-in's
    // name into this buffer.
    char plugin[MAX_PATH] = {};
    ASSERT_EQ(manager->CheckFileName(path.c_str(), plugin), 0);
    EXPECT_STREQ(plugin, "libmerrow_dax.so");
    int result = 1;
    std::unique_ptr<CAVFile> file(manager->OpenFile(nullptr, path.c_str(), 0, nullptr, 0, 0, &result));
    ASSERT_EQ(result, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->GetPluginName(), "libmerrow_dax.so");
    EXPECT_EQ(file->GetBeginPts(), TickPts(0));
    // The last picture is at tick 9, nine steps of 40 ms after tick 0, giving 360.
    EXPECT_EQ(file->GetDurationMs(), 360) << "from the first picture to the last";

    std::vector<Frame> expected, read;
    // Each fixture frame maps to the REC_FRAME_* type the core reports, in the written order of
    // picture then sound per tick.
    for (const DaxFrame& f : recording.frames) {
        expected.push_back({f.pts, f.type == DaxFrameType::Key ? REC_FRAME_KEY_VIDEO
                                   : f.type == DaxFrameType::Video ? REC_FRAME_VIDEO
                                                                   : REC_FRAME_AUDIO,
                            f.data});
    }
    ASSERT_EQ(file->SeekBegin(), 0);
    while (auto frame = Next(*file, &CAVFile::ReadFrame)) {
        read.push_back(*frame);
        // Stopping once more frames than expected have come lets a reader that never ends fail the
        // comparison instead of looping forever.
        if (read.size() > expected.size()) break;
    }
    EXPECT_EQ(read, expected);

    // Tick 7 has no key frame, so the seek lands on the last one at or before it, tick 5.
    EXPECT_EQ(file->SeekIFrame(TickPts(7)), 0);
    EXPECT_EQ(Next(*file, &CAVFile::ReadFrame), (Frame{TickPts(5), REC_FRAME_KEY_VIDEO, {5, 'v'}}));
    ASSERT_EQ(file->SeekBegin(), 0);
    EXPECT_EQ(Next(*file, &CAVFile::BackwardIFrame), (Frame{TickPts(0), REC_FRAME_KEY_VIDEO, {0, 'v'}}));
    EXPECT_EQ(Next(*file, &CAVFile::BackwardIFrame), (Frame{TickPts(5), REC_FRAME_KEY_VIDEO, {5, 'v'}}));
    // No key frame follows tick 5, so the third backward step fails.
    EXPECT_EQ(Next(*file, &CAVFile::BackwardIFrame), std::nullopt);
    EXPECT_EQ(file->Close(), 0);
}
