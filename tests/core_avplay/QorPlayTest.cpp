// The .grec plug-in in a copy of the core: a demo group is checked,
// searched, opened and played off-screen to its end through the playback
// interface.

#include "PlaySupport.h"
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
    PlayedGroup played;
    ASSERT_NO_FATAL_FAILURE(PlayFirstGroup(core, demo.Folder(), "libmerrow_qor.so", played));
    ASSERT_EQ(played.group.count, 2);
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<int64_t>& pictures = played.pictures[static_cast<size_t>(channel)];
        EXPECT_EQ(static_cast<int>(pictures.size()), written[static_cast<size_t>(channel)].videoFrames) << channel;
        EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end()));
    }
    EXPECT_EQ(played.width, 160);
    // The reading at the start is taken as the group's start; every later one is handed on.
    EXPECT_EQ(played.gpsFrames, static_cast<int>(written[0].gps.size()) - 1);
}
