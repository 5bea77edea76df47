/*
 * Tests the narrow and wide file helpers: name cleanup, extension checks, whole-file load and
 * save, length, sized and empty file creation, and modification time in local time. Each data test
 * works inside its own TempDir. Failure paths are covered too: a folder, a named pipe, a full
 * device, a missing parent folder and a negative length all give 0 or false.
 */
#include "FileUtil.h"
#include "TestSupport.h"
#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(FixFileName, CollapsesSeparatorsAndReplacesReservedCharacters)
{
    // Each pair is input and expected output: runs of '/' collapse to one, a backslash stays, a
    // drive letter's colon stays, and later ':', '?', '"', '*', '<', '>' and '|' become ';', '!',
    // '\'', '+', '(', ')' and '-'.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\rec\\\\a//b:c?.h264", "C:\\rec\\\\a/b;c!.h264"}, // a backslash is no separator
        {"//rec//x\"*<>|.mp4", "/rec/x'+()-.mp4"},
        {"C:/keep/the/drive:colon", "C:/keep/the/drive;colon"},
        {"/clean/path.h264", "/clean/path.h264"},
    };
    for (const auto& [input, expected] : cases) {
        std::string narrow = input;
        // FixFileName returns 1 only when the name needed no change and 0 when it rewrote it; the
        // wide form must give the same text.
        EXPECT_EQ(FixFileName(narrow.data()), input == expected ? 1 : 0) << input;
        EXPECT_EQ(narrow.c_str(), expected);
        std::wstring wide(input.begin(), input.end());
        FixFileNameW(wide.data());
        EXPECT_EQ(wide.c_str(), std::wstring(expected.begin(), expected.end()));
    }
}

TEST(FileExt, ComparesAndCopiesTheTextAfterTheLastDot)
{
    // Only the text after the last dot counts, compared without case, so "MP4" matches but "b.mp4"
    // does not, and a name with no dot fails even against an empty extension.
    EXPECT_EQ(HasFileExt("a.b.mp4", "MP4"), 1);
    EXPECT_EQ(HasFileExt("a.b.mp4", "b.mp4"), 0);
    EXPECT_EQ(HasFileExt("noext", ""), 0);
    EXPECT_EQ(HasFileExtW(L"/x/y.H264", L"h264"), 1);

    // The extension is cut to fit the buffer: 4 bytes hold "h26" plus the terminator. A name
    // without a dot returns 0 and leaves the buffer as it was.
    char out[4] = {};
    EXPECT_EQ(GetFileExt("x.h264", out, sizeof out), 1);
    EXPECT_STREQ(out, "h26");
    char none[8] = "keep";
    EXPECT_EQ(GetFileExt("x", none, sizeof none), 0);
    EXPECT_STREQ(none, "keep");
}

TEST(FileData, RoundTripsAndRefusesWhatIsNotARegularFile)
{
    TempDir dir;
    const std::string file = dir.Folder() + "data.bin";
    // A zero byte and a high byte make the round trip binary rather than text.
    const std::string bytes("\x00\x01zv\xff", 5);
    ASSERT_EQ(SaveFileData(file.c_str(), bytes.data(), 5), 1);
    EXPECT_EQ(GetFileLength(file.c_str()), 5);

    char* data = nullptr;
    int length = 0;
    // LoadFileData allocates with new[] and sets length to the byte count; the caller frees with
    // delete[].
    ASSERT_EQ(LoadFileData(file.c_str(), &data, &length), 1);
    EXPECT_EQ(std::string(data, static_cast<size_t>(length)), bytes);
    delete[] data;

    char buffer[3];
    length = 3;
    // On entry length is the buffer's capacity, so only the first 3 of the 5 bytes are read.
    EXPECT_EQ(ReadFileToBuffer(file.c_str(), buffer, &length), 1);
    EXPECT_EQ(std::string(buffer, 3), bytes.substr(0, 3));

    ASSERT_TRUE(CreateEmptyFile(file.c_str()));
    data = nullptr;
    // An empty file still loads successfully, with length 0.
    ASSERT_EQ(LoadFileData(file.c_str(), &data, &length), 1);
    EXPECT_EQ(length, 0);
    delete[] data;

    // A folder or a pipe is no file to read; the pipe must not block.
    ASSERT_EQ(mkfifo((dir.Folder() + "pipe").c_str(), 0600), 0);
    // Run on another thread under a five-second limit, so an open that blocked on the pipe fails
    // the test instead of hanging; both calls must return 0, so the sum is 0.
    auto pipeLoad = std::async(std::launch::async, [&] {
        char* unused = nullptr;
        int n = -1;
        return LoadFileData((dir.Folder() + "pipe").c_str(), &unused, &n) + GetFileLength((dir.Folder() + "pipe").c_str());
    });
    ASSERT_EQ(pipeLoad.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(pipeLoad.get(), 0);
    length = 7;
    // A folder fails and leaves length at its earlier 7.
    EXPECT_EQ(LoadFileData(dir.Folder().c_str(), &data, &length), 0);
    EXPECT_EQ(length, 7) << "outputs stay untouched";
    EXPECT_EQ(GetFileLength(dir.Folder().c_str()), 0);
}

TEST(FileData, ASaveThatCannotBeWrittenIsAFailure)
{
    TempDir dir;
    const std::string text(100000, 'x');
    // The large buffer and the full device make the write itself fail, which SaveFileData must
    // report as 0.
    EXPECT_EQ(SaveFileData("/dev/full", text.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(SaveFileData((dir.Folder() + "missing/x.bin").c_str(), "a", 1), 0);
    EXPECT_EQ(SaveFileData((dir.Folder() + "neg.bin").c_str(), "a", -1), 0);
}

TEST(FileData, SizedFilesAndModifyTime)
{
    TempDir dir;
    const std::string file = dir.Folder() + "sized.bin";
    EXPECT_TRUE(CreateSizedFile(file.c_str(), 4096));
    EXPECT_EQ(GetFileLength(file.c_str()), 4096);
    EXPECT_FALSE(CreateSizedFileW(Utf8ToWide(file).c_str(), -1));

    // 2021-06-01 12:34:56 UTC is 20:34:56 in Shanghai.
    const timespec times[2] = {{1622550896, 0}, {1622550896, 250000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // TZ is set to a fixed zone eight hours ahead of UTC so the expected hour is certain, then
    // restored, or unset if it was absent; tzset makes each change take effect for the conversion.
    const char* savedTz = std::getenv("TZ");
    const std::string restore = savedTz != nullptr ? savedTz : "";
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    SYSTEMTIME time{};
    EXPECT_TRUE(GetFileModifyTime(file.c_str(), &time));
    if (savedTz != nullptr) {
        setenv("TZ", restore.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(time.wYear, 2021);
    EXPECT_EQ(time.wMonth, 6);
    EXPECT_EQ(time.wDay, 1);
    EXPECT_EQ(time.wHour, 20);
    EXPECT_EQ(time.wMinute, 34);
    EXPECT_EQ(time.wSecond, 56);
    EXPECT_EQ(time.wMilliseconds, 250);
    EXPECT_FALSE(GetFileModifyTime((dir.Folder() + "missing").c_str(), &time));
}

} // namespace
