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

// The family's demo group found by a core copy of its own.
class FamilyPlay : public ::testing::TestWithParam<Family>
{
protected:
    void SetUp() override
    {
        const Family& family = GetParam();
        std::tie(m_pictures, m_gpsFrames) = family.writeDemo(m_demo.Path());
        m_core = std::make_unique<CoreCopy>(
            std::vector<CoreCopy::Plugin>{{family.subFolder, family.plugin, family.library}});
        ASSERT_NO_FATAL_FAILURE(FindFirstGroup(*m_core, m_demo.Folder(), family.plugin, m_group));
    }

    testsupport::TempDir m_demo;
    std::vector<int> m_pictures;
    int m_gpsFrames = 0;
    std::unique_ptr<CoreCopy> m_core;
    _tagRecGroup m_group{};
};

} // namespace

// One core copy per test process: each family is a test of its own.
TEST_P(FamilyPlay, DemoGroupPlaysToTheEndWithEveryPicture)
{
    ASSERT_EQ(m_group.count, 2);
    const GroupPlayed played = PlayGroup(*m_core, GetParam().plugin, m_group, 160, 96);
    EXPECT_TRUE(played.ended);
    EXPECT_EQ(played.pictures, m_pictures);
    EXPECT_EQ(played.gpsFrames, m_gpsFrames);
}

TEST_P(FamilyPlay, AChannelConvertedWholeHoldsEveryPictureAtItsOwnTime)
{
    const std::string out = m_demo.Folder() + "out.mp4";
    const std::optional<_tagConvertEnd> end = ConvertChannel(*m_core, GetParam().plugin, m_group.path[0],
                                                             m_group.channel[0], m_group.durationMs, out);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->damagedRanges, 0);
    // From the first picture on, 40 ms apart; every GPS text, the one read
    // with the first picture too, at the whole second it was read at.
    const HeldTimes held = ReadHeldTimes(out);
    ASSERT_EQ(static_cast<int>(held.pictureMs.size()), m_pictures[0]);
    for (size_t i = 0; i < held.pictureMs.size(); ++i)
        ASSERT_NEAR(held.pictureMs[i], static_cast<int64_t>(i) * 40, 1) << i;
    EXPECT_EQ(static_cast<int>(held.textMs.size()), m_gpsFrames + 1);
    for (const int64_t ms : held.textMs)
        EXPECT_NEAR(ms, (ms + 500) / 1000 * 1000, 40);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyPlay, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.subFolder).substr(std::string("avfile_").size());
                         });
