// A recorder disk image played as a user plays it: the core finds the
// plug-in for the image, searches its virtual day folder, plays its group to
// the end with every picture and GPS reading; the GPS export library exports
// the same group's track.

#include "BremStdTestSupport.h"
#include "GroupPlay.h"
#include "HorvendHost.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace bremstdtest;

namespace {

constexpr int kSeconds = 4;

// Channels 0 and 1, sound on 0, a GPS fix each second on channel 0.
MediaPart PlayedRecorder()
{
    MediaPart media;
    Unit unit;
    unit.frames = Frames().Record(Day1(), kSeconds, 0x3, 0x1);
    for (int s = 0; s < kSeconds; ++s) {
        GpsRecordValues gps;
        gps.latitudeMinutes = static_cast<int8_t>(30 + s);
        InsertFrame(unit, {int64_t{Day1()} * kSecond + s * kSecond + 300000, kInfoFrame, 0, GpsRecord(gps)});
    }
    media.units = {unit};
    return media;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

TEST(BremStdPlay, ADiskImagePlaysThroughTheCoreAndExportsItsTrack)
{
    ListedDisk disk(PlayedRecorder());
    _tagRecGroup group{};
    {
        avplaytest::CoreCopy core({{"avfile_brem_std", "libmerrow_brem_std.so", BREM_STD_PLUGIN}});
        char plugin[MAX_PATH] = {};
        ASSERT_EQ(core.CheckFolder(disk.Path().c_str(), nullptr, 0, 0, plugin, nullptr, nullptr), 0);
        ASSERT_STREQ(plugin, "libmerrow_brem_std.so");
        std::vector<_tagRecDay> days;
        ASSERT_EQ(core.SearchDay("Z://", plugin, &days, CollectDay), 0);
        ASSERT_EQ(days.size(), 1u);
        std::vector<_tagRecGroup> groups;
        ASSERT_EQ(core.SearchFile(days[0].folder, plugin, &groups, CollectGroup), 0);
        ASSERT_EQ(groups.size(), 1u);
        group = groups[0];
        ASSERT_EQ(GroupChannels(group), (std::vector<int>{0, 1}));

        const avplaytest::GroupPlayed played = avplaytest::PlayGroup(core, plugin, group, 64, 48);
        ASSERT_TRUE(played.ended);
        EXPECT_EQ(int64_t{played.info.beginPts}, int64_t{Day1()} * kSecond);
        EXPECT_EQ(played.pictures, (std::vector<int>{kSeconds * 5, kSeconds * 5}));
        EXPECT_EQ(played.gpsFrames, kSeconds);
    }

    gpsexporttest::ProgramFolder folder({BREM_STD_PLUGIN});
    gpsexporttest::HorvendHost host(folder.LibraryPath());
    ASSERT_EQ(host.Initialize(), 0);
    char plugin[MAX_PATH] = {};
    ASSERT_EQ(host.CheckFolder(disk.Path().c_str(), plugin), 0);
    ASSERT_STREQ(plugin, "libmerrow_brem_std.so");
    GpsExportHandle job = nullptr;
    ASSERT_EQ(host.OpenFile(plugin, group.path, group.channel, group.count, &job), 0);
    testsupport::TempDir out;
    ASSERT_EQ(host.ExportFile(job, GPS_EXPORT_GPRMC, (out.Path() / "track").c_str()), 0);
    char path[MAX_PATH] = {};
    ASSERT_EQ(host.GetFilePath(job, path, MAX_PATH), 0);
    ASSERT_EQ(host.ReadInfoFrame(job), 0);
    ASSERT_EQ(host.CloseFile(job), 0);
    EXPECT_EQ(host.UnInitialize(), 0);

    const std::vector<std::string> sentences = Lines(testsupport::ReadFile(path));
    ASSERT_EQ(sentences.size(), size_t{kSeconds});
    EXPECT_EQ(sentences[0].rfind("$GPRMC,100000,A,2230.3", 0), 0u) << sentences[0];
    EXPECT_NE(sentences[3].find("2233.3"), std::string::npos) << sentences[3];
    EXPECT_NE(sentences[0].find(",N,11315.0"), std::string::npos) << sentences[0];
    EXPECT_NE(sentences[0].find(",W,"), std::string::npos) << sentences[0];
}
