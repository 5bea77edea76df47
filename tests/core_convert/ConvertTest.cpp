// Conversions through the exports: a channel copied, four channels merged
// into a grid, a stopped job, and the refusals at open and start.

#include "ConvertFixture.h"
#include "DaxFile.h"
#include "FullDisk.h"
#include "SoundFrames.h"
#include "UniqueFile.h"
#include "VideoEncoder.h"

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

using namespace converttest;
using testsupport::TempDir;

namespace {

struct Files
{
    char paths[4][MAX_PATH] = {};
    int channels[4] = {};
};

// Fills the first `count` slots with the same recording path and channel indexes 0, 1, 2, …;
// `count` must not exceed 4, the size of the arrays in Files. Slots beyond `count` stay zeroed.
Files ChannelsOf(const Recording& recording, int count)
{
    Files files;
    for (int i = 0; i < count; ++i) {
        // Copying at most MAX_PATH - 1 bytes keeps the zeroed last byte, so even a path that is
        // too long stays terminated.
        std::strncpy(files.paths[i], recording.written.path.c_str(), MAX_PATH - 1);
        files.channels[i] = i;
    }
    return files;
}

class Convert : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, so every test below shares the plug-ins loaded
    // here.
    static void SetUpTestSuite() { LoadCorePlugins(); }

    // Opens, converts the whole recording to out.mp4 and closes; the file's
    // streams.
    std::vector<Stream> ConvertWhole(Files files, int count, int merge, int mainIndex)
    {
        const Recording& recording = FourChannels();
        int widths[4] = {}, heights[4] = {};
        CAVConvert* job = nullptr;
        // The exports fill widths and heights per input; the loop below expects 176 × 144 for each
        // of the `count` inputs.
        EXPECT_EQ(AVPLAY_OpenConvert(kPlugin, files.paths, files.channels, count, merge, mainIndex, nullptr, 0,
                                     widths, heights, &job),
                  0);
        // A failed open was already recorded by the EXPECT above; returning no streams makes the
        // callers' stream checks fail instead of touching a null job.
        if (job == nullptr) return {};
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(widths[i], 176);
            EXPECT_EQ(heights[i], 144);
        }
        // The callback is set before the start, so the first progress report is also collected.
        EXPECT_EQ(AVPLAY_SetConvertCallBack(job, &m_reports, &Reports::Take), 0);
        // The end time is the recording's whole length in milliseconds: for example, 10 s gives
        // 10000.
        EXPECT_EQ(AVPLAY_StartConvert(job, 0, recording.options.seconds * 1000, m_out.c_str(), 40), 0);
        EXPECT_TRUE(m_reports.WaitForEnd());
        EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
        // This is checked after the close, so a temporary file left by the job must be gone by
        // then at the latest.
        EXPECT_EQ(Names(), std::vector<std::string>{"out.mp4"}) << "no temporary file is left";
        return ReadMp4(m_out);
    }

    // What the output folder holds.
    std::vector<std::string> Names() const
    {
        // Entries are sorted below because directory_iterator yields them in no set order, and the
        // callers compare the result with a fixed list.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Converts the first file's channel from 0 to endMs into `out` and
    // waits for the end or the failure.
    void ConvertFirst(Files& files, int endMs, const std::string& out)
    {
        CAVConvert* job = nullptr;
        // An ASSERT in a void helper ends only the helper; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so the test stops too.
        ASSERT_EQ(AVPLAY_OpenConvert(kPlugin, files.paths, files.channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job),
                  0);
        ASSERT_EQ(AVPLAY_SetConvertCallBack(job, &m_reports, &Reports::Take), 0);
        ASSERT_EQ(AVPLAY_StartConvert(job, 0, endMs, out.c_str(), 40), 0);
        EXPECT_TRUE(m_reports.WaitForEnd());
        EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
    }

    // H.264 of the size, AAC of G.711 at 8000 Hz mono encoded at its own
    // rate, the GPS texts; the video stream.
    static const Stream* ExpectWholeRecording(const std::vector<Stream>& streams, int width, int height)
    {
        const Recording& recording = FourChannels();
        // Exactly three streams are expected: pictures, sound and the GPS text track.
        EXPECT_EQ(streams.size(), 3U);
        const Stream* video = Find(streams, AVMEDIA_TYPE_VIDEO);
        const Stream* audio = Find(streams, AVMEDIA_TYPE_AUDIO);
        const Stream* text = Find(streams, AVMEDIA_TYPE_SUBTITLE);
        // Returning null lets the caller's ASSERT_NE stop the test before it dereferences a stream
        // that is missing.
        if (video == nullptr || audio == nullptr || text == nullptr) {
            ADD_FAILURE() << "a stream is missing";
            return nullptr;
        }
        EXPECT_EQ(video->codec, AV_CODEC_ID_H264);
        EXPECT_EQ(video->width, width);
        EXPECT_EQ(video->height, height);
        // The tolerance of 1.1 s allows the output to be up to about a second shorter or longer
        // than the recording, for example when a copy starts at the first key frame.
        EXPECT_NEAR(video->seconds, recording.options.seconds, 1.1);
        EXPECT_EQ(audio->codec, AV_CODEC_ID_AAC);
        EXPECT_EQ(audio->extradata, std::vector<uint8_t>({0x15, 0x88}));
        EXPECT_NEAR(audio->seconds, recording.options.seconds, 1.1);
        // One text sample is expected for each GPS reading the recording wrote.
        ExpectGpsTexts(*text, recording.written.gps.size());
        return video;
    }

    // Requires reports like 0, 37, 100, end: they start at 0, never fall, reach 100 exactly once,
    // and the single end comes right after that 100. A sequence 0, 100, 100, end fails the count
    // of 100.
    void ExpectProgressToTheEnd()
    {
        const std::vector<int> progress = m_reports.Progress();
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);
        EXPECT_EQ(m_reports.Count(CAVConvert::kEnd), 1);
        // `calls` is read under the Reports lock, the same lock the tests take whenever they touch
        // `calls` directly.
        std::lock_guard guard(m_reports.lock);
        EXPECT_EQ(m_reports.calls.back().first, CAVConvert::kEnd);
        // Indexing size() - 2 needs at least two calls; the non-empty progress and the single end
        // checked above ensure that.
        EXPECT_EQ(m_reports.calls[m_reports.calls.size() - 2], std::make_pair(CAVConvert::kProgress, 100));
    }

    // Text samples: a 2-byte big-endian length, then "$$" ... "#".
    static void ExpectGpsTexts(const Stream& text, size_t expected)
    {
        EXPECT_EQ(text.codec, AV_CODEC_ID_MOV_TEXT);
        EXPECT_EQ(text.samples.size(), expected);
        for (const auto& sample : text.samples) {
            // Five bytes is the smallest valid sample: two length bytes, "$$" and "#". The ASSERT
            // leaves the helper at the first short sample.
            ASSERT_GE(sample.size(), 5U);
            // The shift binds tighter than |, so this is (first byte << 8) | second byte. For
            // example, a 30-byte sample must begin 0x00, 0x1C, giving 28, the bytes after the
            // length.
            EXPECT_EQ(size_t{sample[0]} << 8 | sample[1], sample.size() - 2);
            EXPECT_EQ(sample[2], '$');
            EXPECT_EQ(sample[3], '$');
            EXPECT_EQ(sample.back(), '#');
            EXPECT_NE(std::string(sample.begin(), sample.end()).find("GPS:1,"), std::string::npos);
        }
    }

    // The per-test output folder. m_out is declared after it, so m_dir is built first; the two
    // lines must keep this order.
    TempDir m_dir;
    // File names are appended directly to Folder() throughout these tests.
    std::string m_out = m_dir.Folder() + "out.mp4";
    // Collects the callback's calls for the helpers and for the tests that pass &m_reports.
    Reports m_reports;
};

} // namespace

TEST_F(Convert, OneChannelIsCopiedWithItsSoundAndGps)
{
    const Recording& recording = FourChannels();
    // Channel 2 carries the sound; copying takes source 0's frames.
    Files files = ChannelsOf(recording, 3);
    // With a count of 1 only slot 0 is read. The swap puts channel 2, the one carrying the sound,
    // there; slot 2 gets channel 0 but is never read.
    std::swap(files.channels[0], files.channels[2]);
    // One input, merge flag 1, main index 0.
    const std::vector<Stream> streams = ConvertWhole(files, 1, 1, 0);
    ExpectProgressToTheEnd();
    const Stream* video = ExpectWholeRecording(streams, 176, 144);
    ASSERT_NE(video, nullptr);
    // Copied as recorded: every frame from the first key frame on.
    EXPECT_GE(video->packets, recording.written.videoFrames - 25);
    EXPECT_LE(video->packets, recording.written.videoFrames);
    // At most one key frame may be lost, the one a late start could skip.
    EXPECT_GE(video->keyPackets, recording.written.keyFrames - 1);
}

TEST_F(Convert, FourChannelsAreMergedIntoAGridWithTheChosenChannelsSound)
{
    const Recording& recording = FourChannels();
    // Channel 0 begins first and is the reference; the sound is channel 2's.
    const std::vector<Stream> streams = ConvertWhole(ChannelsOf(recording, 4), 4, 1, 2);
    ExpectProgressToTheEnd();
    // Four channels make a 2 × 2 grid: 352 × 288 from 176 × 144 inputs.
    const Stream* video = ExpectWholeRecording(streams, 2 * 176, 2 * 144);
    ASSERT_NE(video, nullptr);
    // Merged pictures are encoded again, so only a count within 3 of the recorded frames is
    // required.
    EXPECT_NEAR(video->packets, recording.written.videoFrames, 3);
    EXPECT_GE(video->keyPackets, 1);
}

TEST_F(Convert, SixteenChannelsAreMergedIntoAFourByFourGrid)
{
    // The demo recording goes into its own folder; m_dir holds only the output.
    TempDir dir;
    const daxfixture::DemoOptions options{.days = 1, .recordingsPerDay = 1, .seconds = 2, .channels = 16,
                                          .soundChannel = 0, .width = 176, .height = 144};
    const daxfixture::DemoRecording recording = daxfixture::WriteDemoFolder(dir.Path(), options).at(0);
    // Local arrays of 16 are used here, because Files holds only four slots.
    char paths[16][MAX_PATH] = {};
    int channels[16] = {};
    for (int i = 0; i < 16; ++i) {
        std::strncpy(paths[i], recording.path.c_str(), MAX_PATH - 1);
        channels[i] = i;
    }
    CAVConvert* job = nullptr;
    // Sixteen inputs, merge 1, main index 0; no size outputs are requested.
    ASSERT_EQ(AVPLAY_OpenConvert(kPlugin, paths, channels, 16, 1, 0, nullptr, 0, nullptr, nullptr, &job), 0);
    ASSERT_EQ(AVPLAY_SetConvertCallBack(job, &m_reports, &Reports::Take), 0);
    ASSERT_EQ(AVPLAY_StartConvert(job, 0, options.seconds * 1000, m_out.c_str(), 40), 0);
    EXPECT_TRUE(m_reports.WaitForEnd());
    EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
    EXPECT_EQ(m_reports.Count(CAVConvert::kEnd), 1);
    const std::vector<Stream> streams = ReadMp4(m_out);
    const Stream* video = Find(streams, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    // Sixteen channels make a 4 × 4 grid: 704 × 576.
    EXPECT_EQ(video->width, 4 * 176);
    EXPECT_EQ(video->height, 4 * 144);
    EXPECT_NEAR(video->packets, recording.videoFrames, 3);
}

TEST_F(Convert, AStoppedJobReportsNoEndAndLeavesNoFile)
{
    const Recording& recording = FourChannels();
    Files files = ChannelsOf(recording, 4);
    CAVConvert* job = nullptr;
    // All four channels are merged, so the job has enough work to still be running when it is
    // stopped.
    ASSERT_EQ(AVPLAY_OpenConvert(kPlugin, files.paths, files.channels, 4, 1, 0, nullptr, 0, nullptr, nullptr, &job), 0);
    // The first report holds the worker until the stop was asked for.
    struct Holder
    {
        // The fields are atomic because the callback updates them while this thread reads them.
        std::atomic<bool> stopAsked{false};
        std::atomic<int> calls{0};
        std::atomic<int> ends{0};
    } holder;
    // Counts the ends. The first call of any type blocks until the test has asked for the stop,
    // then sleeps 50 ms, so the stop reaches a job that is inside its first report.
    ConvertCallBack hold = [](int type, int, void* user) {
        auto* h = static_cast<Holder*>(user);
        if (type == CAVConvert::kEnd) ++h->ends;
        // The post-increment returns the old value, so only the very first call waits.
        if (h->calls++ == 0) {
            while (!h->stopAsked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    ASSERT_EQ(AVPLAY_SetConvertCallBack(job, &holder, hold), 0);
    ASSERT_EQ(AVPLAY_StartConvert(job, 0, recording.options.seconds * 1000, m_out.c_str(), 40), 0);
    while (holder.calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Releases the first report; StopConvert is then called while that report is still sleeping.
    holder.stopAsked = true;
    EXPECT_EQ(AVPLAY_StopConvert(job), 0);
    // No end may be reported by the time StopConvert returns.
    EXPECT_EQ(holder.ends, 0);
    // Not whole: nothing of it stays, under its name or any other.
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
    // Closing a stopped job must not report an end either.
    EXPECT_EQ(holder.ends, 0);
}

TEST_F(Convert, AnOutputThatCannotBeCreatedFailsAtStart)
{
    const Recording& recording = FourChannels();
    Files files = ChannelsOf(recording, 1);
    // Three outputs that cannot be created: one in a folder that does not exist, an empty path,
    // and the folder itself.
    for (const std::string& out : {m_dir.Folder() + "missing/out.mp4", std::string(), m_dir.Folder()}) {
        CAVConvert* job = nullptr;
        ASSERT_EQ(AVPLAY_OpenConvert(kPlugin, files.paths, files.channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job),
                  0);
        ASSERT_EQ(AVPLAY_SetConvertCallBack(job, &m_reports, &Reports::Take), 0);
        // Each start must refuse with 1; the failure is returned, not reported through the
        // callback.
        EXPECT_EQ(AVPLAY_StartConvert(job, 0, 1000, out.c_str(), 40), 1) << out;
        // Closing still succeeds after a refused start, and each iteration opens a fresh job.
        EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
    }
    std::lock_guard guard(m_reports.lock);
    // No iteration may call the callback at all.
    EXPECT_TRUE(m_reports.calls.empty());
}

// On a full disk a conversion, copied or merged, fails as soon as a write
// does not reach the file, says so, and leaves nothing under the output's
// name (no MP4 without its index).
TEST_F(Convert, AConversionOntoAFullDiskFailsAndLeavesNothing)
{
    const Recording& recording = FourChannels();
    // Once with a single input and once with four, both with merge flag 1.
    for (const int count : {1, 4}) {
        Files files = ChannelsOf(recording, count);
        // A new full disk for each iteration, so the second run does not see the first run's
        // state.
        testsupport::FullDisk disk(4096);
        SCOPED_TRACE(testing::Message() << count << " channels, " << disk.Kind());
        // A fresh Reports per iteration, so the counts below cover this run only.
        Reports reports;
        CAVConvert* job = nullptr;
        ASSERT_EQ(AVPLAY_OpenConvert(kPlugin, files.paths, files.channels, count, 1, 0, nullptr, 0, nullptr,
                                     nullptr, &job),
                  0);
        ASSERT_EQ(AVPLAY_SetConvertCallBack(job, &reports, &Reports::Take), 0);
        // The disk is filled after the open and before the start; the start still returns 0, and
        // the failure must come through the callback.
        disk.Fill();
        const std::string out = disk.Folder() + "out.mp4";
        ASSERT_EQ(AVPLAY_StartConvert(job, 0, recording.options.seconds * 1000, out.c_str(), 40), 0);
        EXPECT_TRUE(reports.WaitForEnd());
        EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
        // Exactly one failure and no end.
        EXPECT_EQ(reports.Count(CAVConvert::kFailed), 1);
        EXPECT_EQ(reports.Count(CAVConvert::kEnd), 0);
        // Nothing under any name may remain on the disk.
        EXPECT_TRUE(std::filesystem::is_empty(disk.Path()));
    }
}

TEST_F(Convert, AnOutputPathTakenByAFileOrALinkIsRefusedAndLeftAsItIs)
{
    const Recording& recording = FourChannels();
    Files files = ChannelsOf(recording, 1);
    const std::string target = m_dir.Folder() + "evidence.txt";
    testsupport::WriteFile(target, "keep");
    const std::string file = m_dir.Folder() + "taken.mp4";
    testsupport::WriteFile(file, "keep too");
    const std::string link = m_dir.Folder() + "link.mp4";
    // A link to an existing file of the user's, whose contents must survive.
    std::filesystem::create_symlink(target, link);
    const std::string dangling = m_dir.Folder() + "dangling.mp4";
    // A dangling link; following it would create made-through-the-link.mp4, which is checked to
    // stay absent.
    std::filesystem::create_symlink(m_dir.Folder() + "made-through-the-link.mp4", dangling);
    // An empty file of the user's is no name reserved for the output.
    const std::string empty = m_dir.Folder() + "empty.mp4";
    testsupport::WriteFile(empty, "");
    // Each existing name is refused at start with 1, including the empty file, which is also left
    // in place.
    for (const std::string& out : {file, link, dangling, empty}) {
        CAVConvert* job = nullptr;
        ASSERT_EQ(AVPLAY_OpenConvert(kPlugin, files.paths, files.channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job),
                  0);
        // No callback is set, so a refusal can only show in the return value.
        EXPECT_EQ(AVPLAY_StartConvert(job, 0, 1000, out.c_str(), 40), 1) << out;
        EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
    }
    EXPECT_EQ(testsupport::ReadFile(target), "keep");
    EXPECT_EQ(testsupport::ReadFile(file), "keep too");
    // The link itself must still be a link, not a file replaced in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Folder() + "made-through-the-link.mp4"));
    EXPECT_TRUE(std::filesystem::exists(empty));

    // A name this process reserved for the output is taken.
    std::string reserved;
    // CreateUniqueFile puts the name it made into `reserved`; that file is open and owned by this
    // process.
    ASSERT_TRUE(CreateUniqueFile(m_dir.Folder() + "reserved", ".mp4", 0, reserved).IsOpen());
    // A name this process reserved is written over. ConvertFirst asserts that the start returns 0
    // and waits for the end.
    ASSERT_NO_FATAL_FAILURE(ConvertFirst(files, 1000, reserved));
    EXPECT_EQ(m_reports.Count(CAVConvert::kEnd), 1);
    EXPECT_NE(Find(ReadMp4(reserved), AVMEDIA_TYPE_VIDEO), nullptr);
}

TEST_F(Convert, OpensRefuseWhatTheyCannotServe)
{
    const Recording& recording = FourChannels();
    char paths[17][MAX_PATH] = {};
    int channels[17] = {};
    for (auto& path : paths) std::strncpy(path, recording.written.path.c_str(), MAX_PATH - 1);
    CAVConvert* job = nullptr;
    // Seventeen inputs, one more than the sixteen the grid test uses, are refused.
    EXPECT_EQ(AVPLAY_OpenConvert(kPlugin, paths, channels, 17, 1, 0, nullptr, 0, nullptr, nullptr, &job), 1);
    // A count of zero is refused as well.
    EXPECT_EQ(AVPLAY_OpenConvert(kPlugin, paths, channels, 0, 1, 0, nullptr, 0, nullptr, nullptr, &job), 1);
    char missing[1][MAX_PATH] = {"/nonexistent/R20240301-090000N_025_1.264"};
    EXPECT_EQ(AVPLAY_OpenConvert(kPlugin, missing, channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job), 1);
    // After the failed opens, `job` is still null.
    EXPECT_EQ(job, nullptr);
    // A null handle answers 1 for start and close.
    EXPECT_EQ(AVPLAY_StartConvert(nullptr, 0, 1000, m_out.c_str(), 40), 1);
    EXPECT_EQ(AVPLAY_CloseConvert(nullptr), 1);

    // The text form: counts beyond the pieces given are cut to them.
    int width = 0, height = 0;
    // The plug-in name is given with ";1;2" appended.
    const std::string pluginText = std::string(kPlugin) + ";1;2";
    // A count of 5 with the single channel text "1" and one path: the open succeeds and reports
    // one channel's size.
    ASSERT_EQ(AVPLAY_OpenConvertEx(pluginText.c_str(), recording.written.path.c_str(), "1", 5, 1, 7, "secret", 9,
                                   &width, &height, &job),
              0);
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);
    EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
    // An empty path and an empty channel text are refused.
    EXPECT_EQ(AVPLAY_OpenConvertEx(kPlugin, "", "", 1, 0, 0, "", 0, nullptr, nullptr, &job), 1);
    // A null path is refused even when the channel text is valid.
    EXPECT_EQ(AVPLAY_OpenConvertEx(kPlugin, nullptr, "0", 1, 0, 0, "", 0, nullptr, nullptr, &job), 1);
}

TEST_F(Convert, RepeatedPicturesGetTheirOwnTimes)
{
    // Two channels of 30 pictures 40 ms apart, with a jump of 200 ms after
    // the 20th: at a frame interval of 40 ms the merged picture is written 5
    // times there, each at its own time.
    using namespace daxfixture;
    const int64_t start = RecorderSeconds(2024, 3, 1, 10, 0, 0);
    DaxRecording recording;
    recording.startSeconds = start;
    recording.endSeconds = start + 2;
    recording.mediaChannels = 3;
    const auto pictures = testkit::EncodeVideo(testkit::VideoOptions{.gop = 10}, 30);
    for (int i = 0; i < 30; ++i) {
        // Times are in microseconds. Pictures 0 to 19 fall at 0 to 760 ms; from picture 20 on, 160
        // ms is added, so picture 20 is at 960 ms, 200 ms after picture 19.
        const int64_t pts = start * 1000000 + i * 40000 + (i >= 20 ? 160000 : 0);
        // Channel 1 first: a seek lands on the first channel's key frame
        // and passes over what lies before it in the file.
        for (int channel = 1; channel >= 0; --channel)
            recording.frames.push_back({pictures[i].key ? DaxFrameType::Key : DaxFrameType::Video, channel, pts,
                                        pictures[i].bytes});
    }
    // channelMask 3 names channels 0 and 1, matching the two channels written.
    const std::string path = m_dir.Folder() + DaxFileName({.year = 2024, .month = 3, .day = 1, .hour = 10,
                                                           .channelMask = 3});
    WriteDaxFile(path, recording);

    char paths[2][MAX_PATH] = {};
    int channels[2] = {0, 1};
    for (auto& p : paths) std::strncpy(p, path.c_str(), MAX_PATH - 1);
    CAVConvert* job = nullptr;
    // Two inputs merged, main index 0.
    ASSERT_EQ(AVPLAY_OpenConvert(kPlugin, paths, channels, 2, 1, 0, nullptr, 0, nullptr, nullptr, &job), 0);
    ASSERT_EQ(AVPLAY_SetConvertCallBack(job, &m_reports, &Reports::Take), 0);
    ASSERT_EQ(AVPLAY_StartConvert(job, 0, 2000, m_out.c_str(), 40), 0);
    ASSERT_TRUE(m_reports.WaitForEnd());
    ASSERT_EQ(AVPLAY_CloseConvert(job), 0);

    const std::vector<Stream> streams = ReadMp4(m_out);
    const Stream* video = Find(streams, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    // The two channels' pictures are expected side by side: 128 × 48.
    EXPECT_EQ(video->width, 2 * 64);
    EXPECT_EQ(video->height, 48);
    // The gap from 760 to 960 ms has room for 4 more pictures at 800, 840, 880 and 920 ms, so 30 +
    // 4 = 34 packets.
    EXPECT_EQ(video->packets, 30 + 4);
    // The last picture is at 29 × 40 + 160 = 1320 ms; one more 40-ms frame gives 1.36 s.
    EXPECT_NEAR(video->seconds, 1.36, 0.05);
}

TEST_F(Convert, FilesOfOneChannelAreConvertedOneAfterAnother)
{
    testsupport::TempDir folder;
    // One day with two recordings of 2 s each on a single channel.
    const auto written = daxfixture::WriteDemoFolder(
        folder.Path(), daxfixture::DemoOptions{.days = 1, .recordingsPerDay = 2, .seconds = 2, .channels = 1,
                                               .soundChannel = 0, .width = 176, .height = 144});
    ASSERT_EQ(written.size(), 2U);
    char paths[2][MAX_PATH] = {};
    for (size_t i = 0; i < 2; ++i) std::strncpy(paths[i], written[i].path.c_str(), MAX_PATH - 1);
    CAVConvert* job = nullptr;
    // Two files are passed, with channel 0 and merge 0.
    ASSERT_EQ(AVPLAY_OpenConvertMerge(kPlugin, paths, 0, 2, 0, nullptr, 0, &job), 0);
    ASSERT_EQ(AVPLAY_SetConvertCallBack(job, &m_reports, &Reports::Take), 0);
    // The end given is 2000 ms, yet the checks below expect both files, about 4 s in all.
    ASSERT_EQ(AVPLAY_StartConvert(job, 0, 2000, m_out.c_str(), 40), 0);
    ASSERT_TRUE(m_reports.WaitForEnd());
    ASSERT_EQ(AVPLAY_CloseConvert(job), 0);
    ExpectProgressToTheEnd();
    const std::vector<int> progress = m_reports.Progress();
    // A report of exactly 50 must appear among the progress values.
    EXPECT_NE(std::find(progress.begin(), progress.end(), 50), progress.end());

    const std::vector<Stream> streams = ReadMp4(m_out);
    const Stream* video = Find(streams, AVMEDIA_TYPE_VIDEO);
    const Stream* audio = Find(streams, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    // Every frame of both files is kept, in order: the counts add up.
    EXPECT_EQ(video->packets, written[0].videoFrames + written[1].videoFrames);
    EXPECT_NEAR(video->seconds, 4, 0.2);
    EXPECT_NEAR(audio->seconds, 4, 0.3);
}

namespace {

// One channel of 8 s of pictures; its sound (a 1 kHz tone, G.711 A-law) and
// its GPS readings (one a second) begin later.
daxfixture::DaxRecording LateTracks(int64_t start, int soundFromMs, int gpsFromMs)
{
    using namespace daxfixture;
    DaxRecording recording;
    recording.startSeconds = start;
    // Eight seconds: 200 pictures, 40 ms apart, with a key frame every 25.
    recording.endSeconds = start + 8;
    const auto pictures = testkit::EncodeVideo(testkit::VideoOptions{.gop = 25}, 200);
    const auto sound = testkit::EncodeSound(testkit::SoundOptions{}, 200);
    for (int i = 0; i < 200; ++i) {
        const int ms = 40 * i;
        // The time in microseconds: the start in seconds × 1000000, plus ms × 1000.
        const int64_t pts = start * 1000000 + int64_t{ms} * 1000;
        recording.frames.push_back({pictures[i].key ? DaxFrameType::Key : DaxFrameType::Video, 0, pts,
                                    pictures[i].bytes});
        // A sound frame goes with each picture from soundFromMs on.
        if (ms >= soundFromMs) recording.frames.push_back({DaxFrameType::Audio, 0, pts, sound.frames[i].bytes});
        // GPS comes only at whole seconds from gpsFromMs. With 6000 it falls at 6000 and 7000 ms,
        // two readings; with 0 it falls at 0 to 7000, eight readings.
        if (ms >= gpsFromMs && ms % 1000 == 0)
            recording.frames.push_back({DaxFrameType::Info, 0, pts, GpsData({.latitude = 48.85, .longitude = 2.35})});
    }
    return recording;
}

} // namespace

TEST_F(Convert, SoundAndGpsThatBeginLateKeepTheirPlaceAgainstThePicture)
{
    struct Case
    {
        int soundFromMs;
        int gpsFromMs;
    };
    // 2 s: the sound keeps its distance from the first key frame. 6 s: later
    // than the output would hold its start for tracks it was not told of.
    for (const Case c : {Case{2000, 0}, Case{6000, 6000}}) {
        SCOPED_TRACE(c.soundFromMs);
        // The previous case's output is removed, because an existing file at the output path is
        // refused at start.
        std::filesystem::remove(m_out);
        const int64_t start = daxfixture::RecorderSeconds(2024, 3, 1, 10, 0, 0);
        const std::string path = m_dir.Folder() + daxfixture::DaxFileName({.year = 2024, .month = 3, .day = 1,
                                                                            .hour = 10, .channelMask = 1});
        daxfixture::WriteDaxFile(path, LateTracks(start, c.soundFromMs, c.gpsFromMs));
        // A default Files keeps channels[0] at 0 and leaves the other slots empty.
        Files files;
        std::strncpy(files.paths[0], path.c_str(), MAX_PATH - 1);
        CAVConvert* job = nullptr;
        ASSERT_EQ(AVPLAY_OpenConvert(kPlugin, files.paths, files.channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job),
                  0);
        // A Reports per case, so the counts are this case's alone.
        Reports reports;
        ASSERT_EQ(AVPLAY_SetConvertCallBack(job, &reports, &Reports::Take), 0);
        ASSERT_EQ(AVPLAY_StartConvert(job, 0, 8000, m_out.c_str(), 40), 0);
        ASSERT_TRUE(reports.WaitForEnd());
        EXPECT_EQ(reports.Count(CAVConvert::kEnd), 1);
        ASSERT_EQ(AVPLAY_CloseConvert(job), 0);

        const std::vector<Stream> streams = ReadMp4(m_out);
        const Stream* text = Find(streams, AVMEDIA_TYPE_SUBTITLE);
        ASSERT_NE(text, nullptr);
        // (8000 − gpsFromMs) / 1000: for example 8 readings for 0 and 2 for 6000, matching
        // LateTracks.
        EXPECT_EQ(text->samples.size(), static_cast<size_t>((8000 - c.gpsFromMs) / 1000));
        EXPECT_NE(Find(streams, AVMEDIA_TYPE_AUDIO), nullptr);
        const Starts starts = PictureAndSoundStarts(m_out);
        EXPECT_EQ(starts.pictureMs, 0);
        // The sound must start soundFromMs after the picture, within 25 ms, one frame's length.
        EXPECT_NEAR(static_cast<double>(starts.soundMs - starts.pictureMs), c.soundFromMs, 25);
        ASSERT_FALSE(text->sampleMs.empty());
        // The first text sample must stand at gpsFromMs, within 25 ms.
        EXPECT_NEAR(static_cast<double>(text->sampleMs.front()), c.gpsFromMs, 25);
    }
}

TEST_F(Convert, NinetyFilesOfOneChannelAreConvertedOneAfterAnother)
{
    // 90 files of one second each, the way a batch by channel and time
    // gathers a recorder's short files.
    using namespace daxfixture;
    constexpr int kFiles = 90;
    const auto pictures = testkit::EncodeVideo(testkit::VideoOptions{.gop = 25}, 25);
    const int64_t start = RecorderSeconds(2024, 3, 1, 10, 0, 0);
    // The arrays in the vector lie one after another, which lets the cast below pass them as
    // char(*)[MAX_PATH].
    std::vector<std::array<char, MAX_PATH>> paths(kFiles);
    for (int f = 0; f < kFiles; ++f) {
        DaxRecording recording;
        // Each file starts one second after the one before, with 25 pictures 40 ms apart.
        recording.startSeconds = start + f;
        recording.endSeconds = start + f + 1;
        for (int i = 0; i < 25; ++i)
            recording.frames.push_back({pictures[i].key ? DaxFrameType::Key : DaxFrameType::Video, 0,
                                        (start + f) * 1000000 + int64_t{i} * 40000, pictures[i].bytes});
        // Names differ by minute and second: file 75 gets minute 1, second 15.
        const std::string path = m_dir.Folder() + DaxFileName({.year = 2024, .month = 3, .day = 1, .hour = 10,
                                                               .minute = f / 60, .second = f % 60});
        WriteDaxFile(path, recording);
        std::strncpy(paths[static_cast<size_t>(f)].data(), path.c_str(), MAX_PATH - 1);
    }
    CAVConvert* job = nullptr;
    ASSERT_EQ(AVPLAY_OpenConvertMerge(kPlugin, reinterpret_cast<char(*)[MAX_PATH]>(paths.data()), 0, kFiles, 0,
                                      nullptr, 0, &job),
              0);
    ASSERT_EQ(AVPLAY_SetConvertCallBack(job, &m_reports, &Reports::Take), 0);
    // The end given is 1000 ms, yet all 90 files are expected in the output.
    ASSERT_EQ(AVPLAY_StartConvert(job, 0, 1000, m_out.c_str(), 40), 0);
    ASSERT_TRUE(m_reports.WaitForEnd());
    ASSERT_EQ(AVPLAY_CloseConvert(job), 0);
    ExpectProgressToTheEnd();

    const std::vector<Stream> streams = ReadMp4(m_out);
    const Stream* video = Find(streams, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    // 90 files × 25 pictures = 2250 packets.
    EXPECT_EQ(video->packets, kFiles * 25);
    EXPECT_NEAR(video->seconds, kFiles, 0.1);
}

TEST_F(Convert, OpensWithoutAPluginNameTryEveryPlugin)
{
    const Recording& recording = FourChannels();
    Files files = ChannelsOf(recording, 2);
    CAVConvert* job = nullptr;
    int widths[2] = {}, heights[2] = {};
    // A null plug-in name; the second channel's width is still reported.
    ASSERT_EQ(AVPLAY_OpenConvert(nullptr, files.paths, files.channels, 2, 1, 0, nullptr, 0, widths, heights, &job), 0);
    EXPECT_EQ(widths[1], 176);
    EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
    // The file-merging open also accepts a null plug-in name.
    ASSERT_EQ(AVPLAY_OpenConvertMerge(nullptr, files.paths, 0, 2, 0, nullptr, 0, &job), 0);
    EXPECT_EQ(AVPLAY_CloseConvert(job), 0);
}

TEST_F(Convert, HandlesNotHandedOutOrClosedAnswerOne)
{
    const Recording& recording = FourChannels();
    Files files = ChannelsOf(recording, 1);
    CAVConvert* job = nullptr;
    ASSERT_EQ(AVPLAY_OpenConvert(kPlugin, files.paths, files.channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job), 0);
    ASSERT_EQ(AVPLAY_CloseConvert(job), 0);
    CGPSDataSeparation* separation = nullptr;
    // A GPS separation is opened with a null plug-in name and closed right away.
    ASSERT_EQ(AVPLAY_OpenGPSDataSeparation(nullptr, recording.written.path.c_str(), 0, nullptr, &separation), 0);
    ASSERT_EQ(AVPLAY_CloseSeparation(separation), 0);

    int notHandedOut = 0;
    // Two handles: the closed job and the address of a local int never handed out. Every call must
    // answer 1.
    for (CAVConvert* h : {job, reinterpret_cast<CAVConvert*>(&notHandedOut)}) {
        EXPECT_EQ(AVPLAY_SetConvertCallBack(h, &m_reports, &Reports::Take), 1);
        EXPECT_EQ(AVPLAY_StartConvert(h, 0, 1000, m_out.c_str(), 40), 1);
        EXPECT_EQ(AVPLAY_StopConvert(h), 1);
        EXPECT_EQ(AVPLAY_CloseConvert(h), 1);
    }
    for (CGPSDataSeparation* h : {separation, reinterpret_cast<CGPSDataSeparation*>(&notHandedOut)}) {
        EXPECT_EQ(AVPLAY_SetGPSDataMsgCallBack(h, nullptr, nullptr), 1);
        EXPECT_EQ(AVPLAY_SetGPSDataFrameCallBack(h, nullptr, nullptr), 1);
        EXPECT_EQ(AVPLAY_StartSeparation(h), 1);
        EXPECT_EQ(AVPLAY_StopSeparation(h), 1);
        EXPECT_EQ(AVPLAY_CloseSeparation(h), 1);
    }
    // The int behind the handle that was never handed out is still 0, so no call wrote through it.
    EXPECT_EQ(notHandedOut, 0);
}

TEST_F(Convert, ASoundThatCannotReachTheFileIsReportedNotDone)
{
    // Sound frames whose voice head claims more than they hold: nothing
    // decodes, the file gets no sound track, and the job says so in place
    // of its end.
    using namespace daxfixture;
    // Sound and GPS from the first picture on; only the sound frames are altered below.
    DaxRecording recording = LateTracks(RecorderSeconds(2024, 3, 1, 10, 0, 0), 0, 0);
    for (DaxFrame& frame : recording.frames) {
        if (frame.type != DaxFrameType::Audio) continue;
        frame.data = {0x00, 0x01, 0xFF, 0x00};
        frame.data.resize(24, 0x11);
    }
    // A file name without a channel mask.
    const std::string path = m_dir.Folder() + DaxFileName({.year = 2024, .month = 3, .day = 1, .hour = 10});
    WriteDaxFile(path, recording);
    Files files;
    std::strncpy(files.paths[0], path.c_str(), MAX_PATH - 1);
    ASSERT_NO_FATAL_FAILURE(ConvertFirst(files, 8000, m_out));
    // Instead of an end, the job reports one failure.
    EXPECT_EQ(m_reports.Count(CAVConvert::kEnd), 0);
    EXPECT_EQ(m_reports.Count(CAVConvert::kFailed), 1);
    // What could be written is there.
    EXPECT_NE(Find(ReadMp4(m_out), AVMEDIA_TYPE_VIDEO), nullptr);
}
