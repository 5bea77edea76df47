// MP4 recordings with the core, through libtalvore.so's exports: the demo
// recording played to the end, a trimmed clip played and seeked as its edit
// list shows it, and a .264 recording converted to MP4 by the core, and that
// MP4 converted again, read back by the plug-in with the same pictures,
// duration and GPS points.

#include "AVConvert.h"
#include "DaxDemo.h"
#include "FfmpegMp4.h"
#include "GroupPlay.h"
#include "Mp4File.h"
#include "PlaySeen.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>

using namespace avplaytest;

namespace {

constexpr char kMp4[] = "libmerrow_mp4.so";

void __stdcall CollectGroup(const _tagRecGroup* group, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*group);
}

struct ConvertEnd
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;

    static void __stdcall Report(int type, int, void* user)
    {
        auto* self = static_cast<ConvertEnd*>(user);
        if (type != CAVConvert::kEnd) return;
        std::lock_guard guard(self->lock);
        self->done = true;
        self->ended.notify_all();
    }
};

// Every frame of a recording with its GPS blocks, read by a plug-in.
struct ReadBack
{
    _tagRecFileInfo info{};
    int pictures = 0;
    std::vector<plugintest::GpsBlock> gps;
};

ReadBack ReadThrough(const std::string& plugin, const std::string& path, int channel)
{
    PluginHost host(plugin);
    plugintest::Reader reader(host, path, channel);
    ReadBack back;
    if (reader.openResult != 0) return back;
    host.GetFileInfo(reader.Handle(), &back.info);
    for (const plugintest::Frame& frame : plugintest::ReadAll(host, reader.Handle())) {
        if (frame.type <= REC_FRAME_VIDEO) ++back.pictures;
        if (frame.type == REC_FRAME_INFO && !frame.data.empty() && (frame.data[0] & INFO_FLAG_GPS) != 0)
            back.gps.push_back(plugintest::ReadGpsBlock(frame.data));
    }
    return back;
}

} // namespace

TEST(Mp4Play, DemoRecordingPlaysThroughTheCore)
{
    CoreCopy core({{"avfile_mp4", kMp4, MP4_PLUGIN}});
    testsupport::TempDir demo;
    const mp4fixture::Mp4DemoRecording written = mp4fixture::WriteMp4Demo(demo.Path(), 2, 160, 96);

    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    ASSERT_EQ(core.CheckFolder(demo.Folder().c_str(), nullptr, 0, 0, plugin, &terminal, &ioName), 0);
    ASSERT_STREQ(plugin, kMp4);
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(core.SearchFile((demo.Folder() + "2024-03-01/").c_str(), plugin, &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 1u);

    const GroupPlayed played = PlayGroup(core, plugin, groups[0], 160, 96);
    ASSERT_TRUE(played.ended);
    EXPECT_EQ(played.pictures.at(0), written.videoFrames);
    EXPECT_EQ(played.gpsFrames, static_cast<int>(written.gps.size()) - 1);
}

// The pictures a trim's edit list hides are decoded for those after them,
// never shown, before its start as after its end (a picture the B pictures
// before the end need), as are those an editor's cut took out (the key
// frame the pictures after the cut need too); pictures that start after the
// sound start there; a copy that broke off shows the pictures stored before
// the break; fragments that start late play from their first picture. A
// seek shows the key frame shown at or before its time (a recovery point of
// an open group of pictures too; where the key frame was cut or trimmed
// away, the first picture after it), and played, a clip shows the pictures
// ffprobe shows, at their times.
TEST(Mp4Play, ClipsShowWhatTheirEditsShow)
{
    CoreCopy core({{"avfile_mp4", kMp4, MP4_PLUGIN}});
    testsupport::TempDir dir;
    struct Case
    {
        const char* name;
        mp4fixture::FfmpegMp4Options options;
        std::vector<int> seeksMs = {};
        int joinMs = 0; // where the edits join what lies apart in the media
    };
    const Case cases[] = {
        {"trimmed.mp4",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .seconds = 5, .trimStartMs = 2500, .trimLengthMs = 2000}},
        {"pictures-after-sound.mp4", {.bFrames = 2, .frameRate = 30, .gop = 30, .seconds = 2, .videoDelayMs = 1000}},
        {"trim-ending-in-b-pictures.mp4",
         {.bFrames = 2,
          .frameRate = 30,
          .gop = 30,
          .seconds = 5,
          .trimStartMs = 2500,
          .trimLengthMs = 2000,
          .videoEditEndMs = 1950}},
        {"cut-with-its-index-in-front.mp4",
         {.bFrames = 2, .frameRate = 30, .gop = 30, .seconds = 2, .cutPictures = 1}},
        {"open-gop.mp4", {.bFrames = 2, .gop = 50, .openGop = true, .seconds = 6}, {3000, 4500, 5900}},
        {"cut-by-edits.mp4",
         {.bFrames = 2, .gop = 50, .seconds = 7, .cutFromMs = 3000, .cutToMs = 5000},
         {2500, 3500, 4500},
         3000},
        {"late-start.mp4", {.bFrames = 2, .seconds = 4, .fragmented = true, .lateStartSeconds = 47716}, {2500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir.Path() / c.name;
        mp4fixture::WriteFfmpegMp4(path, c.options);
        // A late start's times count from the first sample's decode time.
        const int64_t start = c.options.lateStartSeconds > 0 ? mp4fixture::FirstDecodeTime(path) : 0;
        std::vector<int64_t> shown, keys;
        for (const mp4fixture::StoredSample& picture : mp4fixture::StoredSamples(path, true)) {
            if (!picture.shown) continue;
            shown.push_back(picture.pts - start);
            if (picture.key) keys.push_back(picture.pts - start);
        }
        std::sort(shown.begin(), shown.end());
        if (c.joinMs > 0) keys.push_back(int64_t{c.joinMs} * 1000);
        std::sort(keys.begin(), keys.end());
        // The picture a seek shows: the key frame at or before the time,
        // where the key frame was trimmed away the first picture shown.
        const auto seekShows = [&](int ms) {
            int64_t from = shown.front();
            for (const int64_t key : keys) {
                if (key <= int64_t{ms} * 1000) from = std::max(from, key);
            }
            return from;
        };

        char files[1][MAX_PATH] = {};
        std::snprintf(files[0], MAX_PATH, "%s", path.c_str());
        int channels[1] = {0};
        HWND window = RegisterWindow(nullptr, {});
        SetWindowClientSize(window, 64, 48);
        Seen seen;
        CMulPlay* group = nullptr;
        ASSERT_EQ(core.OpenFile(kMp4, files, channels, &window, 1, nullptr, 0, 0, &group), 0);
        core.SetDecCallBack(group, &seen, &Seen::OnPicture);
        core.SetEndCallBack(group, &seen, &Seen::OnEnd);
        ASSERT_EQ(core.Play(group), 0);
        ASSERT_EQ(core.Pause(group, 1), 0);
        EXPECT_EQ(core.PlayOneFrame(group, 0, 0), 1);

        // Into the first group of pictures, whose key frame a trim hides, and
        // the others: the seek shows its picture before it returns (the
        // channel, paused, may still be showing the pictures up to the time
        // of the seek before).
        std::vector<int> seeks = c.seeksMs;
        seeks.insert(seeks.end(), {200, 0});
        for (const int ms : seeks) {
            seen.ClearPictures();
            ASSERT_EQ(core.SetPlayTime(group, ms), 0);
            const std::vector<int64_t> pictures = seen.PicturesOf(0);
            EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(),
                                    [&](int64_t pts) { return std::abs(pts - seekShows(ms)) <= 1; }))
                << ms << ": " << testing::PrintToString(pictures);
        }
        seen.ClearPictures();
        ASSERT_EQ(core.SetPlayRate(group, -1), 0); // half speed: every picture in time on a busy machine
        ASSERT_EQ(core.Pause(group, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return seen.Get(&Seen::ends) > 0; }));
        const std::vector<int64_t> played = seen.PicturesOf(0);
        ASSERT_EQ(played.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(played[i], shown[i], 1) << i;
        EXPECT_EQ(core.CloseFile(group), 0);
        UnregisterWindow(window);
    }
}

TEST(Mp4Play, ARecordingConvertedByTheCoreReadsBackTheSame)
{
    CoreCopy core({{"avfile_dax", "libmerrow_dax.so", DAX_PLUGIN}, {"avfile_mp4", kMp4, MP4_PLUGIN}});
    testsupport::TempDir dir;
    const daxfixture::DemoOptions options{.days = 1, .recordingsPerDay = 1, .seconds = 4, .channels = 2,
                                          .width = 160, .height = 96};
    const daxfixture::DemoRecording recording = daxfixture::WriteDemoFolder(dir.Path(), options).at(0);
    // The whole recording, channel `channel` of `file`, into `out`.
    const auto convert = [&](const char* plugin, const std::string& file, int channel, const std::string& out) {
        char files[1][MAX_PATH] = {};
        std::snprintf(files[0], MAX_PATH, "%s", file.c_str());
        int channels[1] = {channel};
        int widths[1] = {}, heights[1] = {};
        CAVConvert* job = nullptr;
        ASSERT_EQ(core.OpenConvert(plugin, files, channels, 1, 0, 0, nullptr, 0, widths, heights, &job), 0);
        ConvertEnd end;
        ASSERT_EQ(core.SetConvertCallBack(job, &end, &ConvertEnd::Report), 0);
        ASSERT_EQ(core.StartConvert(job, 0, options.seconds * 1000, out.c_str(), 40), 0);
        {
            std::unique_lock guard(end.lock);
            ASSERT_TRUE(end.ended.wait_for(guard, std::chrono::minutes(2), [&] { return end.done; }));
        }
        ASSERT_EQ(core.CloseConvert(job), 0);
    };
    // The MP4 converted again: its GPS texts begin at its first picture.
    const std::string out = dir.Folder() + "CH2_N_240301_090000-1.mp4";
    const std::string again = (dir.Path() / "again" / "CH2_N_240301_090000-1.mp4").string();
    ASSERT_NO_FATAL_FAILURE(convert("libmerrow_dax.so", recording.path.string(), 1, out));
    std::filesystem::create_directory(dir.Path() / "again");
    ASSERT_NO_FATAL_FAILURE(convert(kMp4, out, 0, again));

    const ReadBack source = ReadThrough(DAX_PLUGIN, recording.path.string(), 1);
    ASSERT_GT(source.pictures, 0);
    for (const std::string& path : {out, again}) {
        SCOPED_TRACE(path);
        const ReadBack converted = ReadThrough(MP4_PLUGIN, path, 0);
        EXPECT_EQ(converted.pictures, source.pictures);
        EXPECT_NEAR(converted.info.durationMs, source.info.durationMs, 40) << "within one frame";
        ASSERT_EQ(converted.gps.size(), source.gps.size());
        for (size_t i = 0; i < source.gps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(converted.gps[i].latitude, source.gps[i].latitude);
            EXPECT_EQ(converted.gps[i].longitude, source.gps[i].longitude);
            EXPECT_EQ(converted.gps[i].speed, source.gps[i].speed);
            EXPECT_EQ(converted.gps[i].course, source.gps[i].course);
            EXPECT_EQ(converted.gps[i].valid, source.gps[i].valid);
        }
    }

    // And it plays, found by its name in the core's extension map.
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(core.SearchFile(dir.Folder().c_str(), kMp4, &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 1u);
    // Played to its end, its pictures in order up to the last (on a busy
    // machine play fallen behind the clock goes on from a later key frame);
    // stepped, every picture.
    const GroupPlayed played = PlayGroup(core, kMp4, groups[0], 160, 96, -1);
    ASSERT_TRUE(played.ended);
    const std::vector<int64_t>& times = played.pictureTimes.at(0);
    ASSERT_FALSE(times.empty());
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    const auto stepped = StepThrough(core, kMp4, out, 0, 160, 96);
    ASSERT_EQ(stepped.size(), static_cast<size_t>(source.pictures));
    EXPECT_EQ(times.back(), stepped.back().pts) << "to the last picture";
}
