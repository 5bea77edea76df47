// Reading a recording through CAVFile over a plug-in handle opened by the
// manager: frames, seeks, key-frame steps, the file's records.

#include "AVFile.h"
#include "AVFileMgr.h"
#include "CoreLog.h"
#include "FakeRecording.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace coretest;
using namespace fakeformat;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Frame i carries the pts kBegin + i * kStep, so the last of the nine frames sits at kBegin + 8 *
// kStep, the value given as the recording's endPts.
constexpr int64_t kBegin = 1000000;
constexpr int64_t kStep = 40000;

// Key frames at 0, 4 and 7; an audio frame at 3 and an information frame at 6.
// Each frame's first byte is its index.
FakeRecording NineFrames()
{
    FakeRecording r;
    // These flags are set together with the terminal and ioName records filled below, which
    // RecordsOfTheFileComeFromThePlugin reads back through CAVFile.
    r.flags = kFlagTerminal | kFlagIONames;
    // GetDurationMs is expected to return exactly this stored value.
    r.durationMs = 360;
    r.beginPts = kBegin;
    r.endPts = kBegin + 8 * kStep;
    r.videoCodec = VIDEO_CODEC_H265;
    r.audioCodec = AUDIO_CODEC_AAC;
    r.terminal.text[4][10] = static_cast<char>(0xFE);
    std::strcpy(r.ioName.name[0], "door");
    std::strcpy(r.ioName.name[1], "brake");
    r.ioName.count = 2;
    const int32_t types[] = {REC_FRAME_KEY_VIDEO, REC_FRAME_VIDEO, REC_FRAME_VIDEO, REC_FRAME_AUDIO, REC_FRAME_KEY_VIDEO,
                             REC_FRAME_VIDEO,     REC_FRAME_INFO,  REC_FRAME_KEY_VIDEO, REC_FRAME_VIDEO};
    for (int i = 0; i < 9; ++i) {
        // Information frames get 48 bytes and the rest 10, and every frame has at least one byte,
        // so Take can read its index from data[0].
        std::vector<uint8_t> bytes(types[i] == REC_FRAME_INFO ? 48 : 10, 0);
        bytes[0] = static_cast<uint8_t>(i);
        r.frames.push_back({types[i], kBegin + i * kStep, bytes});
    }
    return r;
}

struct Delivered
{
    // Zero when the step delivered a frame; the tests expect 1 when it delivered none.
    int result;
    int index; // first byte of the frame; -1 when nothing was delivered
    int type;
    // Length of the second record after the call; Take sets it to 999 first, so a zero proves the
    // call cleared it.
    uint32_t secondLength;
};

// Records whose lengths a read must clear before the plug-in answers.
using Step = int (CAVFile::*)(_tagFrameInfo*, _tagFrameInfo*);

// Take calls one CAVFile stepping method through a member pointer with both lengths preset to 999,
// so any length the call fails to clear is caught. The request in second.type must come back
// unchanged, and index is -1 when frame.length ends at 0.
Delivered Take(CAVFile& file, Step step)
{
    _tagFrameInfo frame{}, second{};
    frame.length = 999;
    second.length = 999;
    second.type = static_cast<int32_t>(REQ_READ_MAIN_CHANNEL);
    const int result = (file.*step)(&frame, &second);
    const int32_t request = second.type;
    EXPECT_EQ(static_cast<uint32_t>(request), REQ_READ_MAIN_CHANNEL); // passed through untouched
    // data[0] is read only when a length was left, so a failed step never touches the frame's
    // data.
    return {result, frame.length > 0 ? frame.data[0] : -1, frame.type, second.length};
}

// RecordingFile sets up one plug-in copied as libmerrow_a.so under plugin/avfile_a and a loaded
// manager. It writes NineFrames to disk and opens that file through the manager.
class RecordingFile
{
public:
    explicit RecordingFile(const std::string& library = kFakePlugin)
    {
        m_program.AddPlugin("avfile_a", "libmerrow_a.so", library);
        m_manager = LoadedManager(m_program);
        const std::string path = m_recordings.Folder() + FakeFileName(0, 2024, 3, 1, 10, 0, 0);
        WriteFile(path, EncodeFakeRecording(NineFrames()));
        int result = 1;
        m_file.reset(m_manager->OpenFile(nullptr, path.c_str(), 0, nullptr, 0, 0, &result));
    }
    ~RecordingFile()
    {
        // Close is called only when a file was opened; calling it on an already closed file just
        // returns 1, as CloseEndsTheHandle shows.
        if (m_file) m_file->Close();
    }

    CAVFile& File() { return *m_file; }

private:
    // Members are destroyed in reverse order, so the file goes first, then the manager, then the
    // program folder with the plug-in copy, and the recordings folder last.
    TempDir m_recordings;
    ProgramFolder m_program;
    std::unique_ptr<CAVFileMgr> m_manager;
    std::unique_ptr<CAVFile> m_file; // closed before the manager frees the plug-in
};

} // namespace

TEST(AVFileReading, ReadsFramesInOrderAndClearsWhatThePluginLeaves)
{
    RecordingFile recording;
    CAVFile& file = recording.File();
    std::vector<int> indices, types;
    for (;;) {
        // Every call, including the last failing one, must leave the second record's length at 0.
        const Delivered d = Take(file, &CAVFile::ReadFrame);
        EXPECT_EQ(d.secondLength, 0u);
        if (d.result != 0) {
            EXPECT_EQ(d.index, -1);
            break;
        }
        indices.push_back(d.index);
        types.push_back(d.type);
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The types as raw numbers: 0 for the key frames 0, 4 and 7, 2 for the audio frame 3, 3 for
    // the information frame 6, and 1 for the rest.
    EXPECT_EQ(types, (std::vector<int>{0, 1, 1, 2, 0, 1, 3, 0, 1}));
    // After the end has been reached, SeekBegin still rewinds, so the next read gives frame 0
    // again.
    EXPECT_EQ(file.SeekBegin(), 0);
    EXPECT_EQ(Take(file, &CAVFile::ReadFrame).index, 0);
}

TEST(AVFileReading, SeeksToKeyFramesAndStepsThemBothWays)
{
    RecordingFile recording;
    CAVFile& file = recording.File();
    // This pts lies between frames 5 and 6, so the seek lands on key frame 4, the last one at or
    // before it, and reading then goes on in order with 5.
    EXPECT_EQ(file.SeekIFrame(kBegin + 5 * kStep + 1000), 0);
    EXPECT_EQ(Take(file, &CAVFile::ReadFrame).index, 4);
    EXPECT_EQ(Take(file, &CAVFile::ReadFrame).index, 5);
    // No key frame lies at or before a pts earlier than the first frame, so the seek fails with 1.
    EXPECT_EQ(file.SeekIFrame(kBegin - 1), 1);

    // Backward steps to the next key frame in time, forward to the one before.
    EXPECT_EQ(file.SeekBegin(), 0);
    std::vector<int> backward;
    // The loop stops at the first nonzero result, which leaves the position past key frame 7, so
    // ForwardIFrame then gives 4, then 0.
    for (Delivered d; (d = Take(file, &CAVFile::BackwardIFrame)).result == 0;) backward.push_back(d.index);
    EXPECT_EQ(backward, (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(Take(file, &CAVFile::ForwardIFrame).index, 4);
    EXPECT_EQ(Take(file, &CAVFile::ForwardIFrame).index, 0);
    // Before frame 0 there is no key frame, so the step fails and leaves the frame's length at 0.
    const Delivered none = Take(file, &CAVFile::ForwardIFrame);
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.index, -1);

    // Seeks are traced in the core's log, with the handle in 32-bit hexadecimal.
    EXPECT_EQ(file.SeekIFrame(-987654321), 1);
    char line[96];
    // The core log is shared with other test programs, so the search uses an unusual pts and this
    // file's own handle.
    std::snprintf(line, sizeof line, "L2 CAVFile::SeekIFrame Hand:%X pts:-987654321\n", HandleText(file.GetHandle()));
    EXPECT_NE(CoreLogText().find(line), std::string::npos) << line;
}

TEST(AVFileReading, RecordsOfTheFileComeFromThePlugin)
{
    RecordingFile recording;
    CAVFile& file = recording.File();
    _tagRecFileInfo info{};
    EXPECT_EQ(file.GetFileInfo(&info), 0);
    EXPECT_EQ(int64_t{info.endPts}, kBegin + 8 * kStep);
    EXPECT_EQ(file.GetBeginPts(), kBegin);
    EXPECT_EQ(file.GetDurationMs(), 360);

    // With every out-pointer null the call still succeeds; the next call asks only for the frame
    // size, which matches the AAC codec set in NineFrames.
    EXPECT_EQ(file.GetWaveFormat(nullptr, nullptr, nullptr, nullptr), 0);
    int frameBytes = 0;
    EXPECT_EQ(file.GetWaveFormat(nullptr, &frameBytes, nullptr, nullptr), 0);
    EXPECT_EQ(frameBytes, kAacAudioFrameBytes);

    _tagIOName names{};
    EXPECT_EQ(file.GetIOName(&names), 0);
    EXPECT_EQ(names.count, 2);
    EXPECT_STREQ(names.name[1], "brake");
    _tagTerminalInfo terminal{};
    EXPECT_EQ(file.GetTerminalInfo(&terminal), 0);
    EXPECT_EQ(file.HasWaterMarkFlag(), -2);
    EXPECT_EQ(file.GetVideoDecode(), VIDEO_CODEC_H265);
    EXPECT_STREQ(file.GetPluginName(), "libmerrow_a.so");

    std::vector<uint8_t> frame = {1, 2, 3, 4};
    EXPECT_EQ(file.CheckWaterMark(frame.data(), static_cast<int>(frame.size())), 0);
    // The tag packs the first three bytes of kWaterMarkTag low byte first and adds the frame's
    // length before the tag (4). It is appended as four bytes low first, so {1,2,3,4} grows to
    // eight bytes and now counts as marked.
    const uint32_t tag = (static_cast<uint32_t>(kWaterMarkTag[0]) | (static_cast<uint32_t>(kWaterMarkTag[1]) << 8) |
                          (static_cast<uint32_t>(kWaterMarkTag[2]) << 16)) +
                         static_cast<uint32_t>(frame.size());
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(tag >> (8 * i)));
    EXPECT_EQ(file.CheckWaterMark(frame.data(), static_cast<int>(frame.size())), 1);
}

TEST(AVFileReading, VideoCodecIs0WhenThePluginCannotTell)
{
    // The minimal fake plug-in is used here, so GetVideoDecode has to fall back to 0.
    RecordingFile recording(kFakeMinPlugin);
    EXPECT_EQ(recording.File().GetVideoDecode(), 0);
}

TEST(AVFileReading, CloseEndsTheHandle)
{
    RecordingFile recording;
    CAVFile& file = recording.File();
    EXPECT_NE(file.GetHandle(), nullptr);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.GetHandle(), nullptr);
    // Once the handle is gone, a second Close, a read and GetBeginPts all give their failure or
    // empty values.
    EXPECT_EQ(file.Close(), 1);
    EXPECT_EQ(Take(file, &CAVFile::ReadFrame).result, 1);
    EXPECT_EQ(file.GetBeginPts(), 0);
}

TEST(AVFileReading, Mp4FilesAreToldByTheirName)
{
    // A name counts only with something before ".mp4" and with the extension at its very end; case
    // is ignored, and empty and null names give 0.
    const std::pair<const char*, int> cases[] = {
        {"a.mp4", 1}, {"/rec/CH1.MP4", 1}, {".mp4", 0}, {"a.mp4x", 0}, {"amp4", 0}, {"", 0}, {nullptr, 0},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(CAVFile::IsMp4File(name), expected) << (name ? name : "null");
}
