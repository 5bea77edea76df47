// Damaged Wuv recordings: damage passed over to the next packet (also one
// that inserted bytes moved), a recording cut short listed and read to its
// last whole packet and reported at the open, header times cleared by the
// header update or contradicted by the packets judged by the packets.

#include "DamagedReading.h"
#include "TestSupport.h"
#include "WuvDemo.h"
#include "WuvFormat.h"
#include "WuvTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace wuvtest;
using testsupport::TempDir;

TEST(WuvDamage, DamagedCopiesOfTheDemoAreReportedListedAndReadToTheirEnd)
{
    TempDir demo;
    const std::vector<WuvDemoRecording> written =
        WriteWuvDemo(demo.Path(), {.seconds = 6, .channels = 2, .width = 160, .height = 96});
    const std::filesystem::path file = written[0].path;
    ASSERT_TRUE(written[0].closed);
    std::vector<testsupport::Damage> damages =
        testsupport::StandardDamage(std::filesystem::file_size(file), wuv::kDataStart);
    damages.push_back(testsupport::HeaderTimeDamage(24 + 1164 + 5, 4)); // the begin 2^44 us on
    // Bytes inserted into the front area move the packets from where it says
    // they begin: the repair finds them.
    damages.push_back(
        {"1 KiB inserted into the front area", testsupport::Damage::Kind::Inside,
         [](std::string bytes) { return testsupport::Inserted(std::move(bytes), 0x4FF000, 1024); }});
    PluginHost host(kPlugin);
    ExpectDamagedCopiesHandled(host, demo.Path(), file, 0, damages);
}

TEST(WuvDamage, TimesTheHeaderUpdateClearedAreNoReference)
{
    // State -1, begin and end 0: a properly closed file whose times come
    // from its packets.
    WuvRecording r = TwoChannels();
    r.timesCleared = true;
    TempDir dir;
    const std::string path = dir.Folder() + kName;
    WriteWuvFile(path, r);
    PluginHost host(kPlugin);
    const ReadThrough read = ReadThroughTwice(host, path, 0);
    ASSERT_EQ(read.openResult, 0);
    EXPECT_EQ(int64_t{read.info.beginPts}, Tick(0));
    EXPECT_EQ(int64_t{read.info.endPts}, LastPts(r));
    EXPECT_EQ(WithoutInfoBytes(read.frames), ExpectedFrames(r, 0));
    EXPECT_TRUE(read.problems.empty());
}
