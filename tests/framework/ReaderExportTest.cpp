// Opening and reading a recording through the exports.

#include "FakeRecording.h"
#include "PluginHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using namespace fakeformat;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const std::string kPlugin = std::string(FAKE_PLUGIN_DIR) + "/libmerrow_fake.so";

// Ten video frames 40000 µs apart from pts 1000000, with key frames at i = 0 and i = 5 (two GOPs
// of five), and each frame's single byte equal to i. The info frame goes in at index 1, so the
// eleven frames are read as key 0, info, 1, 2 … 9.
FakeRecording TwoGops()
{
    FakeRecording r;
    r.durationMs = 400;
    r.beginPts = 1000000;
    r.endPts = 1360000;
    r.audioCodec = AUDIO_CODEC_G711_ALAW;
    int64_t pts = r.beginPts;
    for (int i = 0; i < 10; ++i, pts += 40000) {
        r.frames.push_back({i % 5 == 0 ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO, pts, {static_cast<uint8_t>(i)}});
    }
    r.frames.insert(r.frames.begin() + 1, {REC_FRAME_INFO, r.beginPts, std::vector<uint8_t>(48, 0)});
    return r;
}

// What one read export answered, plus the delivered frame's pts, type and first data byte (-1 when
// the frame is empty).
struct Read
{
    int result;
    int64_t pts;
    int type;
    int firstByte;
};

// The call is typed like AVFILE_FEReadFrame, so this one helper drives ReadFrame, BackwardIFrame
// and ForwardIFrame alike.
Read ReadOne(void* handle, decltype(&AVFILE_FEReadFrame) call)
{
    _tagFrameInfo frame{};
    _tagFrameInfo info{};
    const int result = call(handle, &frame, &info);
    return {result, frame.pts, frame.type, frame.length > 0 ? frame.data[0] : -1};
}

} // namespace

TEST(ReaderExports, ReadsSeeksAndStepsKeyFrames)
{
    TempDir dir;
    const std::string path = dir.Folder() + FakeFileName(0, 2024, 3, 1, 10, 0, 0);
    WriteFile(path, EncodeFakeRecording(TwoGops()));
    PluginHost host(kPlugin);
    void* handle = nullptr;
    ASSERT_EQ(host.OpenFile(path.c_str(), 0, nullptr, 0, 0, &handle), 0);

    _tagRecFileInfo info{};
    EXPECT_EQ(host.GetFileInfo(handle, &info), 0);
    EXPECT_EQ(info.durationMs, 400);
    EXPECT_EQ(int64_t{info.beginPts}, 1000000); // packed: copy before comparing
    // Frames 40000 µs apart give 1000000 / 40000 = 25 frames per second.
    EXPECT_EQ(info.frameRate, 25);

    WAVEFORMATEX format{};
    int frameBytes = 0, audioCodec = 0, codecParam = 0;
    EXPECT_EQ(host.GetWaveFormat(handle, &format, &frameBytes, &audioCodec, &codecParam), 0);
    EXPECT_EQ(audioCodec, AUDIO_CODEC_G711_ALAW);
    EXPECT_EQ(frameBytes, 1280);
    EXPECT_EQ(codecParam, 1);
    EXPECT_EQ(format.nSamplesPerSec, 8000u);
    EXPECT_EQ(format.nAvgBytesPerSec, 16000u);

    // A recording without terminal texts or IO names still copies zeroed records.
    _tagIOName names;
    // Filling with 0xAB rather than zero-initialising shows the export itself wrote the zeros and
    // the zero count.
    std::memset(&names, 0xAB, sizeof names);
    EXPECT_EQ(host.GetIOName(handle, &names), 1);
    EXPECT_EQ(names.count, 0);
    EXPECT_EQ(names.name[0][0], '\0');

    auto read = [&] { return ReadOne(handle, host.ReadFrame); };
    EXPECT_EQ(read().type, REC_FRAME_KEY_VIDEO);
    EXPECT_EQ(read().type, REC_FRAME_INFO);
    // The third read is frame 1 because the info frame sits between key frame 0 and frame 1.
    EXPECT_EQ(read().firstByte, 1);

    // Seek to a pts inside the second GOP: the next read is its key frame.
    EXPECT_EQ(host.SeekIFrame(handle, 1000000 + 7 * 40000), 0);
    // The seek went to 1280000, frame 7's pts; its GOP starts at key frame 5 (pts 1200000).
    const Read key = read();
    EXPECT_EQ(key.type, REC_FRAME_KEY_VIDEO);
    EXPECT_EQ(key.firstByte, 5);
    // Pts 0 lies before beginPts, so the seek answers 1.
    EXPECT_EQ(host.SeekIFrame(handle, 0), 1);

    // Backward steps forward in time, forward steps back.
    EXPECT_EQ(host.SeekBegin(handle), 0);
    // From the start, BackwardIFrame gives key frame 0, then key frame 5, then answers 1 because
    // no key frame is left.
    EXPECT_EQ(ReadOne(handle, host.BackwardIFrame).firstByte, 0);
    EXPECT_EQ(ReadOne(handle, host.BackwardIFrame).firstByte, 5);
    EXPECT_EQ(ReadOne(handle, host.BackwardIFrame).result, 1);
    EXPECT_EQ(ReadOne(handle, host.ForwardIFrame).firstByte, 0);

    // Reading to the end, then starting again.
    int count = 0;
    while (read().result == 0) ++count;
    // Ten matches the info frame and frames 1 to 9, which follow the key frame 0 that
    // ForwardIFrame just returned.
    EXPECT_EQ(count, 10);
    EXPECT_EQ(host.SeekBegin(handle), 0);
    EXPECT_EQ(read().firstByte, 0);
    EXPECT_EQ(host.CloseFile(handle), 0);
}

TEST(ReaderExports, OpenAnswersLockedAndDamaged)
{
    TempDir dir;
    PluginHost host(kPlugin);
    FakeRecording locked = TwoGops();
    locked.flags = kFlagLocked;
    const std::string lockedPath = dir.Folder() + FakeFileName(0, 2024, 3, 1, 10, 0, 0);
    WriteFile(lockedPath, EncodeFakeRecording(locked));
    // A non-null sentinel, so the next check can show that a refused open leaves the handle
    // untouched.
    void* handle = reinterpret_cast<void*>(0x1);
    // A locked recording opened with a password answers 2.
    EXPECT_EQ(host.OpenFile(lockedPath.c_str(), 0, "pw", 0, 1, &handle), 2);
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1));

    // A file cut inside a frame plays up to that frame.
    std::string bytes = EncodeFakeRecording(TwoGops());
    // Dropping the last byte cuts the last frame, so ten of the eleven frames still read.
    bytes.resize(bytes.size() - 1);
    const std::string cutPath = dir.Folder() + FakeFileName(1, 2024, 3, 1, 10, 0, 0);
    WriteFile(cutPath, bytes);
    ASSERT_EQ(host.OpenFile(cutPath.c_str(), 0, nullptr, 0, 0, &handle), 0);
    int count = 0;
    _tagFrameInfo frame{}, info{};
    while (host.ReadFrame(handle, &frame, &info) == 0) ++count;
    EXPECT_EQ(count, 10);
    host.CloseFile(handle);

    // A path that does not exist answers 1.
    EXPECT_EQ(host.OpenFile((dir.Folder() + "missing.fkr").c_str(), 0, nullptr, 0, 0, &handle), 1);
}

TEST(ReaderExports, PluginReadsTheConfigBesideItsFile)
{
    TempDir dir;
    const fs::path folder = dir.Path() / "plugin" / "avfile_fake";
    fs::create_directories(folder);
    fs::copy_file(kPlugin, folder / "libmerrow_fake.so");
    // The config beside the copied plugin names codec 7 instead of the recording's A-law.
    WriteFile(folder / "config.ini", "[CONFIG]\nAUDIO_CODEC=7\n");
    const std::string path = dir.Folder() + FakeFileName(0, 2024, 3, 1, 10, 0, 0);
    WriteFile(path, EncodeFakeRecording(TwoGops()));

    PluginHost host((folder / "libmerrow_fake.so").string());
    void* handle = nullptr;
    ASSERT_EQ(host.OpenFile(path.c_str(), 0, nullptr, 0, 0, &handle), 0);
    int audioCodec = 0;
    // Null for the outputs the test does not need; only the codec is asked for.
    EXPECT_EQ(host.GetWaveFormat(handle, nullptr, nullptr, &audioCodec, nullptr), 0);
    EXPECT_EQ(audioCodec, 7);
    host.CloseFile(handle);
}
