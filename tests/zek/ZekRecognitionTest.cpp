// Which names and files the .hdt plug-in takes for its own, what names and
// channel folders tell, and which files open.

#include "TestSupport.h"
#include "TraceLines.h"
#include "ZekTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace zekfixture;
using namespace zektest;
using testsupport::TempDir;

TEST(ZekRecognition, FileNames)
{
    struct Case
    {
        const char* path;
        int result;
    };
    const Case cases[] = {
        {"/card/PREC160507-101010-0-F.hdt", 0},
        {"/card/Channel003/AREC160507-101010-0-F.hdt", 0},
        {"D:\\card\\PREC160507-101010-0-F.hdt", 1}, // a backslash is no separator
        {"/card/P2345678901.hdt", 0}, // 15 characters: the shape holds, the fields are missing
        {"/card/P234567890.hdt", 1},
        {"PREC160507-101010-0-F.hdt", 1}, // a name without its folder
        {"/card/XREC160507-101010-0-F.hdt", 1},
        {"/card/pREC160507-101010-0-F.hdt", 1},
        {"/card/PREC160507-101010-0-F.HDT", 1},
        {"/card/PREC160507-101010-0-F.hdt.bak", 1},
        {"", 1},
    };
    PluginHost host(kPlugin);
    for (const Case& c : cases)
        EXPECT_EQ(host.CheckFileName(c.path), c.result) << c.path;
}

TEST(ZekRecognition, NamesAndChannelFoldersGiveGroups)
{
    TempDir dir;
    const fs::path root = dir.Path();
    const auto write = [&](const fs::path& folder, const std::string& name) {
        fs::create_directories(root / folder);
        WriteZekFile(root / folder / name, FourSeconds());
        return (root / folder / name).string();
    };
    // One recording on three channels, the third a folder in another letter
    // case and three seconds late; a recording a second after the minute
    // turned (41 apart by the name's time number); an alarm recording alone,
    // in the folder itself.
    const std::string ch1 = write("Channel001", FileName(10, 31, 0));
    const std::string ch2 = write("CHANNEL002", FileName(10, 31, 3));
    const std::string ch3 = write("Channel003", FileName(10, 31, 0));
    const std::string late = write("Channel001", FileName(10, 30, 59));
    const std::string alarm = write("", FileName(11, 0, 0, 'A'));
    write("Channel009", FileName(10, 31, 0)); // no channel folder of the recorder's

    PluginHost host(kPlugin);
    for (const std::string& searched :
         {dir.Folder(), dir.Folder() + "Channel003/", dir.Folder() + "CHANNEL002/"}) {
        SCOPED_TRACE(searched);
        std::vector<_tagRecGroup> groups;
        EXPECT_EQ(host.SearchFile(searched.c_str(), &groups, CollectGroup), 0);
        // In listing order: the folder's own files, then each channel folder's.
        ASSERT_EQ(groups.size(), 3u);
        EXPECT_EQ(std::string(groups[0].path[0]), alarm);
        EXPECT_EQ(groups[0].count, 1);
        EXPECT_EQ(groups[0].alarm, 1);
        // A file alone is reported as channel 0, wherever it lies.
        EXPECT_EQ(std::string(groups[1].path[0]), late);
        EXPECT_EQ(GroupChannels(groups[1]), std::vector<int>{0});
        EXPECT_EQ(GroupChannels(groups[2]), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ((std::vector<std::string>{groups[2].path[0], groups[2].path[1], groups[2].path[2]}),
                  (std::vector<std::string>{ch1, ch2, ch3}));
        EXPECT_EQ(groups[2].alarm, 0);
        const SYSTEMTIME start = groups[2].start;
        EXPECT_EQ(start.wYear, 2024);
        EXPECT_EQ(start.wMonth, 3);
        EXPECT_EQ(start.wDay, 6);
        EXPECT_EQ(start.wHour, 10);
        EXPECT_EQ(start.wMinute, 31);
        EXPECT_EQ(groups[2].durationMs, 3960);
    }
}

TEST(ZekRecognition, FileHeaders)
{
    TempDir dir;
    PluginHost host(kPlugin);
    const std::string path = dir.Folder() + FileName();
    struct Case
    {
        const char* name;
        ZekRecording recording;
        int result;
    };
    ZekRecording noIndex = FourSeconds();
    noIndex.index = false;
    ZekRecording headerOnly;
    ZekRecording cutInHeader = FourSeconds();
    cutInHeader.damage.cutAt = 200039;
    const Case cases[] = {
        {"whole", FourSeconds(), 0},
        {"no index", noIndex, 0},
        {"a header without frames", headerOnly, 0},
        {"cut in the header", cutInHeader, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteZekFile(path, c.recording);
        Reader reader(host, path, 0);
        EXPECT_EQ(reader.openResult, c.result);
    }
    // A read-only recording opens: nothing is ever written to it.
    WriteZekFile(path, FourSeconds());
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Reader(host, path, 0).openResult, 0);
    // A folder, a FIFO and a missing file named like recordings.
    fs::create_directory(dir.Path() / FileName(11));
    EXPECT_EQ(Reader(host, dir.Folder() + FileName(11), 0).openResult, 1);
    ASSERT_EQ(mkfifo((dir.Folder() + FileName(12)).c_str(), 0600), 0);
    EXPECT_EQ(Reader(host, dir.Folder() + FileName(12), 0).openResult, 1);
    const std::string missing = dir.Folder() + FileName(13);
    TraceLines trace;
    EXPECT_EQ(Reader(host, missing, 0).openResult, 1);
    // The user hears why.
    EXPECT_NE(trace.Text().find(missing + ": cannot be read: No such file or directory"), std::string::npos)
        << trace.Text();
}
