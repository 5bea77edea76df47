// The frame library's demo group played by the core, through libtalvore.so's
// exports: an H.264 and an H.265 channel to the end.

#include "GroupPlay.h"
#include "OjuFile.h"

#include <gtest/gtest.h>

using namespace avplaytest;

namespace {

// Copies each reported group into the vector passed as `user`.
void __stdcall CollectGroup(const _tagRecGroup* group, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*group);
}

} // namespace

TEST(OjuPlay, DemoGroupPlaysThroughTheCore)
{
    // The core is given only the oju plug-in, under the name CheckFolder must report.
    CoreCopy core({{"avfile_oju", "libmerrow_oju.so", OJU_PLUGIN}});
    testsupport::TempDir demo;
    // The demo has two channels of 160 by 96 pictures; `written` keeps each channel's count of
    // pictures.
    const auto written = ojufixture::WriteOjuDemo(demo.Path(), 2, 160, 96);

    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    ASSERT_EQ(core.CheckFolder(demo.Folder().c_str(), nullptr, 0, 0, plugin, &terminal, &ioName), 0);
    ASSERT_STREQ(plugin, "libmerrow_oju.so");
    std::vector<_tagRecGroup> groups;
    // The groups are searched in the demo's day folder.
    ASSERT_EQ(core.SearchFile((demo.Folder() + "2024-03-01/").c_str(), plugin, &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(int{groups[0].count}, 2);

    // The group is played to its end, and each channel's pictures are counted against what was
    // written.
    const GroupPlayed played = PlayGroup(core, plugin, groups[0], 160, 96);
    ASSERT_TRUE(played.ended);
    EXPECT_EQ(played.info.durationMs, 1960) << "from the first picture to the last";
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ(played.pictures[static_cast<size_t>(channel)], written[static_cast<size_t>(channel)].videoFrames)
            << "channel " << channel;
}
