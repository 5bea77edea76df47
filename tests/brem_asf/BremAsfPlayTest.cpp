// The partner recorders' recordings through libtalvore.so's exports: the
// demo group found, searched, opened and played to the end with every
// picture of its three channels and its GPS readings, and an ASF recording
// converted from its start.

#include "BremAsfTestSupport.h"
#include "GroupPlay.h"
#include "PartnerDemo.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace avplaytest;

namespace {

void __stdcall CollectGroup(const _tagRecGroup* group, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*group);
}

// The conversion's end or failure, as its callback tells it.
struct ConvertEnd
{
    std::mutex lock;
    std::condition_variable changed;
    int type = 0; // guarded by lock

    static void __stdcall Take(int type, int, void* user)
    {
        auto* self = static_cast<ConvertEnd*>(user);
        if (type != CAVConvert::kEnd && type != CAVConvert::kFailed) return;
        std::lock_guard guard(self->lock);
        self->type = type;
        self->changed.notify_all();
    }
    int Wait()
    {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::minutes(2), [this] { return type != 0; });
        return type;
    }
};

// The video packets of an MP4 file and the time of the first, in ms.
std::pair<int, int64_t> VideoPackets(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return {0, -1};
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int count = 0;
    int64_t firstMs = -1;
    AVPacket* packet = av_packet_alloc();
    while (video >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video && count++ == 0)
            firstMs = av_rescale_q(packet->pts, format->streams[video]->time_base, AVRational{1, 1000});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return {count, firstMs};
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

// A conversion from the start holds the first picture, and every one after
// it: the seek to the start lands on the first key frame, not a second on.
TEST(BremAsfPlay, AConversionFromTheStartHoldsTheFirstPicture)
{
    CoreCopy core({{"avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN}});
    testsupport::TempDir dir;
    const fs::path path = dir.Path() / "2021-06-17" / "T081500000000.asf";
    const bremasftest::Written written = bremasftest::WriteAsf(path, 5);

    char files[1][MAX_PATH] = {};
    std::snprintf(files[0], MAX_PATH, "%s", path.c_str());
    int channels[1] = {0};
    CAVConvert* job = nullptr;
    ASSERT_EQ(core.OpenConvert("libmerrow_brem_asf.so", files, channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job), 0);
    ConvertEnd end;
    ASSERT_EQ(core.SetConvertCallBack(job, &end, &ConvertEnd::Take), 0);
    const std::string out = (dir.Path() / "out.mp4").string();
    ASSERT_EQ(core.StartConvert(job, 0, 5000, out.c_str(), 40), 0);
    EXPECT_EQ(end.Wait(), CAVConvert::kEnd);
    EXPECT_EQ(core.CloseConvert(job), 0);
    const auto [pictures, firstMs] = VideoPackets(out);
    EXPECT_EQ(pictures, static_cast<int>(written.video.size()));
    EXPECT_EQ(firstMs, 0);
}

// A conversion would leave out a track the player does not decode, and
// with it a file's pictures or its sound: a file with any such track is
// refused at the open, before anything is written, even when its other
// track would convert.
TEST(BremAsfPlay, AConversionOfAFileWithATrackNotDecodedWritesNothing)
{
    struct Case
    {
        const char* what;
        std::string videoFourCc; // empty: H.264
        bremasffixture::PartnerSound sound;
    };
    const Case cases[] = {
        {"WMV2 and WMA 2", "WMV2", bremasffixture::PartnerSound::Wma2},
        {"WMV2 and A-law", "WMV2", bremasffixture::PartnerSound::ALaw},
        {"H.264 and WMA 2", "", bremasffixture::PartnerSound::Wma2},
    };
    CoreCopy core({{"avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const fs::path path = dir.Path() / "2021-06-17" / "T081500000000.asf";
        fs::create_directories(path.parent_path());
        bremasffixture::AsfContent content;
        content.otherVideoFourCc = c.videoFourCc;
        content.video = testkit::EncodeVideo({.gop = 25}, 50);
        if (!c.videoFourCc.empty()) {
            for (testkit::MediaFrame& frame : content.video) frame.bytes = testkit::Bytes(300, 0x5A);
        }
        content.sound = c.sound;
        const bool wma = c.sound == bremasffixture::PartnerSound::Wma2;
        content.soundRate = wma ? 44100 : 8000;
        content.soundChannels = wma ? 2 : 1;
        content.audio = testkit::EncodeSound({.samplesPerFrame = 320}, 50).frames;
        bremasffixture::WriteAsfFile(path, content);

        char files[1][MAX_PATH] = {};
        std::snprintf(files[0], MAX_PATH, "%s", path.c_str());
        int channels[1] = {0};
        CAVConvert* job = nullptr;
        EXPECT_NE(
            core.OpenConvert("libmerrow_brem_asf.so", files, channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job), 0);
        EXPECT_EQ(job, nullptr) << "no job that could write";
    }
}
