// Which names and files the .grec plug-in takes for its own, what the names
// tell (start, channel, alarm, frame rate) and which files open.

#include "OutFile.h"
#include "QorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace qorfixture;
using namespace qortest;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(QorRecognition, FileNames)
{
    struct Case
    {
        const char* path;
        int result;
    };
    // The files do not exist: a file that cannot be measured is not refused.
    const Case cases[] = {
        {"A-160507-101010-000000-XX50x1xx.grec", 0},
        {"/media/card/A-160507-101010-000000-XX50x1xx.GREC", 0},
        {"D:\\rec\\A-160507-101010-000000-XX50x1xx.grec", 0},
        {"a-b-c-d-.grec", 0}, // the shape holds; the fields are missing
        {"A-160507-101010-XX50x1xx.grec", 1},
        {"/a-b-c-d-e/A160507.grec", 1},
        {"A-160507-101010-000000-XX50x1xx.grec2", 1},
        {"A-160507-101010-000000-XX50x1xx.264", 1},
        {"A-160507-101010-000000-XX50x1xx.grec/", 1},
        {"", 1},
    };
    PluginHost host(kPlugin);
    for (const Case& c : cases)
        EXPECT_EQ(host.CheckFileName(c.path), c.result) << c.path;

    // Recorders never write less than 10241 bytes: a smaller file is no
    // recording, by name or by content.
    TempDir dir;
    const std::string path = dir.Folder() + FileName();
    QorRecording recording = TwoSeconds();
    recording.dataStart = 512; // the rest of the 10241 bytes are zeros
    Bytes bytes = QorFileBytes(recording);
    for (const size_t size : {size_t{10240}, size_t{10241}}) {
        SCOPED_TRACE(size);
        bytes.resize(size);
        testkit::WriteFileBytes(path, bytes);
        EXPECT_EQ(host.CheckFileName(path.c_str()), size == 10240 ? 1 : 0);
        std::vector<_tagRecGroup> groups;
        host.SearchFile(dir.Folder().c_str(), &groups, CollectGroup);
        EXPECT_EQ(groups.size(), size == 10240 ? 0u : 1u);
        Reader reader(host, path, 0);
        EXPECT_EQ(reader.openResult, size == 10240 ? 1 : 0);
    }
}

TEST(QorRecognition, NamesGiveStartChannelAlarmAndFrameRate)
{
    struct Case
    {
        const char* name;
        int channel; // -1: not listed
        int alarm;
        int frameRate;
    };
    const Case cases[] = {
        {"A-160507-101010-000000-XX50x1xx.grec", 0, 0, 5},
        {"A-160507-101010-000000-XX71x3xx.grec", 2, 0, 7},
        {"P-160507-101010-000000-XX9Ax8xx.grec", 7, 1, 9},
        // Two channel digits when the '.' lies 10 after the last '-'; the
        // frame rate is then read from the alarm character.
        {"A-160507-101010-000000-XX52x12xx.grec", 11, 1, 2},
        // The '.' 8 characters after the last '-': no channel.
        {"A-160507-101010-000000-XX50x1x.grec", -1, 0, 0},
        {"A-160507-101010-000000-XX50x0xx.grec", -1, 0, 0},
    };
    PluginHost host(kPlugin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.Folder() + c.name;
        QorRecording recording = TwoSeconds();
        recording.header.hour = 24; // the start comes from the name
        WriteQorFile(path, recording);
        std::vector<_tagRecGroup> groups;
        EXPECT_EQ(host.SearchFile(dir.Folder().c_str(), &groups, CollectGroup), 0);
        if (c.channel < 0) {
            EXPECT_TRUE(groups.empty());
            continue;
        }
        ASSERT_EQ(groups.size(), 1u);
        const _tagRecGroup& group = groups[0];
        EXPECT_EQ(GroupChannels(group), std::vector<int>{c.channel});
        EXPECT_EQ(group.alarm, c.alarm);
        const SYSTEMTIME start = group.start;
        EXPECT_EQ(start.wYear, 2016);
        EXPECT_EQ(start.wMonth, 5);
        EXPECT_EQ(start.wDay, 7);
        EXPECT_EQ(start.wHour, 10);
        EXPECT_EQ(start.wMinute, 10);
        EXPECT_EQ(start.wSecond, 10);
        EXPECT_EQ(group.durationMs, 1960); // from the first key frame to the last picture

        Reader reader(host, path, c.channel);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(info.frameRate, c.frameRate);
    }
}

TEST(QorRecognition, FileHeaders)
{
    struct Case
    {
        const char* name;
        QorRecording recording;
        int result;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, int result, auto change) {
        QorRecording recording = TwoSeconds();
        change(recording);
        cases.push_back({name, recording, result});
    };
    add("whole", 0, [](QorRecording&) {});
    add("no index", 0, [](QorRecording& r) { r.index = false; });
    add("bad magic", 1, [](QorRecording& r) { r.damage.magic = 0x12345679; });
    // The data end names the last chunk: no index lies there, and the data
    // are read without one.
    add("index block without its magic", 0,
        [](QorRecording& r) { r.damage.dataEnd = static_cast<uint32_t>(QorChunkOffsets(r).back()); });
    add("cut in the index", 0, [](QorRecording& r) { r.damage.cutAt = QorFileBytes(r).size() - 30; });
    add("cut in the data", 0, [](QorRecording& r) { r.damage.cutAt = QorChunkOffsets(r)[60] + 5; });
    add("data start behind the file", 1, [](QorRecording& r) {
        r.dataStart = 200000;
        r.damage.cutAt = 150000;
    });
    add("no index, sound at the data start", 1, [](QorRecording& r) {
        r.index = false;
        std::swap(r.chunks[0], r.chunks[2]);
    });
    add("no index, no video", 1, [](QorRecording& r) {
        r.index = false;
        std::erase_if(r.chunks, [](const QorChunk& c) { return c.kind != QorChunkKind::Audio; });
    });
    add("index of one key frame only", 0, [](QorRecording& r) { r.chunks.resize(3); });

    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + FileName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteQorFile(path, c.recording);
        Reader reader(host, path, 0);
        EXPECT_EQ(reader.openResult, c.result);
        EXPECT_EQ(reader.Handle() != nullptr, c.result == 0);
    }

    // A folder, a FIFO and a missing file named like recordings.
    fs::create_directory(dir.Path() / FileName(2));
    EXPECT_EQ(Reader(host, dir.Folder() + FileName(2), 0).openResult, 1);
    ASSERT_EQ(mkfifo((dir.Folder() + FileName(3)).c_str(), 0600), 0);
    EXPECT_EQ(Reader(host, dir.Folder() + FileName(3), 0).openResult, 1);
    EXPECT_EQ(Reader(host, dir.Folder() + FileName(4), 0).openResult, 1);
}
