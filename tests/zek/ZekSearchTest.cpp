// A demo folder of .hdt recordings in their channel folders: the folder
// check from the folder and from a channel folder, the group of channels,
// and a channel read back and decoded with its sound and track.

#include "MediaCheck.h"
#include "TestSupport.h"
#include "ZekDemo.h"
#include "ZekTestSupport.h"

#include <gtest/gtest.h>

using namespace zekfixture;
using namespace zektest;
using testsupport::TempDir;

// Writes a three-second, three-channel demo at 160x96 into a temporary folder. Checks that it is
// accepted as a folder from its root and from a channel folder, and that it is listed as one
// group. Then reads every channel file through its own reader and checks the frames, pictures,
// sound and GPS speeds against what the writer reports.
TEST(ZekSearch, DemoFolderGivesOneGroupThatPlaysBack)
{
    TempDir dir;
    ZekDemoOptions options;
    options.channels = 3;
    options.seconds = 3;
    options.width = 160;
    options.height = 96;
    const std::vector<ZekDemoFile> written = WriteZekDemo(dir.Path(), options);
    ASSERT_EQ(written.size(), 3u);
    PluginHost host(kPlugin);

    _tagTerminalInfo terminal{};
    _tagIOName names{};
    // The folder check answers 0 for the demo root and for one of its channel folders, but 1 for a
    // subfolder that does not exist.
    EXPECT_EQ(host.CheckFolder(dir.Folder().c_str(), nullptr, 0, 0, &terminal, &names), 0);
    EXPECT_EQ(host.CheckFolder((dir.Folder() + "Channel002/").c_str(), nullptr, 0, 0, &terminal, &names), 0);
    EXPECT_EQ(host.CheckFolder((dir.Folder() + "none/").c_str(), nullptr, 0, 0, &terminal, &names), 1);
    std::vector<_tagRecGroup> groups;
    // Each listed group goes through CollectGroup into `groups`; the three channel files must make
    // up a single group.
    EXPECT_EQ(host.SearchFile(dir.Folder().c_str(), &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(groups[0].durationMs, 2960);
    EXPECT_EQ(groups[0].start.wHour, 14);

    for (const ZekDemoFile& file : written) {
        SCOPED_TRACE(file.path.string());
        Reader reader(host, file.path.string(), file.channel);
        ASSERT_EQ(reader.openResult, 0);
        // The reader is rewound before the loop, so delivery starts from the file's first frame.
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
        std::vector<testkit::MediaFrame> video, sound;
        std::vector<int> speeds;
        // NextDelivery yields nothing once ReadFrame has no more frames, which ends the loop.
        while (auto delivery = NextDelivery(reader.Handle(), host.ReadFrame)) {
            const Frame& frame = delivery->frame;
            EXPECT_GE(frame.pts, file.beginPts);
            // Sound frames are all stored as key frames and skip the info check below, which
            // applies only to video deliveries.
            if (frame.type == REC_FRAME_AUDIO) {
                sound.push_back({frame.data, true, frame.pts});
                continue;
            }
            video.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
            // A video frame that carries info must carry exactly one 72-byte GPS block; its speed
            // is kept in delivery order.
            if (!delivery->info.data.empty()) {
                ASSERT_EQ(delivery->info.data.size(), 72u);
                speeds.push_back(ReadGpsBlock(delivery->info.data).speed);
            }
        }
        ASSERT_EQ(static_cast<int>(video.size()), file.videoFrames);
        // Decoding the collected frames as H.264 must give back one picture per delivered video
        // frame.
        const auto pictures = testkit::DecodeVideo(testkit::VideoCodec::H264, video);
        EXPECT_EQ(static_cast<int>(pictures.size()), file.videoFrames);
        EXPECT_EQ(static_cast<int>(sound.size()), file.soundFrames);
        if (!sound.empty()) {
            EXPECT_GT(testkit::DecodeSound({}, sound).size(), 0u);
        }
        ASSERT_EQ(speeds.size(), file.speedsKmh.size());
        // Speeds come back in hundredths: a written 12.5 km/h must read back as 1250.
        for (size_t i = 0; i < speeds.size(); ++i)
            EXPECT_EQ(speeds[i], static_cast<int>(file.speedsKmh[i] * 100));
    }
}
