// Conversions of MP4 files from other tools by the core: trimmed, fragmented
// (also starting late) and B-picture clips, editors' cuts, open groups of
// pictures, clips of sound alone, pictures that start after the sound and
// AAC at any rate keep every picture and the sound at the source's times,
// whole and in part; MPEG-4 Visual is encoded again; of a source with a
// track the player does not play the output holds what plays, and its end
// names the track left out.

#include "AVConvert.h"
#include "MediaCheck.h"
#include "Mp4CoreFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <condition_variable>
#include <map>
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

// The pictures a player shows of the file's first video track (edit lists
// honoured), by their time in ms: a digest of each one's luma.
std::map<int64_t, uint64_t> ShownPictureDigests(const std::string& path)
{
    std::map<int64_t, uint64_t> digests;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return digests;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(format,
                                                                       [](AVFormatContext* c) { avformat_close_input(&c); });
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return digests;
    const AVStream* stream = format->streams[video];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> picture(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!context || !packet || !picture || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0)
        return digests;
    const auto take = [&] {
        while (avcodec_receive_frame(context.get(), picture.get()) == 0) {
            uint64_t digest = 1469598103934665603ULL;
            for (int y = 0; y < picture->height; ++y) {
                const uint8_t* row = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
                for (int x = 0; x < picture->width; ++x) digest = (digest ^ row[x]) * 1099511628211ULL;
            }
            digests[av_rescale_q(picture->pts, stream->time_base, {1, 1000})] = digest;
            av_frame_unref(picture.get());
        }
    };
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(context.get(), packet.get()) == 0) take();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(context.get(), nullptr);
    take();
    return digests;
}

class Mp4Convert : public Mp4Core
{
protected:
    // 0 and the output's end report, or the open's answer.
    // From `fromMs` to `seconds` of the source.
    int Convert(const std::string& source, int seconds, const std::string& output, int* endType,
                _tagConvertEnd* end = nullptr, int fromMs = 0)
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
        if (job.StartConvert(fromMs, seconds * 1000, output.c_str(), 40) != 0) return 1;
        EXPECT_TRUE(ended.Wait());
        if (end != nullptr) {
            EXPECT_TRUE(job.GetEnd(*end));
        }
        job.CloseConvert();
        *endType = ended.type;
        return 0;
    }

    // The source written with `options` as a player presents it: its media,
    // the key frames it shows and its pictures' digests (ms). FFmpeg 5.1's
    // muxer moves the fragments behind one index for the whole file and
    // leaves their offsets where they were: its demuxer reads the same
    // media from the file written without that index. A late start's times
    // count from the first sample's decode time.
    struct Source
    {
        testkit::PresentedMedia media;
        std::vector<int64_t> keysMs;
        std::map<int64_t, uint64_t> pictures;
    };
    Source Presented(const std::string& path, const mp4fixture::FfmpegMp4Options& options)
    {
        std::string reference = path;
        if (options.globalIndex) {
            mp4fixture::FfmpegMp4Options twin = options;
            twin.globalIndex = false;
            reference = Write("twin-" + std::filesystem::path(path).filename().string(), twin);
        }
        Source source{testkit::ReadPresentedMedia(reference), {}, {}};
        const int64_t startMs = options.lateStartSeconds > 0 ? mp4fixture::FirstDecodeTime(reference) / 1000 : 0;
        for (testkit::PresentedMedia::Picture& picture : source.media.pictures)
            picture.dtsMs -= startMs, picture.ptsMs -= startMs;
        for (int64_t& onset : source.media.soundOnsetsMs) onset -= startMs;
        source.media.soundEndMs -= startMs;
        if (options.video == mp4fixture::FfmpegVideo::None) return source;
        for (const mp4fixture::StoredSample& picture : mp4fixture::StoredSamples(reference, true)) {
            if (picture.key && picture.shown) source.keysMs.push_back(picture.pts / 1000 - startMs);
        }
        for (const auto& [ms, digest] : ShownPictureDigests(reference)) source.pictures[ms - startMs] = digest;
        return source;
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
        {"fragmented with one index", with([](auto& o) {
             o.bFrames = 2, o.sampleRate = 44100, o.fragmented = true, o.globalIndex = true;
         })},
        {"fragmented starting late", with([](auto& o) { o.bFrames = 2, o.fragmented = true, o.lateStartSeconds = 47716; })},
        {"cut by edits", with([](auto& o) { o.bFrames = 2, o.seconds = 6, o.cutFromMs = 2000, o.cutToMs = 3000; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write("CH1_N_240301_100000-1.mp4", c.options);
        const std::string output = (m_files.Path() / (std::string(c.name) + ".mp4")).string();
        int endType = -1;
        ASSERT_EQ(Convert(source, c.options.seconds + c.options.videoDelayMs / 1000, output, &endType), 0);
        EXPECT_EQ(endType, CAVConvert::kEnd);

        const testkit::PresentedMedia from = Presented(source, c.options).media;
        const testkit::PresentedMedia to = testkit::ReadPresentedMedia(output);
        // Up to the last one shown, in the order stored: those after it no
        // picture shown needs.
        const auto lastShown =
            std::find_if(from.pictures.rbegin(), from.pictures.rend(), [](const auto& p) { return p.shown; });
        // (Of an editor's cut, the source's cut material is stored, the output's not.)
        if (c.options.cutToMs == 0) {
            EXPECT_EQ(to.pictures.size(), static_cast<size_t>(from.pictures.rend() - lastShown));
        }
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

// Parts of clips as phones, editors and ffmpeg make them, converted by the
// core: fragmented (with an index for each fragment, one for the whole
// file, none; starting late), open groups of pictures, an editor's cut
// (the part across the join, and one that starts after it, whose key frame
// the cut took). The output starts at the key frame at or before the part's
// start (the join where its key frame was cut), holds the pictures the
// source shows from there to the part's end, each at its time and decoding
// to the source's picture of that time, and its beeps sound where the
// source's do, within one AAC frame.
TEST_F(Mp4Convert, PartsOfClipsKeepTheirTimingInTheOutput)
{
    struct Case
    {
        const char* name;
        mp4fixture::FfmpegMp4Options options;
        int fromMs;
        int toMs;
        int joinMs = 0; // where the edits join what lies apart in the media
    };
    const mp4fixture::FfmpegMp4Options beeping{
        .bFrames = 2, .toneHz = 1000, .beepMs = 100, .seconds = 6, .fragmented = true};
    const auto with = [&](auto change) {
        mp4fixture::FfmpegMp4Options options = beeping;
        change(options);
        return options;
    };
    const Case cases[] = {
        {"fragmented", with([](auto& o) { o.sampleRate = 44100; }), 2500, 5000},
        {"fragmented with an index for each", with([](auto& o) { o.segmentIndex = true; }), 2500, 5000},
        {"fragmented with one index", with([](auto& o) { o.globalIndex = true; }), 2500, 5000},
        {"fragmented starting late", with([](auto& o) { o.lateStartSeconds = 47716; }), 2500, 5000},
        {"open groups of pictures", with([](auto& o) { o.gop = 50, o.openGop = true, o.fragmented = false; }), 3000,
         5000},
        {"cut by edits, across the join",
         with([](auto& o) { o.seconds = 8, o.fragmented = false, o.cutFromMs = 3000, o.cutToMs = 5000; }), 2500, 5000,
         3000},
        {"cut by edits, from after the join",
         with([](auto& o) { o.seconds = 8, o.gop = 50, o.fragmented = false, o.cutFromMs = 3000, o.cutToMs = 5000; }),
         3500, 5000, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write(std::string(c.name) + ".mp4", c.options);
        const std::string output = (m_files.Path() / (std::string("part of ") + c.name + ".mp4")).string();
        int endType = -1;
        ASSERT_EQ(Convert(source, c.toMs / 1000, output, &endType, nullptr, c.fromMs), 0);
        EXPECT_EQ(endType, CAVConvert::kEnd);

        const Source played = Presented(source, c.options);
        const testkit::PresentedMedia& from = played.media;
        const testkit::PresentedMedia to = testkit::ReadPresentedMedia(output);
        const std::vector<int64_t> shown = from.ShownMs();
        const std::vector<int64_t> held = to.ShownMs();
        // The output's 0 is the key frame at or before the part's start.
        int64_t startMs = shown.front();
        for (const int64_t key : played.keysMs) {
            if (key <= c.fromMs) startMs = std::max(startMs, key);
        }
        if (c.joinMs > 0 && c.joinMs <= c.fromMs) startMs = std::max<int64_t>(startMs, c.joinMs);
        // Every picture from there to the part's end (what the output holds
        // beyond it is not asked for).
        const auto first = std::lower_bound(shown.begin(), shown.end(), startMs - 1);
        const auto last = std::upper_bound(shown.begin(), shown.end(), c.toMs);
        ASSERT_GE(held.size(), static_cast<size_t>(last - first));
        for (size_t i = 0; first + static_cast<ptrdiff_t>(i) < last; ++i)
            EXPECT_NEAR(held[i] + startMs, first[static_cast<ptrdiff_t>(i)], 1) << i;
        const std::map<int64_t, uint64_t> pictures = ShownPictureDigests(output);
        EXPECT_EQ(pictures.size(), held.size());
        for (const auto& [ms, digest] : pictures) {
            const auto same = played.pictures.lower_bound(ms + startMs - 1);
            EXPECT_TRUE(same != played.pictures.end() && same->first <= ms + startMs + 1 && same->second == digest) << ms;
        }

        const double frameMs = 1024.0 * 1000 / c.options.sampleRate;
        std::vector<int64_t> expected;
        for (const int64_t onset : from.soundOnsetsMs) {
            if (onset > startMs + 50 && onset < held.back() + startMs) expected.push_back(onset - startMs);
        }
        std::vector<int64_t> heard;
        for (const int64_t onset : to.soundOnsetsMs) {
            if (onset > 50 && onset < held.back()) heard.push_back(onset);
        }
        ASSERT_EQ(heard.size(), expected.size()) << testing::PrintToString(heard);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_LT(std::abs(heard[i] - expected[i]), frameMs) << i << ": " << heard[i] << " for " << expected[i];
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
