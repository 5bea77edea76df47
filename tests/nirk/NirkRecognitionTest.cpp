// Which names and files the device-typed .h264 plug-in takes for its own,
// and what an opened file tells: times, the recorder's texts, IO names,
// sound, and the "config.ini" sound setting.

#include "NirkTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace nirktest;
using testsupport::TempDir;
using testsupport::WriteFile;

// CheckFileName returns 0 for a name it takes and 1 otherwise. The accepted names are 32
// characters, including the extension, with dashes where the first case has them.
TEST(NirkRecognition, FileNames)
{
    struct Case
    {
        const char* path;
        int result;
    };
    const Case cases[] = {
        {"ABC-X1-101010-ABCDEF-XXXy0X.h264", 0},
        {"/media/card/2024-03-01/CAM-C2-235959-000000-000y10.H264", 0},
        {"D:\\rec\\ABC-X1-101010-ABCDEF-XXXy0X.h264", 1}, // a backslash is no separator
        {"ABC-X1-101010-ABCDEF-XXXy0X.h265", 0}, // the shape is the name's, not its extension's
        {"ABC-X1-101010-ABCDEF-XXy0X.h264", 1},   // 31 characters
        {"ABC-X1-101010-ABCDEF-XXXXy0X.h264", 1}, // 33 characters
        {"ABC-X1-101010_ABCDEF-XXXy0X.h264", 1},
        {"ABCX-1-101010-ABCDEF-XXXy0X.h264", 1},
        {"", 1},
    };
    PluginHost host(kPlugin);
    for (const Case& c : cases)
        EXPECT_EQ(host.CheckFileName(c.path), c.result) << c.path;
}

// The model must be one of the two accepted names in either case, the header must be whole, and
// there must be a key frame. A chunk area whose end is wrong still opens.
TEST(NirkRecognition, RecorderModelsAndChunks)
{
    struct Case
    {
        const char* name;
        std::string model;
        std::optional<uint64_t> cutAt;
        std::optional<uint32_t> chunkEnd;
        bool keyFrames;
        int result;
    };
    const Case cases[] = {
        {"first model", "ZUB_DVR_10XX", {}, {}, true, 0},
        {"second model in lower case", "ipc_100_13xx", {}, {}, true, 0},
        {"another model", "ZUB_DVR_10XY", {}, {}, true, 1},
        {"a longer model name", "ZUB_DVR_10XX2", {}, {}, true, 1},
        {"no model", "", {}, {}, true, 1},
        {"header cut short", "ZUB_DVR_10XX", 500, {}, true, 1},
        {"no key frame", "ZUB_DVR_10XX", {}, {}, false, 1},
        // The chunks that run across it tell that it is damaged.
        {"chunk area ending inside the first chunk", "ZUB_DVR_10XX", {}, 0x10004, true, 0},
        {"chunk area end beyond the file", "ZUB_DVR_10XX", {}, 0x7FFFFFFF, true, 0},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + NirkFileName({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NirkRecording recording = TickRecording(10);
        recording.model = c.model;
        recording.damage.cutAt = c.cutAt;
        recording.chunkEnd = c.chunkEnd;
        if (!c.keyFrames) {
            for (NirkChunk& chunk : recording.chunks) {
                if (chunk.kind == NirkChunkKind::Key) chunk.kind = NirkChunkKind::Video;
            }
        }
        WriteNirkFile(path, recording);
        Reader reader(host, path, 0);
        EXPECT_EQ(reader.openResult, c.result);
        // A handle exists exactly when the open returned 0.
        EXPECT_EQ(reader.Handle() != nullptr, c.result == 0);
    }

    // A folder, a missing file, a FIFO named like a recording (refused, not waited on).
    fs::create_directory(dir.Path() / NirkFileName({.second = 1}));
    // A directory bearing a recording's name.
    EXPECT_EQ(Reader(host, dir.Folder() + NirkFileName({.second = 1}), 0).openResult, 1);
    // Second 2 was never written, so the file is missing.
    EXPECT_EQ(Reader(host, dir.Folder() + NirkFileName({.second = 2}), 0).openResult, 1);
    const std::string fifo = dir.Folder() + NirkFileName({.second = 3});
    // Opening a FIFO with no writer for reading blocks under POSIX, so a reader that tried this
    // would hang the test rather than fail it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Reader(host, fifo, 0).openResult, 1);
}

TEST(NirkRecognition, FileInformationTextsAndNames)
{
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + NirkFileName({});
    NirkRecording recording = TickRecording(20);
    // Second 30 in the header becomes the start's seconds, checked below.
    recording.second = 30;
    // A first text that fills its field runs straight into the fourth.
    recording.texts = {"ABCDEFGHIJKLMNO", "Second Text", "Third Text", "Fourth Text 123456"};
    // Sound before the first key frame, and a picture behind the last one.
    recording.chunks.insert(recording.chunks.begin(), NirkChunk{NirkChunkKind::Audio, 0, 0, {9}, {}, {}});
    recording.chunks.push_back({NirkChunkKind::Video, 0, Pts(20), {20, 'v'}, {}, {}});
    WriteNirkFile(path, recording);
    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);

    _tagRecFileInfo info{};
    ASSERT_EQ(host.GetFileInfo(reader.Handle(), &info), 0);
    // The sound chunk at time 0 sits before the first key frame and does not move the begin time.
    EXPECT_EQ(int64_t{info.beginPts}, Pts(0)) << "the first key frame";
    EXPECT_EQ(int64_t{info.endPts}, Pts(20)) << "the last picture";
    // The span from Pts(0) to Pts(20) is 20 ticks of 40 ms, 800 ms.
    EXPECT_EQ(int{info.durationMs}, 800);
    EXPECT_EQ((std::vector<int>{info.start.wYear, info.start.wMonth, info.start.wDay, info.start.wHour,
                                info.start.wMinute, info.start.wSecond}),
              (std::vector<int>{2024, 3, 1, 10, 0, 30}));

    _tagTerminalInfo terminal{};
    ASSERT_EQ(host.GetTerminalInfo(reader.Handle(), &terminal), 0);
    EXPECT_STREQ(terminal.text[0], "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(terminal.text[1], "Second Text");
    EXPECT_STREQ(terminal.text[2], "Third Text");
    EXPECT_STREQ(terminal.text[3], "Fourth Text 123456");
    // Only four texts are stored, so the fifth is empty.
    EXPECT_STREQ(terminal.text[4], "");

    _tagIOName names{};
    ASSERT_EQ(host.GetIOName(reader.Handle(), &names), 0);
    EXPECT_EQ(int{names.count}, 4);
    EXPECT_STREQ(names.name[0], "");

    WAVEFORMATEX format{};
    int frameBytes = 0, audioCodec = -9, codecParam = 0;
    // Without a config.ini beside the plug-in, the default codec with parameter 1 and 1280-byte
    // frames is reported.
    ASSERT_EQ(host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &audioCodec, &codecParam), 0);
    EXPECT_EQ(audioCodec, AUDIO_CODEC_DEFAULT);
    EXPECT_EQ(codecParam, 1);
    EXPECT_EQ(frameBytes, 1280);
}

TEST(NirkRecognition, AudioTypeSettingBesideThePlugin)
{
    struct Case
    {
        const char* config;
        int audioCodec;
    };
    // 7 reads as 1, just as 1 does. A lower-case key and a value that is not a number both leave
    // the codec at 0.
    const Case cases[] = {
        {"[CONFIG]\nAudioType=1\n", 1},
        {"AudioType=7", 1},
        {"AudioType=0\n", 0},
        {"audiotype=1\n", 0}, // the key is written as the recorder's tools write it
        {"AudioType=x\n", 0},
    };
    TempDir recordings;
    const std::string path = recordings.Folder() + NirkFileName({});
    WriteNirkFile(path, TickRecording(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // Each case gets a fresh folder with its own copy of the plug-in, so the plug-in loaded
        // reads only this case's config.ini.
        TempDir program;
        fs::copy_file(kPlugin, program.Path() / "libmerrow_nirk.so");
        WriteFile(program.Path() / "config.ini", c.config);
        PluginHost host((program.Path() / "libmerrow_nirk.so").string());
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        int audioCodec = -9;
        // The other outputs are null; only the codec is asked for.
        host.GetWaveFormat(reader.Handle(), nullptr, nullptr, &audioCodec, nullptr);
        EXPECT_EQ(audioCodec, c.audioCodec);
    }
}
