// MP4 files as phones, cameras and PC tools write them (FFmpeg's own
// encoders and muxer), through the plug-in's exports: B pictures at the
// times they are shown, MPEG-4 Visual played, and codecs the player does not
// decode named, never delivered, and a file of nothing else left out.

#include "FfmpegMp4.h"
#include "MediaCheck.h"
#include "PluginTestSupport.h"
#include "ReadProblems.h"
#include "ReportedProblems.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <map>

// Reasons in words where a comparison fails.
void PrintTo(const ReadReason& reason, std::ostream* out)
{
    *out << DescribeReadReason(reason);
}

using namespace plugintest;
using mp4fixture::FfmpegMp4Options;
using mp4fixture::FfmpegSound;
using mp4fixture::FfmpegVideo;
using testsupport::TempDir;

namespace {

const std::string kPlugin = MP4_PLUGIN;

struct Opened
{
    int openResult = 1;
    int videoCodec = -1;
    int audioCodec = -1;
    _tagRecFileInfo info{};
    std::vector<testkit::MediaFrame> pictures;
    std::vector<int64_t> sound; // the sound frames' times
};

Opened ReadThrough(PluginHost& host, const std::string& path)
{
    Opened opened;
    Reader reader(host, path, 0);
    opened.openResult = reader.openResult;
    if (reader.openResult != 0) return opened;
    host.GetVideoDecode(reader.Handle(), &opened.videoCodec);
    host.GetFileInfo(reader.Handle(), &opened.info);
    WAVEFORMATEX format{};
    int frameBytes = 0, codecParam = 0;
    host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &opened.audioCodec, &codecParam);
    for (const Frame& frame : ReadAll(host, reader.Handle())) {
        if (frame.type <= REC_FRAME_VIDEO)
            opened.pictures.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
        if (frame.type == REC_FRAME_AUDIO) opened.sound.push_back(frame.pts);
    }
    return opened;
}

using Reasons = std::vector<ReadReason>;

Reasons ReasonsOf(const std::vector<ReadProblem>& problems, const std::string& path, ReadProblemKind kind)
{
    Reasons reasons;
    for (const ReadProblem& problem : problems) {
        if (problem.path == path && problem.kind == kind) reasons.push_back(problem.reason);
    }
    return reasons;
}

// Both tracks of a codec the player does not decode.
ReadReason NeitherDecoded(const std::string& video, const std::string& sound)
{
    ReadReason reason{ReasonCode::NothingDecoded, {}, video};
    reason.secondDetail = sound;
    return reason;
}

} // namespace

// Clips as phones, editors and ffmpeg make them: B pictures, a trim (an
// edit list whose media starts late), fragments (behind segment indexes,
// one for the whole file or one in front of each, and fragments whose decode
// times start late, as a recorder or a cut from a live stream writes them),
// pictures that start after the sound, other frame rates, a copy with its
// index in front that broke off, open groups of pictures. Pictures are
// delivered in the order they are stored, each at the time libavformat
// (ffprobe) shows it with the edit lists honoured (of a late start, from
// the first sample's decode time): those the edits hide before the start,
// which the pictures after them need, before 0; sound from the frame before
// the one that lasts into 0 (the decoder needs it), at its own edit's times.
// The length is the edits' (of a copy that broke off, what its pictures
// show), the frame rate the track's; seeks land on the key frame (a recovery
// point of an open group too) shown at or before the time (by presentation,
// not decode time), the sound on the frame before the one playing at that
// key frame or at the start.
TEST(Mp4OtherTools, PicturesAndSoundCarryTheTimesTheClipShowsThemAt)
{
    PluginHost host(kPlugin);
    TempDir dir;
    struct Case
    {
        const char* name;
        FfmpegMp4Options options;
        testkit::VideoCodec codec;
        int frameRate; // told in the file information
    };
    const Case cases[] = {
        {"two-b.mp4", {.bFrames = 2, .seconds = 8}, testkit::VideoCodec::H264, 25},
        {"three-b-no-sound.mp4",
         {.bFrames = 3, .gop = 12, .sound = FfmpegSound::None, .seconds = 4},
         testkit::VideoCodec::H264,
         25},
        {"mpeg4-b.mp4", {.video = FfmpegVideo::Mpeg4, .bFrames = 1, .seconds = 4}, testkit::VideoCodec::Mpeg4, 25},
        {"trimmed.mp4",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .seconds = 8, .trimStartMs = 2500, .trimLengthMs = 4000},
         testkit::VideoCodec::H264,
         30},
        {"fragmented.mp4",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .seconds = 5, .fragmented = true},
         testkit::VideoCodec::H264,
         30},
        {"segment-indexes.mp4",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .seconds = 5, .fragmented = true, .segmentIndex = true},
         testkit::VideoCodec::H264,
         30},
        {"cut-index-in-front.mp4",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .seconds = 4, .cutPictures = 1},
         testkit::VideoCodec::H264,
         30},
        {"pictures-after-sound.mp4",
         {.bFrames = 2, .frameRate = 60, .gop = 60, .seconds = 4, .videoDelayMs = 2000},
         testkit::VideoCodec::H264,
         60},
        {"variable-rate.mp4",
         {.bFrames = 2, .frameRate = 30, .seconds = 4, .variableRate = true},
         testkit::VideoCodec::H264,
         20},
        {"one-index.mp4",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .seconds = 5, .fragmented = true, .globalIndex = true},
         testkit::VideoCodec::H264,
         30},
        {"late-start.mp4",
         {.bFrames = 2, .seconds = 6, .fragmented = true, .lateStartSeconds = 47716},
         testkit::VideoCodec::H264,
         25},
        {"open-gop.mp4", {.bFrames = 2, .gop = 50, .openGop = true, .seconds = 8}, testkit::VideoCodec::H264, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir.Path() / c.name;
        mp4fixture::WriteFfmpegMp4(path, c.options);
        const Opened opened = ReadThrough(host, path.string());
        ASSERT_EQ(opened.openResult, 0);
        // FFmpeg 5.1's muxer moves the fragments behind the index for the
        // whole file and leaves their offsets where they were: its demuxer
        // reads the same media from the file written without that index.
        std::filesystem::path reference = path;
        if (c.options.globalIndex) {
            reference = dir.Path() / (std::string("twin-") + c.name);
            mp4fixture::FfmpegMp4Options twin = c.options;
            twin.globalIndex = false;
            mp4fixture::WriteFfmpegMp4(reference, twin);
        }
        // A late start's times count from the first sample's decode time.
        const auto storedOf = [&](bool video) {
            std::vector<mp4fixture::StoredSample> samples = mp4fixture::StoredSamples(reference, video);
            if (c.options.lateStartSeconds > 0) {
                const int64_t start = mp4fixture::FirstDecodeTime(reference);
                for (mp4fixture::StoredSample& sample : samples) sample.pts -= start;
            }
            return samples;
        };

        // Every stored picture up to the last one shown, at its time.
        std::vector<mp4fixture::StoredSample> stored = storedOf(true);
        while (!stored.empty() && !stored.back().shown) stored.pop_back();
        ASSERT_EQ(opened.pictures.size(), stored.size());
        int reordered = 0, shown = 0;
        int64_t end = 0;
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_NEAR(opened.pictures[i].pts, stored[i].pts, 1) << i;
            EXPECT_EQ(opened.pictures[i].pts >= 0, stored[i].shown) << i;
            if (i > 0 && stored[i].pts < stored[i - 1].pts) ++reordered;
            if (stored[i].shown) ++shown, end = std::max(end, stored[i].pts + stored[i].duration);
        }
        EXPECT_GT(reordered, 10) << "B pictures are stored ahead of their time";
        EXPECT_GE(shown, (c.options.trimLengthMs > 0 ? c.options.trimLengthMs * c.options.frameRate / 1000
                                                     : c.options.seconds * c.frameRate) -
                             c.options.cutPictures);
        EXPECT_EQ(testkit::DecodeVideo(c.codec, opened.pictures).size(), opened.pictures.size());

        // The sound the edits show, from the frame before the one that lasts
        // into 0, which its decoder needs.
        std::vector<int64_t> sound;
        int64_t soundEnd = 0;
        if (c.options.sound != FfmpegSound::None) {
            const std::vector<mp4fixture::StoredSample> stored = storedOf(false);
            auto heard = std::find_if(stored.begin(), stored.end(), [](const mp4fixture::StoredSample& sample) {
                return sample.shown && sample.pts + sample.duration > 0;
            });
            if (heard != stored.begin()) sound.push_back(std::prev(heard)->pts);
            for (; heard != stored.end(); ++heard) {
                if (!heard->shown) continue;
                sound.push_back(heard->pts);
                soundEnd = heard->pts + heard->duration;
            }
            ASSERT_EQ(opened.sound.size(), sound.size());
            for (size_t i = 0; i < sound.size(); ++i) EXPECT_NEAR(opened.sound[i], sound[i], 1) << i;
            EXPECT_LE(sound.front(), 0);
            end = std::max(end, sound.back());
        }
        EXPECT_NEAR(opened.info.durationMs, end / 1000, 1000 / c.options.frameRate);
        EXPECT_EQ(opened.info.frameRate, c.frameRate);

        // A seek lands on the key frame shown last at or before the time,
        // the sound on the frame before the one playing at that key frame or
        // at the start.
        std::vector<int64_t> keys;
        for (const testkit::MediaFrame& picture : opened.pictures) {
            if (picture.key) keys.push_back(picture.pts);
        }
        ASSERT_GE(keys.size(), 3u);
        Reader reader(host, path.string(), 0);
        ASSERT_EQ(reader.openResult, 0);
        for (const int64_t target : {int64_t{200000}, keys[1] + 500000, keys[2], keys[2] - 1000}) {
            ASSERT_EQ(host.SeekIFrame(reader.Handle(), target), 0);
            const int64_t key = *std::prev(std::upper_bound(keys.begin(), keys.end(), std::max(target, keys[0])));
            std::optional<Frame> picture, heard;
            for (std::optional<Frame> frame; (!picture || (!sound.empty() && !heard)) &&
                                             (frame = Next(reader.Handle(), host.ReadFrame));) {
                if (!picture && frame->type <= REC_FRAME_VIDEO) picture = frame;
                if (!heard && frame->type == REC_FRAME_AUDIO) heard = frame;
            }
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->type, REC_FRAME_KEY_VIDEO) << target;
            EXPECT_EQ(picture->pts, key) << target;
            if (std::max<int64_t>(key, 0) >= soundEnd) {
                EXPECT_FALSE(heard) << "the sound ended before";
                continue;
            }
            ASSERT_TRUE(heard);
            const auto playing = std::prev(std::upper_bound(sound.begin(), sound.end(), std::max<int64_t>(key, 0) + 1));
            EXPECT_NEAR(heard->pts, *(playing == sound.begin() ? playing : std::prev(playing)), 1) << target;
        }
    }
}

// A clip with B pictures cut before its movie box was written: found by
// scanning its media data, its pictures are shown in the order their order
// counts give, at the times the whole clip shows them.
TEST(Mp4OtherTools, ACutClipShowsItsBPicturesInTheirOrder)
{
    PluginHost host(kPlugin);
    TempDir dir;
    const std::filesystem::path whole = dir.Path() / "whole.mp4";
    mp4fixture::WriteFfmpegMp4(whole, {.bFrames = 2, .frameRate = 30, .gop = 30, .seconds = 4,
                                       .inBandParameterSets = true});
    std::vector<int64_t> shown;
    for (const mp4fixture::StoredSample& picture : mp4fixture::StoredSamples(whole, true)) shown.push_back(picture.pts);
    const std::string bytes = testsupport::ReadFile(whole);
    const size_t movie = bytes.rfind("moov");
    ASSERT_NE(movie, std::string::npos);
    const std::filesystem::path cut = dir.Path() / "cut.mp4";
    testsupport::WriteFile(cut, bytes.substr(0, movie - 4));

    const Opened opened = ReadThrough(host, cut.string());
    ASSERT_EQ(opened.openResult, 0);
    // Only sound follows the last picture: the scan cannot tell it from sound.
    ASSERT_GE(opened.pictures.size() + 1, shown.size());
    ASSERT_LE(opened.pictures.size(), shown.size());
    // The order of the last group of pictures depends on those lost with it.
    const auto lastKey = std::find_if(opened.pictures.rbegin(), opened.pictures.rend(),
                                      [](const testkit::MediaFrame& picture) { return picture.key; });
    const size_t compared = static_cast<size_t>(opened.pictures.rend() - lastKey) - 1;
    ASSERT_GE(compared, shown.size() / 2);
    for (size_t i = 0; i < compared; ++i) EXPECT_NEAR(opened.pictures[i].pts, shown[i], 1) << i;
    EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::H264, opened.pictures).size(), opened.pictures.size());
}

// MPEG-4 Visual plays; pictures or sound of a codec the player does not
// decode are not delivered (never handed to another decoder), the file's
// other track plays and the track is named with its codec; of three sound
// tracks the first plays and the two others are told of; a file of
// nothing the player decodes, opened directly or searched, is left out with
// that reason, both tracks named, also when it is the only file of its
// folder or one of several such files.
TEST(Mp4OtherTools, CodecsThePlayerDoesNotDecodeAreNamedAndNeverDelivered)
{
    PluginHost host(kPlugin);
    TempDir dir;
    constexpr int kSeconds = 2;
    constexpr size_t kPictures = kSeconds * 25;
    struct Case
    {
        const char* name;
        FfmpegVideo video;
        FfmpegSound sound;
        int openResult;
        int videoCodec;
        int audioCodec;
        size_t pictures;
        bool soundPlays;
        Reasons notDecoded;
        Reasons leftOut; // opened directly
        int soundTracks = 1;
    };
    const Case cases[] = {
        {"CH1_N_240301_100000-1.mp4",
         FfmpegVideo::Mpeg4,
         FfmpegSound::Aac,
         0,
         VIDEO_CODEC_MPEG4,
         AUDIO_CODEC_AAC,
         kPictures,
         true,
         {},
         {}},
        {"CH1_N_240301_100100-1.mp4",
         FfmpegVideo::Mjpeg,
         FfmpegSound::Aac,
         0,
         VIDEO_CODEC_NOT_DECODED,
         AUDIO_CODEC_AAC,
         0,
         true,
         {{ReasonCode::VideoNotDecoded, {}, "MJPEG"}},
         {}},
        {"CH1_N_240301_100200-1.mp4",
         FfmpegVideo::H264,
         FfmpegSound::Mp3,
         0,
         VIDEO_CODEC_H264,
         AUDIO_CODEC_NOT_DECODED,
         kPictures,
         false,
         {{ReasonCode::SoundNotDecoded, {}, "MP3"}},
         {}},
        {"CH1_N_240301_100300-1.mp4",
         FfmpegVideo::Mjpeg,
         FfmpegSound::Mp3,
         1,
         -1,
         -1,
         0,
         false,
         {},
         {NeitherDecoded("MJPEG", "MP3")}},
        {"CH1_N_240301_100400-1.mp4",
         FfmpegVideo::Mjpeg,
         FfmpegSound::None,
         1,
         -1,
         -1,
         0,
         false,
         {},
         {{ReasonCode::VideoNotDecoded, {}, "MJPEG"}}},
        {"CH1_N_240301_100500-1.mp4",
         FfmpegVideo::H264,
         FfmpegSound::Aac,
         0,
         VIDEO_CODEC_H264,
         AUDIO_CODEC_AAC,
         kPictures,
         true,
         {{ReasonCode::OtherSoundTracks, {2}}},
         {},
         3},
    };
    testsupport::ReportedProblems reported;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.Path() / c.name).string();
        mp4fixture::WriteFfmpegMp4(path, {.video = c.video, .sound = c.sound, .soundTracks = c.soundTracks,
                                          .sampleRate = 16000, .seconds = kSeconds});
        reported.Take();
        const Opened opened = ReadThrough(host, path);
        ASSERT_EQ(opened.openResult, c.openResult);
        EXPECT_EQ(opened.videoCodec, c.videoCodec);
        EXPECT_EQ(opened.audioCodec, c.audioCodec);
        EXPECT_EQ(opened.pictures.size(), c.pictures);
        EXPECT_EQ(!opened.sound.empty(), c.soundPlays);
        if (c.videoCodec == VIDEO_CODEC_MPEG4) {
            EXPECT_TRUE(opened.pictures.front().key);
            EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::Mpeg4, opened.pictures).size(), c.pictures);
        }
        const std::vector<ReadProblem> problems = reported.Take();
        EXPECT_EQ(ReasonsOf(problems, path, ReadProblemKind::NotDecoded), c.notDecoded);
        EXPECT_EQ(ReasonsOf(problems, path, ReadProblemKind::LeftOut), c.leftOut);
    }

    // The search lists the four that play and leaves the others out, named.
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(host.SearchFile(dir.Folder().c_str(), &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 4u);
    const std::vector<ReadProblem> problems = reported.Take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.Path() / c.name).string();
        EXPECT_EQ(ReasonsOf(problems, path, ReadProblemKind::LeftOut), c.leftOut);
        EXPECT_EQ(ReasonsOf(problems, path, ReadProblemKind::NotDecoded), c.notDecoded);
    }

    // Alone in their folder: no recording there, and each file named.
    TempDir alone;
    for (const Case& c : cases) {
        if (c.openResult != 0) std::filesystem::copy_file(dir.Path() / c.name, alone.Path() / c.name);
    }
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    EXPECT_EQ(host.CheckFolder(alone.Folder().c_str(), nullptr, 0, 0, &terminal, &ioName), 1);
    const std::vector<ReadProblem> aloneProblems = reported.Take();
    for (const Case& c : cases) {
        if (c.openResult == 0) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReasonsOf(aloneProblems, (alone.Path() / c.name).string(), ReadProblemKind::LeftOut), c.leftOut);
    }
}

namespace {

// Which of the fixture's bar pictures (they repeat every 32 pictures) each
// H.264 picture decoded from the frames shows, by its pts: the one its
// middle row is closest to.
std::map<int64_t, int> BarPicturesOf(const std::vector<testkit::MediaFrame>& frames)
{
    std::map<int64_t, int> bars;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> picture(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!context || !packet || !picture || avcodec_open2(context.get(), codec, nullptr) < 0) return bars;
    const auto take = [&] {
        while (avcodec_receive_frame(context.get(), picture.get()) == 0) {
            const uint8_t* row = picture->data[0] + static_cast<ptrdiff_t>(picture->height / 2) * picture->linesize[0];
            int64_t bestError = INT64_MAX;
            for (int index = 0; index < 32; ++index) {
                int64_t error = 0;
                for (int x = 0; x < picture->width; ++x)
                    error += std::abs(row[x] - testkit::BarColourAt(picture->width, index, x).y);
                if (error < bestError) bars[picture->pts] = index, bestError = error;
            }
            av_frame_unref(picture.get());
        }
    };
    for (const testkit::MediaFrame& frame : frames) {
        packet->data = const_cast<uint8_t*>(frame.bytes.data());
        packet->size = static_cast<int>(frame.bytes.size());
        packet->pts = frame.pts;
        avcodec_send_packet(context.get(), packet.get());
        take();
    }
    avcodec_send_packet(context.get(), nullptr);
    take();
    return bars;
}

} // namespace

// An editor's cut without encoding again: the edit lists show 0-3 s, then
// 5-10 s at 3-8 s, the join at a key frame or inside a group of pictures
// whose key frame the cut took. Exactly the pictures the edits show are
// delivered at or after 0, each at the time ffprobe shows it and decoding to
// the picture of that time (those the join needs lie before 0, for decoding
// only); the file lasts the 8 s ffprobe gives it; the sound plays what the
// edits show, at their times; a seek lands on the key frame shown at or
// before its time, or on the join where the key frame of its pictures was
// cut, and reading on gives the pictures from there.
TEST(Mp4OtherTools, AnEditorsCutShowsWhatItsEditsShow)
{
    PluginHost host(kPlugin);
    TempDir dir;
    constexpr int64_t kJoinUs = 3000000, kCutUs = 2000000;
    for (const int gop : {25, 50}) {
        SCOPED_TRACE(gop);
        const std::filesystem::path path = dir.Path() / ("cut-" + std::to_string(gop) + ".mp4");
        mp4fixture::WriteFfmpegMp4(path, {.bFrames = 2, .gop = gop, .toneHz = 1000, .beepMs = 100, .seconds = 10,
                                          .cutFromMs = 3000, .cutToMs = 5000});
        const Opened opened = ReadThrough(host, path.string());
        ASSERT_EQ(opened.openResult, 0);
        EXPECT_NEAR(opened.info.durationMs, 8000, 40);

        std::vector<int64_t> shown, keys, delivered;
        for (const mp4fixture::StoredSample& picture : mp4fixture::StoredSamples(path, true)) {
            if (!picture.shown) continue;
            shown.push_back(picture.pts);
            if (picture.key) keys.push_back(picture.pts);
        }
        std::sort(shown.begin(), shown.end());
        for (const testkit::MediaFrame& picture : opened.pictures) {
            if (picture.pts >= 0) delivered.push_back(picture.pts);
        }
        std::sort(delivered.begin(), delivered.end());
        ASSERT_EQ(delivered.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(delivered[i], shown[i], 1) << i;
        const std::map<int64_t, int> bars = BarPicturesOf(opened.pictures);
        for (const int64_t pts : delivered) {
            const int64_t recorded = pts < kJoinUs ? pts : pts + kCutUs;
            ASSERT_TRUE(bars.contains(pts)) << pts;
            EXPECT_EQ(bars.at(pts), (recorded + 20000) / 40000 % 32) << pts;
        }

        // Sound: the frames the edits show, at their times (ffprobe puts the
        // frame the second edit begins within at the join, the rest of it
        // up to a frame early).
        constexpr int64_t kFrameUs = 1024 * 1000000 / 48000;
        std::vector<int64_t> heard;
        for (const mp4fixture::StoredSample& frame : mp4fixture::StoredSamples(path, false)) {
            if (frame.shown) heard.push_back(frame.pts);
        }
        int played = 0;
        for (const int64_t pts : opened.sound) {
            if (pts < 0) continue;
            ++played;
            const auto near = std::lower_bound(heard.begin(), heard.end(), pts - kFrameUs);
            EXPECT_TRUE(near != heard.end() && *near <= pts + kFrameUs) << pts;
        }
        EXPECT_LE(std::abs(played - static_cast<int>(heard.size())), 1);

        Reader reader(host, path.string(), 0);
        ASSERT_EQ(reader.openResult, 0);
        for (const int64_t target : {int64_t{1500000}, int64_t{2900000}, kJoinUs, int64_t{3500000}, int64_t{5000000},
                                     int64_t{7500000}}) {
            ASSERT_EQ(host.SeekIFrame(reader.Handle(), target), 0);
            int64_t from = *std::prev(std::upper_bound(keys.begin(), keys.end(), target));
            if (target >= kJoinUs) from = std::max(from, kJoinUs);
            int64_t first = INT64_MAX;
            int pictures = 0;
            for (std::optional<Frame> frame; pictures < 12 && (frame = Next(reader.Handle(), host.ReadFrame));) {
                if (frame->type > REC_FRAME_VIDEO || frame->pts < 0) continue;
                first = std::min(first, frame->pts);
                ++pictures;
            }
            EXPECT_NEAR(first, from, 1) << target;
        }

        // Key frames back from the end, each read on to its first picture
        // shown as a step back shows it: every key frame shown, and where
        // the key frame was cut, the one the join's pictures need, once.
        ASSERT_EQ(host.SeekIFrame(reader.Handle(), keys.back()), 0);
        ASSERT_TRUE(Next(reader.Handle(), host.ReadFrame));
        std::vector<int64_t> stepped;
        for (int steps = 0; steps < 20; ++steps) {
            const std::optional<Frame> key = Next(reader.Handle(), host.ForwardIFrame);
            if (!key) break;
            int64_t shownFrom = key->pts >= 0 ? key->pts : INT64_MAX;
            int shown = 0; // B pictures stored behind the first one shown come before it
            for (std::optional<Frame> frame; key->pts < 0 && shown < 3 && (frame = Next(reader.Handle(), host.ReadFrame));) {
                if (frame->type > REC_FRAME_VIDEO || frame->pts < 0) continue;
                shownFrom = std::min(shownFrom, frame->pts);
                ++shown;
            }
            stepped.push_back(shownFrom);
        }
        std::vector<int64_t> expected(keys.rbegin() + 1, keys.rend());
        if (gop == 50) expected.insert(std::find_if(expected.begin(), expected.end(), [&](int64_t k) { return k < kJoinUs; }), kJoinUs);
        EXPECT_EQ(stepped, expected);
    }
}
