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
    std::vector<testkit::MediaFrame> pictures;
    int soundFrames = 0;
};

Opened ReadThrough(PluginHost& host, const std::string& path)
{
    Opened opened;
    Reader reader(host, path, 0);
    opened.openResult = reader.openResult;
    if (reader.openResult != 0) return opened;
    host.GetVideoDecode(reader.Handle(), &opened.videoCodec);
    WAVEFORMATEX format{};
    int frameBytes = 0, codecParam = 0;
    host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &opened.audioCodec, &codecParam);
    for (const Frame& frame : ReadAll(host, reader.Handle())) {
        if (frame.type <= REC_FRAME_VIDEO)
            opened.pictures.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
        if (frame.type == REC_FRAME_AUDIO) ++opened.soundFrames;
    }
    return opened;
}

std::vector<std::pair<ReasonCode, std::string>> ReasonsOf(const std::vector<ReadProblem>& problems,
                                                          const std::string& path, ReadProblemKind kind)
{
    std::vector<std::pair<ReasonCode, std::string>> reasons;
    for (const ReadProblem& problem : problems) {
        if (problem.path == path && problem.kind == kind)
            reasons.emplace_back(problem.reason.code, problem.reason.detail);
    }
    return reasons;
}

} // namespace

// Pictures are delivered in the order they are stored, each at the time
// libavformat (ffprobe) shows it: its decode time, its composition offset
// and the edit list that takes the B-picture delay off; seeks land on the
// key frame shown at or before the time.
TEST(Mp4OtherTools, BPicturesCarryTheTimesTheyAreShownAt)
{
    PluginHost host(kPlugin);
    TempDir dir;
    struct Case
    {
        const char* name;
        FfmpegMp4Options options;
        testkit::VideoCodec codec;
    };
    const Case cases[] = {
        {"two-b.mp4", {.bFrames = 2, .seconds = 8}, testkit::VideoCodec::H264},
        {"three-b-no-sound.mp4",
         {.bFrames = 3, .gop = 12, .sound = FfmpegSound::None, .seconds = 4},
         testkit::VideoCodec::H264},
        {"mpeg4-b.mp4",
         {.video = FfmpegVideo::Mpeg4, .bFrames = 1, .seconds = 4},
         testkit::VideoCodec::Mpeg4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir.Path() / c.name;
        mp4fixture::WriteFfmpegMp4(path, c.options);
        const std::vector<int64_t> presented = mp4fixture::PresentedPictureTimes(path);
        const Opened opened = ReadThrough(host, path.string());
        ASSERT_EQ(opened.openResult, 0);
        ASSERT_EQ(opened.pictures.size(), presented.size());
        ASSERT_EQ(presented.size(), static_cast<size_t>(c.options.seconds * c.options.frameRate));
        int reordered = 0;
        for (size_t i = 0; i < presented.size(); ++i) {
            EXPECT_NEAR(opened.pictures[i].pts, presented[i], 1) << i;
            if (i > 0 && presented[i] < presented[i - 1]) ++reordered;
        }
        EXPECT_GT(reordered, 10) << "B pictures are stored ahead of their time";
        EXPECT_EQ(opened.pictures.front().pts, 0);
        EXPECT_EQ(testkit::DecodeVideo(c.codec, opened.pictures).size(), opened.pictures.size());

        // A seek lands on the key frame shown last at or before the time.
        std::vector<int64_t> keys;
        for (const testkit::MediaFrame& picture : opened.pictures) {
            if (picture.key) keys.push_back(picture.pts);
        }
        ASSERT_GE(keys.size(), 3u);
        Reader reader(host, path.string(), 0);
        ASSERT_EQ(reader.openResult, 0);
        for (const int64_t target : {keys[1] + 500000, keys[2], keys[2] - 1000}) {
            ASSERT_EQ(host.SeekIFrame(reader.Handle(), target), 0);
            std::optional<Frame> key;
            while ((key = Next(reader.Handle(), host.ReadFrame)) && key->type > REC_FRAME_VIDEO) {
            }
            ASSERT_TRUE(key);
            EXPECT_EQ(key->type, REC_FRAME_KEY_VIDEO) << target;
            EXPECT_EQ(key->pts, *std::prev(std::upper_bound(keys.begin(), keys.end(), target))) << target;
        }
    }
}

// MPEG-4 Visual plays; pictures or sound of a codec the player does not
// decode are not delivered (never handed to another decoder), the file's
// other track plays and the track is named with its codec; a file of
// nothing the player decodes is left out of the search with that reason,
// also when it is the only file of its folder.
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
        std::vector<std::pair<ReasonCode, std::string>> notDecoded;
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
         {}},
        {"CH1_N_240301_100100-1.mp4",
         FfmpegVideo::Mjpeg,
         FfmpegSound::Aac,
         0,
         VIDEO_CODEC_NOT_DECODED,
         AUDIO_CODEC_AAC,
         0,
         true,
         {{ReasonCode::VideoNotDecoded, "MJPEG"}}},
        {"CH1_N_240301_100200-1.mp4",
         FfmpegVideo::H264,
         FfmpegSound::Mp3,
         0,
         VIDEO_CODEC_H264,
         AUDIO_CODEC_NOT_DECODED,
         kPictures,
         false,
         {{ReasonCode::SoundNotDecoded, "MP3"}}},
        {"CH1_N_240301_100300-1.mp4", FfmpegVideo::Mjpeg, FfmpegSound::Mp3, 1, -1, -1, 0, false, {}},
    };
    testsupport::ReportedProblems reported;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.Path() / c.name).string();
        mp4fixture::WriteFfmpegMp4(
            path, {.video = c.video, .sound = c.sound, .sampleRate = 16000, .seconds = kSeconds});
        reported.Take();
        const Opened opened = ReadThrough(host, path);
        ASSERT_EQ(opened.openResult, c.openResult);
        EXPECT_EQ(opened.videoCodec, c.videoCodec);
        EXPECT_EQ(opened.audioCodec, c.audioCodec);
        EXPECT_EQ(opened.pictures.size(), c.pictures);
        EXPECT_EQ(opened.soundFrames > 0, c.soundPlays);
        if (c.videoCodec == VIDEO_CODEC_MPEG4) {
            EXPECT_TRUE(opened.pictures.front().key);
            EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::Mpeg4, opened.pictures).size(), c.pictures);
        }
        EXPECT_EQ(ReasonsOf(reported.Take(), path, ReadProblemKind::NotDecoded), c.notDecoded);
    }

    // The search lists the three that play and leaves the fourth out, named.
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(host.SearchFile(dir.Folder().c_str(), &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 3u);
    const std::string unplayable = (dir.Path() / cases[3].name).string();
    using Reasons = std::vector<std::pair<ReasonCode, std::string>>;
    const std::vector<ReadProblem> problems = reported.Take();
    EXPECT_EQ(ReasonsOf(problems, unplayable, ReadProblemKind::LeftOut),
              (Reasons{{ReasonCode::VideoNotDecoded, "MJPEG"}}));
    EXPECT_EQ(ReasonsOf(problems, (dir.Path() / cases[2].name).string(), ReadProblemKind::NotDecoded),
              (Reasons{{ReasonCode::SoundNotDecoded, "MP3"}}));

    // Alone in its folder: no recording there, and the file named.
    TempDir alone;
    std::filesystem::copy_file(unplayable, alone.Path() / cases[3].name);
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    EXPECT_EQ(host.CheckFolder(alone.Folder().c_str(), nullptr, 0, 0, &terminal, &ioName), 1);
    EXPECT_EQ(ReasonsOf(reported.Take(), (alone.Path() / cases[3].name).string(), ReadProblemKind::LeftOut),
              (Reasons{{ReasonCode::VideoNotDecoded, "MJPEG"}}));
}
