// The .grec plug-in in a copy of the core: a demo group is checked,
// searched, opened and played off-screen to its end through the playback
// interface.

#include "FirstGroup.h"
#include "GroupPlay.h"
#include "QorDemo.h"

#include <gtest/gtest.h>

using namespace avplaytest;

TEST(QorPlay, DemoGroupPlaysToTheEndWithEveryPicture)
{
    testsupport::TempDir demo;
    qorfixture::QorDemoOptions options;
    options.channels = 2;
    options.seconds = 2;
    options.width = 160;
    options.height = 96;
    const std::vector<qorfixture::QorDemoFile> written = qorfixture::WriteQorDemo(demo.Path(), options);
    CoreCopy core({{"avfile_qor", "libmerrow_qor.so", QOR_PLUGIN}});
    _tagRecGroup group{};
    ASSERT_NO_FATAL_FAILURE(FindFirstGroup(core, demo.Folder(), "libmerrow_qor.so", group));
    ASSERT_EQ(group.count, 2);
    const GroupPlayed played = PlayGroup(core, "libmerrow_qor.so", group, 160, 96);
    EXPECT_TRUE(played.ended);
    EXPECT_EQ(played.pictures, (std::vector<int>{written[0].videoFrames, written[1].videoFrames}));
    // The reading at the start is taken as the group's start; every later one is handed on.
    EXPECT_EQ(played.gpsFrames, static_cast<int>(written[0].gps.size()) - 1);
}
