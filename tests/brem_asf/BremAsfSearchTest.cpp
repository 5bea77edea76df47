// The partner recorders' names, folder check, day and recording search, and
// the log lines their plug-in writes.

#include "BremAsfTestSupport.h"
#include "DamagedReading.h"
#include "OutFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

using namespace bremasftest;
namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Called once for each day the search finds; `user` must point to a std::vector<_tagRecDay>, and
// the day is copied in because only the pointer is passed.
void __stdcall CollectDay(const _tagRecDay* day, void* user)
{
    static_cast<std::vector<_tagRecDay>*>(user)->push_back(*day);
}

// A small AVI-like recording of one picture that the search can read.
void WriteTinyAvi(const fs::path& path)
{
    bremasffixture::AviLikeContent content;
    content.videoFrames = 25;
    // One chunk "00db" with flag 16, the flag the AVI writer below gives key pictures; it holds a
    // 4-byte start code and one unit byte, at time 0.
    content.chunks = {{"00db", 16, {0, 0, 0, 1, 0x65}, 0}};
    // The day folder may not exist yet, and OutFile writes the built bytes from offset 0.
    fs::create_directories(path.parent_path());
    testkit::OutFile(path).Write(0, bremasffixture::BuildAviLikeFile(content).bytes);
}

} // namespace

TEST(BremAsfNames, RecognisesTheFamilysNames)
{
    PluginHost host(kPlugin);
    struct Case
    {
        const char* path;
        int answer;
    };
    // The rules the cases pin down: a folder given with '/', a 17-character name, an upper-case T
    // for .asf but any first letter for .avi, and the extension matched in either case; 0 accepts
    // and 1 refuses.
    const Case cases[] = {
        {"/rec/2021-06-17/T081500000000.asf", 0},
        {"/rec/2021-06-17/T081500000000.ASF", 0},
        {"/rec/2021-06-17/X081500000000.avi", 0}, // any first letter for .avi
        {"/rec/2021-06-17/T081500000000.Avi", 0},
        {"rec\\T081500000000.avi", 1},        // a backslash is no separator
        {"/rec/2021-06-17/t081500000000.asf", 1},
        {"/rec/2021-06-17/T0815000000.asf", 1}, // shorter than 17
        {"T081500000000.asf", 1},               // no folder
        {"/rec/2021-06-17/T081500000000.mp4", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(host.CheckFileName(c.path), c.answer) << c.path;
}

TEST(BremAsfSearch, DayFolderGivesItsDayAndItsGroupsBySecond)
{
    TempDir dir;
    const fs::path day = dir.Path() / "2021-06-17";
    // Two seconds at 25 pictures a second: 50 pictures, the last at 1960 ms, which becomes the
    // first group's length.
    WriteAsf(day / "T081500000000.asf", 2);
    // The name's digits put this file in channel 1 of the same second, so it joins the first
    // group.
    WriteAsf(day / "T081500000100.asf", 1);
    WriteAsf(day / "T082000000000.asf", 1);
    // Channel 2 at 08:20:00; its single picture at 0 ms adds no length, so the second group's 960
    // ms comes from the 1 s ASF beside it (25 pictures, the last at 960 ms).
    WriteTinyAvi(day / "T082000000200.avi");
    // A valid name over bytes that are no recording: the file search drops it, so 08:30:00 forms
    // no group.
    testsupport::WriteFile(day / "T083000000000.asf", "not a recording");
    testsupport::WriteFile(day / "notes.txt", "text");
    PluginHost host(kPlugin);
    // The trailing slash is kept; the day reported must echo this exact folder string.
    const std::string dayFolder = day.string() + "/";

    std::vector<_tagRecDay> days;
    EXPECT_EQ(host.SearchDay(dayFolder.c_str(), &days, CollectDay), 0);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ((std::vector<int>{days[0].year, days[0].month, days[0].day}), (std::vector<int>{2021, 6, 17}));
    EXPECT_EQ(std::string(days[0].folder), dayFolder);
    days.clear();
    // Searching the parent of the day folder reports no day, because only the searched folder
    // itself is taken as a day.
    EXPECT_EQ(host.SearchDay(dir.Folder().c_str(), &days, CollectDay), 0);
    EXPECT_TRUE(days.empty()) << "only the folder searched can be a day";

    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(host.SearchFile(dayFolder.c_str(), &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 2u) << "the unreadable file is left out";
    EXPECT_EQ(GroupNames(groups[0]), (std::vector<std::string>{"T081500000000.asf", "T081500000100.asf"}));
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1}));
    // The start is the files' second; the length from the earliest picture
    // to the latest.
    EXPECT_EQ((std::vector<int>{groups[0].start.wYear, groups[0].start.wMonth, groups[0].start.wDay,
                                groups[0].start.wHour, groups[0].start.wMinute, groups[0].start.wSecond}),
              (std::vector<int>{2021, 6, 17, 8, 15, 0}));
    EXPECT_EQ(int{groups[0].durationMs}, 1960);
    EXPECT_EQ(int{groups[0].alarm}, 0);
    EXPECT_EQ(GroupNames(groups[1]), (std::vector<std::string>{"T082000000000.asf", "T082000000200.avi"}));
    EXPECT_EQ(GroupChannels(groups[1]), (std::vector<int>{0, 2}));
    EXPECT_EQ(int{groups[1].durationMs}, 960);
    groups.clear();
    // A mask of -1 lets every group through, so the alarm search gives the same two groups as the
    // plain file search.
    ASSERT_EQ(host.SearchAlarmFile(-1, dayFolder.c_str(), &groups, CollectGroup), 0);
    EXPECT_EQ(groups.size(), 2u);

    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    EXPECT_EQ(host.CheckFolder(dayFolder.c_str(), nullptr, 0, 0, &terminal, &ioName), 0);
    // CheckFolder accepts the day folder (0) but not its parent (1).
    EXPECT_EQ(host.CheckFolder(dir.Folder().c_str(), nullptr, 0, 0, &terminal, &ioName), 1)
        << "day folders are not entered";
    // A folder that does not exist makes SearchFile answer 1.
    EXPECT_EQ(host.SearchFile((dir.Folder() + "missing/").c_str(), &groups, CollectGroup), 1);
}

TEST(BremAsfSearch, AGroupHoldsSixteenFiles)
{
    TempDir dir;
    const fs::path day = dir.Path() / "2021-06-17";
    // Seventeen names that the search places in one second; a group holds at most 16 files, so the
    // seventeenth starts a second group (checked below: 16 and 1).
    for (int i = 0; i < 17; ++i) WriteTinyAvi(day / bremasffixture::PartnerName(9, 0, 0, i % 10, ".avi", i / 10));
    PluginHost host(kPlugin);
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(host.SearchFile((day.string() + "/").c_str(), &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(int{groups[0].count}, 16);
    EXPECT_EQ(int{groups[1].count}, 1);
}

// Channel 0 holds one picture at the second the names tell, channel 1 runs
// from 1 s to 3.96 s on the same clock: the group runs from channel 0's
// picture to channel 1's last, as its files open, in either container.
TEST(BremAsfSearch, AGroupRunsFromItsEarliestPictureToItsLatest)
{
    using Pictures = std::vector<testkit::MediaFrame>;
    struct Container
    {
        const char* extension;
        std::function<void(const fs::path&, const Pictures&)> write;
    };
    const Container containers[] = {
        {".asf",
         [](const fs::path& path, const Pictures& pictures) {
             bremasffixture::AsfContent content;
             content.video = pictures;
             bremasffixture::WriteAsfFile(path, content);
         }},
        {".avi",
         [](const fs::path& path, const Pictures& pictures) {
             bremasffixture::AviLikeContent content;
             content.videoFrames = static_cast<uint32_t>(pictures.size());
             for (const testkit::MediaFrame& picture : pictures)
                 content.chunks.push_back({"00db", picture.key ? 16u : 0u, picture.bytes, picture.pts});
             testkit::OutFile(path).Write(0, bremasffixture::BuildAviLikeFile(content).bytes);
         }},
    };
    for (const Container& container : containers) {
        SCOPED_TRACE(container.extension);
        TempDir dir;
        const fs::path day = dir.Path() / "2021-06-17";
        fs::create_directories(day);
        container.write(day / bremasffixture::PartnerName(8, 15, 0, 0, container.extension),
                        testkit::EncodeVideo({.gop = 25}, 1));
        Pictures later = testkit::EncodeVideo({.gop = 25}, 75);
        // Times are in microseconds: adding 1000000 moves the 75 pictures (0 to 2960 ms) to run
        // from 1 s to 3.96 s.
        for (testkit::MediaFrame& picture : later)
            picture.pts += 1000000;
        container.write(day / bremasffixture::PartnerName(8, 15, 0, 1, container.extension), later);

        PluginHost host(kPlugin);
        std::vector<_tagRecGroup> groups;
        ASSERT_EQ(host.SearchFile((day.string() + "/").c_str(), &groups, CollectGroup), 0);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1}));
        ExpectListedAsItsPictures(host, groups[0], PictureClock::FromStart);
    }
}

TEST(BremAsfLog, ExportsWriteTheirNamesButReadsStayQuiet)
{
    TempDir dir;
    const fs::path day = dir.Path() / "2021-06-17";
    WriteAsf(day / "T081500000000.asf", 1);
    {
        PluginHost host(kPlugin);
        _tagTerminalInfo terminal{};
        _tagIOName ioName{};
        // The result is not checked; only the log lines this call writes matter here.
        host.CheckFolder((day.string() + "/").c_str(), nullptr, 0, 0, &terminal, &ioName);
        Reader reader(host, (day / "T081500000000.asf").string(), 0);
        ASSERT_EQ(reader.openResult, 0);
        ReadAll(host, reader.Handle());
    }
    std::string text;
    const fs::path folder = fs::path(getenv("XDG_DATA_HOME")) / "ZorvanePlayer" / "Log";
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Only log files whose names carry the plug-in's marker are read; the text of all of them
        // is joined.
        if (entry.path().filename().string().find("----libmerrow_brem_asf----") == std::string::npos) continue;
        std::ifstream in(entry.path());
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Each expected line starts with three spaces; whole lines end in "\r\n", while the entries
    // for CreateRecFile and OpenFile are matched as prefixes because arguments follow them.
    for (const char* line : {"   AVFILE_CheckFolder\r\n", "   CheckFolder(1)\r\n", "   AVFILE_FEOpenFile\r\n",
                             "   CreateRecFile(", "   OpenFile: ", "   AVFILE_FECloseFile\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // ReadAll reads every frame above, yet the frame reads leave no line in the log.
    EXPECT_EQ(text.find("AVFILE_FEReadFrame"), std::string::npos);
}
