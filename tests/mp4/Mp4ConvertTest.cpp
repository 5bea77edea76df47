// Conversions of MP4 files from other tools by the core: B pictures are
// written with their decode and presentation times, so that the output reads
// back in order and shows each picture when the source does; pictures that
// start after the sound keep their place against it; MPEG-4 Visual is
// encoded again; of a source with a track the player does not decode the
// output holds what plays, and its end names the track left out.

#include "AVConvert.h"
#include "MediaCheck.h"
#include "Mp4CoreFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <condition_variable>
#include <mutex>

using namespace mp4coretest;

namespace {

struct Ended
{
    std::mutex lock;
    std::condition_variable changed;
    int type = -1;

    static void __stdcall Take(int type, int, void* user)
    {
        auto* self = static_cast<Ended*>(user);
        if (type != CAVConvert::kEnd && type != CAVConvert::kFailed) return;
        std::lock_guard guard(self->lock);
        self->type = type;
        self->changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::minutes(2), [&] { return type >= 0; });
    }
};

struct Packet
{
    int64_t dtsUs;
    int64_t ptsUs;
};

struct VideoTrack
{
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<Packet> packets; // in the order stored
};

// The first video track as players read the file (edit lists applied).
VideoTrack ReadVideo(const std::string& path)
{
    VideoTrack track;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return track;
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVRational base = format->streams[video]->time_base;
        track.codec = format->streams[video]->codecpar->codec_id;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video)
                track.packets.push_back({av_rescale_q(packet->dts, base, {1, 1000000}),
                                         av_rescale_q(packet->pts, base, {1, 1000000})});
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return track;
}

class Mp4Convert : public Mp4Core
{
protected:
    // 0 and the output's end report, or the open's answer.
    int Convert(const std::string& source, int seconds, const std::string& output, int* endType,
                _tagConvertEnd* end = nullptr)
    {
        CAVConvert job(m_manager.get());
        char files[1][MAX_PATH] = {};
        std::snprintf(files[0], MAX_PATH, "%s", source.c_str());
        const int channels[1] = {0};
        int width = 0, height = 0;
        const int opened = job.OpenConvert(kPlugin, files, channels, 1, 0, 0, nullptr, 0, &width, &height);
        if (opened != 0) return opened;
        Ended ended;
        job.SetCallBack(&ended, &Ended::Take);
        EXPECT_EQ(job.StartConvert(0, seconds * 1000, output.c_str(), 40), 0);
        EXPECT_TRUE(ended.Wait());
        if (end != nullptr) {
            EXPECT_TRUE(job.GetEnd(*end));
        }
        job.CloseConvert();
        *endType = ended.type;
        return 0;
    }
};

TEST_F(Mp4Convert, BPicturesKeepTheirDecodeAndPresentationTimes)
{
    const std::string source = Write("CH1_N_240301_100000-1.mp4", {.bFrames = 2, .seconds = 4});
    const std::vector<int64_t> shown = mp4fixture::PresentedPictureTimes(source);
    const std::string output = (m_files.Path() / "converted.mp4").string();
    int endType = -1;
    ASSERT_EQ(Convert(source, 4, output, &endType), 0);
    EXPECT_EQ(endType, CAVConvert::kEnd);

    const VideoTrack converted = ReadVideo(output);
    EXPECT_EQ(converted.codec, AV_CODEC_ID_H264);
    ASSERT_EQ(converted.packets.size(), shown.size());
    // In stored order: decode times increase, no picture is shown before it
    // is decoded, and each is shown when the source shows it (the output's
    // times are whole milliseconds).
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_GT(converted.packets[i].dtsUs, converted.packets[i - 1].dtsUs);
        }
        EXPECT_LE(converted.packets[i].dtsUs, converted.packets[i].ptsUs);
        EXPECT_NEAR(converted.packets[i].ptsUs, shown[i], 1000);
    }
}

// Pictures that start 2 s after the sound (an empty edit before them) stay
// 2 s after it: every beep is kept, each at its second within an AAC frame
// (21 ms), and the pictures from 2 s on.
TEST_F(Mp4Convert, PicturesThatStartAfterTheSoundKeepTheirPlace)
{
    const mp4fixture::FfmpegMp4Options options{.toneHz = 1000, .beepMs = 100, .seconds = 4, .videoDelayMs = 2000};
    const std::string source = Write("CH1_N_240301_100000-1.mp4", options);
    const std::string output = (m_files.Path() / "converted.mp4").string();
    int endType = -1;
    ASSERT_EQ(Convert(source, 6, output, &endType), 0);
    EXPECT_EQ(endType, CAVConvert::kEnd);

    const testkit::PresentedMedia media = testkit::ReadPresentedMedia(output);
    const std::vector<int64_t> shown = media.ShownMs();
    ASSERT_EQ(shown.size(), static_cast<size_t>(options.seconds * options.frameRate));
    EXPECT_EQ(shown.front(), 2000);
    ASSERT_EQ(media.soundOnsetsMs.size(), static_cast<size_t>(options.seconds)) << testing::PrintToString(media.soundOnsetsMs);
    for (int s = 0; s < options.seconds; ++s)
        EXPECT_NEAR(static_cast<double>(media.soundOnsetsMs[static_cast<size_t>(s)]), s * 1000.0, 22) << s;
}

// Of a source with a track the player does not decode the output holds what
// plays, and the end names the track left out; MPEG-4 Visual plays, so is
// encoded again as H.264, from its first picture (at 0 ms) on.
TEST_F(Mp4Convert, OfASourcePlayedInPartTheOutputHoldsWhatPlays)
{
    struct Case
    {
        const char* name;
        mp4fixture::FfmpegMp4Options options;
        bool pictures; // in the output
        bool sound;
        ReasonCode leftOut; // None: nothing
        const char* codec;
    };
    const Case cases[] = {
        {"CH1_N_240301_100000-1.mp4", {.video = mp4fixture::FfmpegVideo::Mjpeg}, false, true,
         ReasonCode::VideoNotDecoded, "MJPEG"},
        {"CH1_N_240301_100100-1.mp4", {.sound = mp4fixture::FfmpegSound::Mp3}, true, false,
         ReasonCode::SoundNotDecoded, "MP3"},
        {"CH1_N_240301_100200-1.mp4", {.video = mp4fixture::FfmpegVideo::Mpeg4}, true, true, ReasonCode::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write(c.name, c.options);
        const std::string output = (m_files.Path() / (std::string("out-") + c.name)).string();
        int endType = -1;
        _tagConvertEnd end{};
        ASSERT_EQ(Convert(source, c.options.seconds, output, &endType, &end), 0);
        EXPECT_EQ(endType, CAVConvert::kEnd);
        const testkit::PresentedMedia media = testkit::ReadPresentedMedia(output);
        EXPECT_EQ(media.ShownMs().size(), c.pictures ? static_cast<size_t>(c.options.seconds * c.options.frameRate) : 0u);
        EXPECT_EQ(media.soundEndMs > 0, c.sound);
        if (c.pictures) {
            EXPECT_EQ(ReadVideo(output).codec, AV_CODEC_ID_H264);
        }
        if (c.leftOut == ReasonCode::None) {
            EXPECT_EQ(end.leftOutCount, 0);
            continue;
        }
        ASSERT_EQ(end.leftOutCount, 1);
        EXPECT_EQ(end.leftOut[0].reasonCode, static_cast<int>(c.leftOut));
        EXPECT_STREQ(end.leftOut[0].detail, c.codec);
    }
}

} // namespace
