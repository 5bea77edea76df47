// zorvane-playclient from bin/, beside the core and its plug-in folders,
// on a demo folder: it finds the plug-in, searches, plays and captures.

#include "DaxDemo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(PlayClient, PlaysTheFirstGroupOfADemoFolderAndCapturesEveryChannel)
{
    testsupport::TempDir demo, captures;
    daxfixture::WriteDemoFolder(demo.Path(), {.days = 1, .recordingsPerDay = 2, .seconds = 1, .channels = 2,
                                              .width = 96, .height = 64});
    const testsupport::ChildResult run = testsupport::RunChild({PLAY_CLIENT, demo.Folder(), "3", captures.Folder()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"read by libmerrow_dax.so", "days: 1", "groups: 2, events: 0", "open: 2 channel(s)",
                             "(to the end)", "channel 2: 96x64, 25 pictures decoded", "GPS points received: 0"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_TRUE(fs::exists(captures.Path() / "channel1.jpg"));
    EXPECT_TRUE(fs::exists(captures.Path() / "channel2.jpg"));

    EXPECT_EQ(testsupport::RunChild({PLAY_CLIENT, captures.Folder()}).exitCode, 2) << "nothing to play";
    EXPECT_EQ(testsupport::RunChild({PLAY_CLIENT}).exitCode, 1);
}
