// Damaged recordings of the recorder families through a copy of the core,
// played and converted: the conversion of a channel holds every picture
// play shows in time, at the time play shows it, and its end tells of the
// damage passed over; data moved far out of its place (a block traded with
// the file's last one, the bytes before a place written again there) shows
// no picture at another time than its own, and what it cost is told in the
// recording's seconds. Pictures are judged by what they show (the moving
// bars of the fixture's encoder tell which picture of the recording they
// are) and by their times as a player reads the output.

#include "ConvertedChannel.h"
#include "DamagedCopy.h"
#include "NirkDemo.h"
#include "PlaySeen.h"
#include "PluginTestSupport.h"
#include "QorDemo.h"
#include "ReportedProblems.h"
#include "SvrDemo.h"
#include "VideoEncoder.h"
#include "ZekDemo.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace avplaytest;

namespace {

constexpr int kSeconds = 8;
constexpr int kWidth = 640; // the bars repeat every kWidth / 2 pictures
constexpr int kHeight = 360;
constexpr int64_t kFrameUs = 40000;

// Which picture of the recording a decoded picture shows (modulo kWidth /
// 2), from the middle row of its bars; nothing when it shows none of them
// (a picture decoded from damaged data).
std::optional<int> PictureShown(const uint8_t* y, int stride, int width, int height)
{
    if (width != kWidth || height <= 0) return std::nullopt;
    const uint8_t* row = y + static_cast<ptrdiff_t>(height / 2) * stride;
    std::optional<int> best;
    int bestDifference = INT32_MAX;
    for (int index = 0; index < kWidth / 2; ++index) {
        int difference = 0;
        for (int x = 0; x < kWidth; ++x)
            difference += std::abs(row[x] - testkit::BarColourAt(kWidth, index, x).y);
        if (difference < bestDifference) {
            bestDifference = difference;
            best = index;
        }
    }
    // A few grey levels off on average: the encoder's loss, not another picture.
    if (bestDifference > 4 * kWidth) return std::nullopt;
    return best;
}

// A picture shown: its time (ms from the recording's first picture) and
// which picture of the recording it shows.
struct Picture
{
    int64_t ms = 0;
    std::optional<int> shows;
};

struct Played
{
    std::mutex lock;
    std::vector<Picture> pictures; // in the order shown
    int64_t beginPts = 0;
    int ends = 0;

    static int __stdcall OnPicture(int, const uint8_t* y, int yStride, const uint8_t*, const uint8_t*, int,
                                   int width, int height, int64_t pts, int, void* user)
    {
        auto* self = static_cast<Played*>(user);
        std::lock_guard guard(self->lock);
        self->pictures.push_back({(pts - self->beginPts) / 1000, PictureShown(y, yStride, width, height)});
        return 0;
    }
    static int __stdcall OnEnd(int, void* user)
    {
        auto* self = static_cast<Played*>(user);
        std::lock_guard guard(self->lock);
        ++self->ends;
        return 0;
    }
};

// The file played alone at normal speed to its end: its pictures in the
// order shown.
std::vector<Picture> Play(CoreCopy& core, const char* plugin, const std::string& file, int64_t beginPts)
{
    _tagRecGroup group{};
    std::strncpy(group.path[0], file.c_str(), MAX_PATH - 1);
    group.count = 1;
    HWND wnd = RegisterWindow(nullptr, {});
    SetWindowClientSize(wnd, kWidth, kHeight);
    Played played;
    played.beginPts = beginPts;
    CMulPlay* handle = nullptr;
    if (core.OpenFile(plugin, group.path, group.channel, &wnd, 1, nullptr, 0, 0, &handle) == 0) {
        core.SetDecCallBack(handle, &played, &Played::OnPicture);
        core.SetEndCallBack(handle, &played, &Played::OnEnd);
        core.Play(handle);
        EXPECT_TRUE(WaitFor(
            [&] {
                std::lock_guard guard(played.lock);
                return played.ends > 0;
            },
            120000));
        core.CloseFile(handle);
    }
    UnregisterWindow(wnd);
    std::lock_guard guard(played.lock);
    return played.pictures;
}

// The pictures of an MP4 file as a player shows them (edit lists applied,
// the times of decoded pictures as FFmpeg tells them), and the reordering
// its video claims (the pictures a decoder holds back).
struct Converted
{
    std::map<int64_t, std::optional<int>> shown;
    int reordering = -1;
};

Converted Decode(const std::string& path)
{
    Converted converted;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return converted;
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;
    if (video >= 0) {
        const AVCodecParameters* p = format->streams[video]->codecpar;
        converted.reordering = p->video_delay;
        decoder = avcodec_alloc_context3(avcodec_find_decoder(p->codec_id));
        avcodec_parameters_to_context(decoder, p);
        avcodec_open2(decoder, nullptr, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const int64_t ms = av_rescale_q(frame->best_effort_timestamp, format->streams[video]->time_base,
                                            AVRational{1, 1000});
            converted.shown[ms] =
                PictureShown(frame->data[0], frame->linesize[0], frame->width, frame->height);
        }
    };
    while (decoder != nullptr && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(decoder, packet) == 0) drain();
        av_packet_unref(packet);
    }
    if (decoder != nullptr) {
        avcodec_send_packet(decoder, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return converted;
}

// Whether the picture shows the recording's picture of its time, the
// recording's first picture showing `first`.
bool AtItsTime(int64_t ms, const std::optional<int>& shows, int first)
{
    const int64_t index = first + (ms * 1000 + kFrameUs / 2) / kFrameUs;
    return shows && *shows == index % (kWidth / 2);
}

// The pictures that come late in the reading (after a picture of a later
// or the same time): play shows them at once when they come, as a player
// shows any picture that comes late.
std::set<int64_t> ReadLate(const char* library, const std::string& file, int64_t beginPts)
{
    PluginHost host(library);
    plugintest::Reader reader(host, file, 0);
    std::set<int64_t> late;
    int64_t latest = INT64_MIN;
    for (const plugintest::Frame& frame : plugintest::ReadAll(host, reader.Handle())) {
        if (frame.type != REC_FRAME_KEY_VIDEO && frame.type != REC_FRAME_VIDEO) continue;
        if (frame.pts <= latest) late.insert((frame.pts - beginPts) / 1000);
        latest = std::max(latest, frame.pts);
    }
    return late;
}

struct Written
{
    std::string file;
    int64_t beginPts = 0;
    size_t framesAt = 0; // where its frames begin
};

struct Family
{
    const char* name;
    const char* subFolder;
    const char* plugin;
    const char* library;
    std::function<Written(const fs::path&)> write;
};

void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.name;
}

const Family kFamilies[] = {
    {"Grec", "avfile_qor", "libmerrow_qor.so", QOR_PLUGIN,
     [](const fs::path& folder) {
         const auto files = qorfixture::WriteQorDemo(
             folder,
             {.channels = 1, .seconds = kSeconds, .width = kWidth, .height = kHeight, .sound = false});
         return Written{files[0].path.string(), files[0].beginPts, 10752};
     }},
    {"Svr", "avfile_molk", "libmerrow_molk.so", MOLK_PLUGIN,
     [](const fs::path& folder) {
         const auto group = molkfixture::WriteSvrDemoGroup(
             folder, {.seconds = kSeconds, .channels = 1, .width = kWidth, .height = kHeight});
         return Written{group.channels[0].path.string(), group.beginPts, 0x10000};
     }},
    {"DeviceTypedH264", "avfile_nirk", "libmerrow_nirk.so", NIRK_PLUGIN,
     [](const fs::path& folder) {
         const auto group = nirkfixture::WriteNirkDemoGroup(
             folder, {.seconds = kSeconds, .channels = 1, .width = kWidth, .height = kHeight});
         return Written{group.channels[0].path.string(), group.beginPts, 0x10000};
     }},
    {"Hdt", "avfile_zek", "libmerrow_zek.so", ZEK_PLUGIN,
     [](const fs::path& folder) {
         const auto files = zekfixture::WriteZekDemo(
             folder, {.channels = 1, .seconds = kSeconds, .width = kWidth, .height = kHeight});
         return Written{files[0].path.string(), files[0].beginPts, 200040};
     }},
};

class DamagedConversion : public ::testing::TestWithParam<Family>
{
};

} // namespace

// Two 2 KiB blocks a third into the frames swapped, less than a second of
// pictures apart: the readers deliver the frames as they lie (no jump a
// second long tells them out of place), so play shows the pictures moved
// behind later ones late, at once, as it shows any picture that comes late.
// The conversion does the same: every picture play shows in time is in the
// output at that time, showing the same, and the output does not claim to
// reorder its pictures (a player would hold every later picture back).
TEST_P(DamagedConversion, HoldsEveryPicturePlayShowsInTime)
{
    const Family& family = GetParam();
    testsupport::TempDir demo;
    const Written written = family.write(demo.Path());
    const std::string whole = testsupport::ReadFile(written.file);
    constexpr size_t kBlock = 2048;
    const size_t perSecond = (whole.size() - written.framesAt) / kSeconds;
    const size_t at = written.framesAt + (whole.size() - written.framesAt) / 3;
    testsupport::WriteFile(written.file,
                           testsupport::Swapped(whole, at, at + kBlock + perSecond / 4, kBlock));
    CoreCopy core({{family.subFolder, family.plugin, family.library}});

    const std::vector<Picture> played = Play(core, family.plugin, written.file, written.beginPts);
    ASSERT_FALSE(played.empty());
    ASSERT_TRUE(played.front().shows) << "the first picture is intact";
    const int first = *played.front().shows;
    const std::string out = demo.Folder() + "out.mp4";
    const std::optional<_tagConvertEnd> end =
        ConvertChannel(core, family.plugin, written.file, 0, kSeconds * 1000, out);
    ASSERT_TRUE(end);
    EXPECT_GT(end->damagedRanges, 0);
    const Converted converted = Decode(out);
    EXPECT_EQ(converted.reordering, 0);

    const std::set<int64_t> late = ReadLate(family.library, written.file, written.beginPts);
    int inTime = 0;
    for (const Picture& picture : played) {
        if (late.count(picture.ms) != 0 || !AtItsTime(picture.ms, picture.shows, first)) continue;
        ++inTime;
        const auto held = converted.shown.find(picture.ms);
        EXPECT_TRUE(held != converted.shown.end() && held->second == picture.shows) << picture.ms;
    }
    EXPECT_FALSE(late.empty()) << "the damage moved pictures behind later ones";
    EXPECT_GT(inTime, kSeconds * 25 / 2);
}

namespace {

// Data moved far out of its place in the frames of a file, whose frames
// begin at `framesAt`.
struct Moved
{
    const char* name;
    std::function<std::string(std::string, size_t framesAt)> apply;
};

const Moved kMoved[] = {
    {"a block traded with the file's last one",
     [](std::string bytes, size_t framesAt) {
         const size_t frames = bytes.size() - framesAt;
         const size_t block = frames / 10;
         return testsupport::Swapped(std::move(bytes), framesAt + frames / 5, framesAt + frames - block,
                                     block);
     }},
    {"the bytes before a place written again there",
     [](std::string bytes, size_t framesAt) {
         const size_t frames = bytes.size() - framesAt;
         const size_t at = framesAt + frames / 2;
         return testsupport::CopiedFrom(std::move(bytes), at - frames / 8, frames / 8, at, false);
     }},
};

// Whether a picture at `ms` lies in a span of pictures told lost.
bool ToldLost(const std::vector<ReadProblem>& told, int64_t ms)
{
    return std::any_of(told.begin(), told.end(), [&](const ReadProblem& p) {
        return p.reason.code == ReasonCode::PicturesLost && p.reason.Figure(0) < ms &&
               ms < p.reason.Figure(1);
    });
}

} // namespace

// Data moved far out of its place: play and the conversion show no picture
// at another time than its own, none twice and none behind one already
// shown (the moved pictures are neither crowded after the others nor shown
// late); each picture the conversion lacks up to the end the file opens
// with lies in a span told lost (but the one a damaged range cut into, one
// at most for each), a whole file is never told cut short, and the
// conversion tells it holds as far as its pictures reach.
TEST_P(DamagedConversion, ShowsNoPictureOfDataMovedFarAtAnotherTime)
{
    const Family& family = GetParam();
    for (const Moved& moved : kMoved) {
        SCOPED_TRACE(moved.name);
        testsupport::TempDir demo;
        const Written written = family.write(demo.Path());
        testsupport::WriteFile(written.file,
                               moved.apply(testsupport::ReadFile(written.file), written.framesAt));
        int fileMs = 0;
        {
            PluginHost host(family.library);
            plugintest::Reader reader(host, written.file, 0);
            _tagRecFileInfo info{};
            host.GetFileInfo(reader.Handle(), &info);
            fileMs = info.durationMs;
        }
        CoreCopy core({{family.subFolder, family.plugin, family.library}});
        testsupport::ReportedProblems reported;
        const std::vector<Picture> played = Play(core, family.plugin, written.file, written.beginPts);
        const std::string out = demo.Folder() + "out.mp4";
        const std::optional<_tagConvertEnd> end =
            ConvertChannel(core, family.plugin, written.file, 0, fileMs, out);
        ASSERT_TRUE(end);
        const std::vector<ReadProblem> told = reported.Take();
        ASSERT_FALSE(played.empty());
        ASSERT_TRUE(played.front().shows) << "the first picture is intact";
        const int first = *played.front().shows;

        // The damaged ranges told, each once (play and the conversion each
        // tell them).
        std::set<int64_t> ranges;
        for (const ReadProblem& problem : told) {
            EXPECT_NE(problem.reason.code, ReasonCode::CutShort) << DescribeReadProblem(problem);
            if (problem.kind == ReadProblemKind::Damaged) ranges.insert(problem.offset);
        }
        // A picture not its time's (where its own was not told lost) or
        // lacking untold: the one whose bytes a damaged range cut into at
        // most, for each (a reader takes a frame's length as told).
        const auto untold = [&](int64_t ms, const std::optional<int>& shows) {
            return !AtItsTime(ms, shows, first) && !ToldLost(told, ms);
        };
        std::set<int64_t> shown;
        int64_t latest = 0;
        int playedUntold = 0;
        for (const Picture& picture : played) {
            playedUntold += untold(picture.ms, picture.shows) ? 1 : 0;
            EXPECT_TRUE(shown.insert(picture.ms).second) << "played twice: " << picture.ms;
            EXPECT_GT(picture.ms, latest - 1000) << "played behind a later picture";
            latest = std::max(latest, picture.ms);
        }
        EXPECT_LE(playedUntold, static_cast<int>(ranges.size())) << "pictures played untold";
        const Converted converted = Decode(out);
        int convertedUntold = 0;
        for (const auto& [ms, shows] : converted.shown)
            convertedUntold += untold(ms, shows) ? 1 : 0;
        // Up to the end the file opens with, lacking untold.
        for (int64_t ms = 0; ms <= fileMs; ms += kFrameUs / 1000) {
            const auto held = converted.shown.find(ms);
            convertedUntold += held == converted.shown.end() && !ToldLost(told, ms) ? 1 : 0;
        }
        EXPECT_LE(convertedUntold, static_cast<int>(ranges.size())) << "pictures converted untold";
        ASSERT_FALSE(converted.shown.empty());
        EXPECT_GE(end->heldMs + 250, converted.shown.rbegin()->first) << "held as far as its pictures reach";
        EXPECT_GT(end->damagedRanges, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, DamagedConversion, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });
