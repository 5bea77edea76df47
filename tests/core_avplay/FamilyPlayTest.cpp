// The .grec and .hdt plug-ins each in a copy of the core: a demo group of
// two channels is checked, searched, opened and played off-screen to its end
// through the playback interface, and a channel of it converted whole.

#include "ConvertedChannel.h"
#include "FirstGroup.h"
#include "GroupPlay.h"
#include "QorDemo.h"
#include "ZekDemo.h"

#include <functional>
#include <ostream>

#include <gtest/gtest.h>

using namespace avplaytest;

namespace {

struct Family
{
    const char* subFolder;
    const char* plugin;
    const char* library;
    // Writes the demo group into a folder; answers the pictures of each
    // channel and the GPS readings the core hands on (all but the first,
    // which stands for the group's start). A reading every second.
    std::function<std::pair<std::vector<int>, int>(const fs::path&)> writeDemo;
};

const Family kFamilies[] = {
    {"avfile_qor", "libmerrow_qor.so", QOR_PLUGIN,
     [](const fs::path& folder) {
         const auto files =
             qorfixture::WriteQorDemo(folder, {.channels = 2, .seconds = 2, .width = 160, .height = 96});
         return std::make_pair(std::vector<int>{files[0].videoFrames, files[1].videoFrames},
                               static_cast<int>(files[0].gps.size()) - 1);
     }},
    {"avfile_zek", "libmerrow_zek.so", ZEK_PLUGIN,
     [](const fs::path& folder) {
         const auto files =
             zekfixture::WriteZekDemo(folder, {.channels = 2, .seconds = 2, .width = 160, .height = 96});
         return std::make_pair(std::vector<int>{files[0].videoFrames, files[1].videoFrames},
                               static_cast<int>(files[0].speedsKmh.size()) - 1);
     }},
};

void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.plugin;
}

class FamilyPlay : public ::testing::TestWithParam<Family>
{
};

} // namespace

// One core copy per test process: each family is a test of its own.
TEST_P(FamilyPlay, DemoGroupPlaysToTheEndWithEveryPicture)
{
    const Family& family = GetParam();
    testsupport::TempDir demo;
    const auto [pictures, gpsFrames] = family.writeDemo(demo.Path());
    CoreCopy core({{family.subFolder, family.plugin, family.library}});
    _tagRecGroup group{};
    ASSERT_NO_FATAL_FAILURE(FindFirstGroup(core, demo.Folder(), family.plugin, group));
    ASSERT_EQ(group.count, 2);
    const GroupPlayed played = PlayGroup(core, family.plugin, group, 160, 96);
    EXPECT_TRUE(played.ended);
    EXPECT_EQ(played.pictures, pictures);
    EXPECT_EQ(played.gpsFrames, gpsFrames);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyPlay, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.subFolder).substr(std::string("avfile_").size());
                         });

TEST_P(FamilyPlay, AChannelConvertedWholeHoldsEveryPictureAtItsOwnTime)
{
    const Family& family = GetParam();
    testsupport::TempDir demo;
    const auto [pictures, gpsFrames] = family.writeDemo(demo.Path());
    CoreCopy core({{family.subFolder, family.plugin, family.library}});
    _tagRecGroup group{};
    ASSERT_NO_FATAL_FAILURE(FindFirstGroup(core, demo.Folder(), family.plugin, group));
    const std::string out = demo.Folder() + "out.mp4";
    const std::optional<_tagConvertEnd> end =
        ConvertChannel(core, family.plugin, group.path[0], group.channel[0], group.durationMs, out);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->damagedRanges, 0);
    // From the first picture on, 40 ms apart; the GPS texts at the whole
    // seconds they were read at. (The reading that comes with the first
    // picture in the same read is not written before it: at least the
    // others are.)
    const HeldTimes held = ReadHeldTimes(out);
    ASSERT_EQ(static_cast<int>(held.pictureMs.size()), pictures[0]);
    for (size_t i = 0; i < held.pictureMs.size(); ++i)
        ASSERT_NEAR(held.pictureMs[i], static_cast<int64_t>(i) * 40, 1) << i;
    EXPECT_GE(static_cast<int>(held.textMs.size()), gpsFrames);
    for (const int64_t ms : held.textMs)
        EXPECT_NEAR(ms, (ms + 500) / 1000 * 1000, 40);
}
