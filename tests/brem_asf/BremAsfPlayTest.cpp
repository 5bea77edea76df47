// The partner recorders' demo group played by the core, through
// libtalvore.so's exports: found, searched, opened and played to the end
// with every picture of its three channels and its GPS readings.

#include "GroupPlay.h"
#include "PartnerDemo.h"

#include <gtest/gtest.h>

using namespace avplaytest;

namespace {

void __stdcall CollectGroup(const _tagRecGroup* group, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*group);
}

} // namespace

TEST(BremAsfPlay, DemoGroupPlaysThroughTheCore)
{
    CoreCopy core({{"avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN}});
    testsupport::TempDir demo;
    const auto written = bremasffixture::WritePartnerDemo(demo.Path(), {.seconds = 2, .width = 160, .height = 96});
    const std::string day = written.front().path.parent_path().string() + "/";

    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    ASSERT_EQ(core.CheckFolder(day.c_str(), nullptr, 0, 0, plugin, &terminal, &ioName), 0);
    ASSERT_STREQ(plugin, "libmerrow_brem_asf.so");
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(core.SearchFile(day.c_str(), plugin, &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(int{groups[0].count}, 3);

    const GroupPlayed played = PlayGroup(core, plugin, groups[0], 160, 96);
    ASSERT_TRUE(played.ended);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(played.pictures[static_cast<size_t>(channel)], written[static_cast<size_t>(channel)].videoFrames)
            << "channel " << channel;
    // The reading at the start is not handed on; the later ones once each.
    EXPECT_EQ(played.gpsFrames, static_cast<int>(written.front().gps.size()) - 1);
}
