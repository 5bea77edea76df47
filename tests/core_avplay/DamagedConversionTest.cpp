// Damaged recordings of the recorder families through a copy of the core,
// played and converted: the conversion of a channel holds every picture
// play shows in time, at the time play shows it, and its end tells of the
// damage passed over. Pictures are judged by what they show (the moving
// bars of the fixture's encoder tell which picture of the recording they
// are) and by their times as a player reads the output.

#include "ConvertedChannel.h"
#include "DamagedCopy.h"
#include "NirkDemo.h"
#include "PlaySeen.h"
#include "PluginTestSupport.h"
#include "QorDemo.h"
#include "SvrDemo.h"
#include "VideoEncoder.h"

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

INSTANTIATE_TEST_SUITE_P(Families, DamagedConversion, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });
