// Conversions of MP4 files from other tools by the core: trimmed, fragmented
// and B-picture clips, clips of sound alone, pictures that start after the
// sound and AAC at any rate keep every picture and the sound at the
// source's times; MPEG-4 Visual is encoded again; of a source with a track
// the player does not play the output holds what plays, and its end names
// the track left out.

#include "AVConvert.h"
#include "MediaCheck.h"
#include "Mp4CoreFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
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

// The codec of the file's first video track.
AVCodecID VideoCodecOf(const std::string& path)
{
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return codec;
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) codec = format->streams[video]->codecpar->codec_id;
    avformat_close_input(&format);
    return codec;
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
        if (job.StartConvert(0, seconds * 1000, output.c_str(), 40) != 0) return 1;
        EXPECT_TRUE(ended.Wait());
        if (end != nullptr) {
            EXPECT_TRUE(job.GetEnd(*end));
        }
        job.CloseConvert();
        *endType = ended.type;
        return 0;
    }
};

// Clips as phones, editors and ffmpeg make them (a copy that broke off
// too), read by the MP4 reader and converted whole by the core: the output
// holds every picture the source stores up to the last one shown (those its
// edits hide before the start too, and after the end those that pictures
// shown need), shows each when the source shows it and none after, stores
// them with rising decode times, no picture shown before it is decoded, and
// its beeps sound where the source's do, within one AAC frame. The source's
// times as libavformat (ffprobe) gives them with its edit lists honoured.
TEST_F(Mp4Convert, ClipsKeepTheirTimingInTheOutput)
{
    const mp4fixture::FfmpegMp4Options beeping{.toneHz = 1000, .beepMs = 100, .seconds = 4};
    struct Case
    {
        const char* name;
        mp4fixture::FfmpegMp4Options options;
    };
    const auto with = [&](auto change) {
        mp4fixture::FfmpegMp4Options options = beeping;
        change(options);
        return options;
    };
    const Case cases[] = {
        {"B pictures", with([](auto& o) { o.bFrames = 2; })},
        {"trimmed", with([](auto& o) {
             o.bFrames = 2, o.frameRate = 30, o.gop = 30, o.seconds = 8, o.trimStartMs = 2500, o.trimLengthMs = 4000;
         })},
        {"fragmented", with([](auto& o) { o.bFrames = 2, o.frameRate = 30, o.gop = 30, o.fragmented = true; })},
        {"fragmented with segment indexes", with([](auto& o) {
             o.bFrames = 2, o.frameRate = 30, o.gop = 30, o.sampleRate = 44100, o.fragmented = true,
             o.segmentIndex = true;
         })},
        {"cut with its index in front",
         with([](auto& o) { o.bFrames = 2, o.frameRate = 30, o.gop = 30, o.cutPictures = 1; })},
        {"trim ending in B pictures", with([](auto& o) {
             o.bFrames = 2, o.frameRate = 30, o.gop = 30, o.seconds = 5, o.trimStartMs = 2500,
             o.trimLengthMs = 2000, o.videoEditEndMs = 1950;
         })},
        {"pictures after the sound", with([](auto& o) { o.videoDelayMs = 2000; })},
        {"AAC at 16 kHz", with([](auto& o) { o.bFrames = 2, o.sampleRate = 16000; })},
        {"sound alone", with([](auto& o) { o.video = mp4fixture::FfmpegVideo::None; })},
        {"two sound tracks", with([](auto& o) { o.bFrames = 2, o.soundTracks = 2; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write("CH1_N_240301_100000-1.mp4", c.options);
        const std::string output = (m_files.Path() / (std::string(c.name) + ".mp4")).string();
        int endType = -1;
        ASSERT_EQ(Convert(source, c.options.seconds + c.options.videoDelayMs / 1000, output, &endType), 0);
        EXPECT_EQ(endType, CAVConvert::kEnd);

        const testkit::PresentedMedia from = testkit::ReadPresentedMedia(source);
        const testkit::PresentedMedia to = testkit::ReadPresentedMedia(output);
        // Up to the last one shown, in the order stored: those after it no
        // picture shown needs.
        const auto lastShown =
            std::find_if(from.pictures.rbegin(), from.pictures.rend(), [](const auto& p) { return p.shown; });
        EXPECT_EQ(to.pictures.size(), static_cast<size_t>(from.pictures.rend() - lastShown));
        const std::vector<int64_t> shown = from.ShownMs();
        const std::vector<int64_t> held = to.ShownMs();
        ASSERT_EQ(held.size(), shown.size());
        // The output's times are whole milliseconds.
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(held[i], shown[i], 1) << i;
        for (size_t i = 0; i < to.pictures.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(to.pictures[i].dtsMs, to.pictures[i - 1].dtsMs) << i;
            }
            EXPECT_LE(to.pictures[i].dtsMs, to.pictures[i].ptsMs) << i;
        }
        const double frameMs = 1024.0 * 1000 / c.options.sampleRate;
        ASSERT_EQ(to.soundOnsetsMs.size(), from.soundOnsetsMs.size()) << testing::PrintToString(to.soundOnsetsMs);
        for (size_t i = 0; i < from.soundOnsetsMs.size(); ++i)
            EXPECT_LT(std::abs(to.soundOnsetsMs[i] - from.soundOnsetsMs[i]), frameMs)
                << i << ": " << to.soundOnsetsMs[i] << " for " << from.soundOnsetsMs[i];
    }
}

// Of a source with a track the player does not decode, or a second sound
// track, the output holds what plays, and the end names the track left out;
// MPEG-4 Visual plays, so is encoded again as H.264, from its first picture
// (at 0 ms) on.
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
        {"CH1_N_240301_100300-1.mp4", {.soundTracks = 2}, true, true, ReasonCode::OtherSoundTracks, ""},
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
            EXPECT_EQ(VideoCodecOf(output), AV_CODEC_ID_H264);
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
