// The partner recorders' recordings through libtalvore.so's exports: the
// demo group found, searched, opened and played to the end with every
// picture of its three channels and its GPS readings, and ASF recordings
// converted: from their start, with their sound heard with their pictures,
// and in part where a track is of a codec the player does not decode; ASF
// and AVI-like recordings with data out of its place played and converted
// with their intact pictures at their times.

#include "BremAsfTestSupport.h"
#include "ConvertedChannel.h"
#include "DamagedCopy.h"
#include "GroupPlay.h"
#include "MediaCheck.h"
#include "PartnerDemo.h"
#include "ReportedProblems.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <set>
#include <mutex>
#include <tuple>
#include <variant>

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

// The pictures of an MP4 file: time (ms) and bytes, in the order stored.
std::vector<std::pair<int64_t, std::string>> ConvertedPictures(const std::string& path)
{
    std::vector<std::pair<int64_t, std::string>> pictures;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return pictures;
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    while (video >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video)
            pictures.emplace_back(av_rescale_q(packet->pts, format->streams[video]->time_base, AVRational{1, 1000}),
                                  std::string(reinterpret_cast<const char*>(packet->data), packet->size));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return pictures;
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

    // Played to its end, each channel's pictures in order up to its last
    // (on a busy machine a channel fallen behind the clock goes on from a
    // later key frame); stepped, every picture.
    const GroupPlayed played = PlayGroup(core, plugin, groups[0], 160, 96, -1);
    ASSERT_TRUE(played.ended);
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        const std::vector<int64_t>& times = played.pictureTimes[static_cast<size_t>(channel)];
        const int frames = written[static_cast<size_t>(channel)].videoFrames;
        ASSERT_FALSE(times.empty());
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        EXPECT_EQ(times.back(), int64_t{frames - 1} * 40000) << "to the last picture";
        const auto stepped = StepThrough(core, plugin, written[static_cast<size_t>(channel)].path.string(), channel,
                                         160, 96);
        EXPECT_EQ(stepped.size(), static_cast<size_t>(frames));
    }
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
    const auto pictures = ConvertedPictures(out);
    ASSERT_EQ(pictures.size(), written.video.size());
    EXPECT_EQ(pictures.front().first, 0);
}

namespace {

struct Converted
{
    int endType = 0;
    _tagConvertEnd end{};
};

// Converts the file's channel 0 from startMs to endMs into `out`; the
// open's answer when it refuses.
std::variant<int, Converted> Convert(CoreCopy& core, const fs::path& path, int endMs, const std::string& out,
                                     int startMs = 0)
{
    char files[1][MAX_PATH] = {};
    std::snprintf(files[0], MAX_PATH, "%s", path.c_str());
    int channels[1] = {0};
    CAVConvert* job = nullptr;
    const int opened =
        core.OpenConvert("libmerrow_brem_asf.so", files, channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job);
    if (opened != 0) return opened;
    ConvertEnd end;
    EXPECT_EQ(core.SetConvertCallBack(job, &end, &ConvertEnd::Take), 0);
    EXPECT_EQ(core.StartConvert(job, startMs, endMs, out.c_str(), 40), 0);
    Converted converted;
    converted.endType = end.Wait();
    EXPECT_EQ(core.GetConvertEnd(job, &converted.end), 0);
    EXPECT_EQ(core.CloseConvert(job), 0);
    return converted;
}

// Seconds of pictures (a key frame each second) and of sound that beeps at
// each whole second, PCM and A-law in packets of `packetSamples`.
bremasffixture::AsfContent Beeping(bremasffixture::PartnerSound sound, int seconds = 4,
                                   int packetSamples = 320)
{
    bremasffixture::AsfContent content;
    content.video = testkit::EncodeVideo({.gop = 25}, seconds * 25);
    content.sound = sound;
    content.soundRate = sound == bremasffixture::PartnerSound::Aac ? 16000 : 8000;
    switch (sound) {
    case bremasffixture::PartnerSound::ALaw:
        content.audio = testkit::EncodeSound({.beepMs = 100, .samplesPerFrame = packetSamples},
                                             seconds * 8000 / packetSamples)
                            .frames;
        break;
    case bremasffixture::PartnerSound::LinearPcm: {
        const std::vector<int16_t> pcm = testkit::MakeTone(8000, 1, 1000, 0.5, seconds * 8000, 100);
        for (size_t at = 0; at < pcm.size(); at += static_cast<size_t>(packetSamples)) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data() + at);
            const size_t samples = std::min(pcm.size() - at, static_cast<size_t>(packetSamples));
            content.audio.push_back(
                {testkit::Bytes(bytes, bytes + 2 * samples), true, static_cast<int64_t>(at) * 125});
        }
        break;
    }
    default: {
        // Raw frames, as PC tools store AAC; the first is the encoder's
        // priming, which the tone follows.
        const testkit::SoundClip clip = testkit::EncodeSound(
            {.codec = testkit::SoundCodec::Aac, .sampleRate = 16000, .beepMs = 100}, seconds * 16000 / 1024);
        content.soundHeader = clip.config;
        for (testkit::MediaFrame frame : clip.frames) {
            frame.bytes.erase(frame.bytes.begin(), frame.bytes.begin() + 7);
            content.audio.push_back(frame);
        }
        break;
    }
    }
    return content;
}

} // namespace

// The conversion's sound is heard with its pictures: each beep at its
// second of the output within a few milliseconds (an AAC frame lasts 64 to
// 128 ms here), whether it is encoded again (PCM, A-law) or passed on
// (AAC), and every picture is kept. ASF keeps no edit, so its AAC encoder's
// priming (one frame, 64 ms) is heard before the tone, in the source as in
// the output.
TEST(BremAsfPlay, ExportedSoundIsHeardWithItsPictures)
{
    CoreCopy core({{"avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN}});
    const std::tuple<const char*, bremasffixture::PartnerSound, int> cases[] = {
        {"A-law", bremasffixture::PartnerSound::ALaw, 0},
        {"PCM", bremasffixture::PartnerSound::LinearPcm, 0},
        {"AAC", bremasffixture::PartnerSound::Aac, 64},
    };
    for (const auto& [what, sound, primingMs] : cases) {
        SCOPED_TRACE(what);
        testsupport::TempDir dir;
        const fs::path path = dir.Path() / "2021-06-17" / "T081500000000.asf";
        fs::create_directories(path.parent_path());
        const bremasffixture::AsfContent content = Beeping(sound);
        bremasffixture::WriteAsfFile(path, content);
        const std::string out = (dir.Path() / "out.mp4").string();
        const auto converted = Convert(core, path, 4000, out);
        ASSERT_TRUE(std::holds_alternative<Converted>(converted));
        EXPECT_EQ(std::get<Converted>(converted).endType, CAVConvert::kEnd);

        const testkit::PresentedMedia media = testkit::ReadPresentedMedia(out);
        const std::vector<int64_t> shown = media.ShownMs();
        ASSERT_EQ(shown.size(), content.video.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], content.video[i].pts / 1000) << i;
        ASSERT_EQ(media.soundOnsetsMs.size(), 4u) << testing::PrintToString(media.soundOnsetsMs);
        for (int s = 0; s < 4; ++s)
            EXPECT_NEAR(static_cast<double>(media.soundOnsetsMs[static_cast<size_t>(s)]), s * 1000.0 + primingMs, 8)
                << s;
    }
}

// A part exported from a key frame before the first sound packet after it
// (packets of 128 ms, from the file's start on): the output starts at the
// key frame, and its sound there, where the recording's is, each beep at its
// second within a few milliseconds, not early by the gap before that packet.
TEST(BremAsfPlay, APartExportedHearsItsSoundWithItsPictures)
{
    CoreCopy core({{"avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN}});
    struct Range
    {
        int startMs;
        int endMs;
        int keyMs; // where the output starts
    };
    const Range ranges[] = {{2000, 5000, 2000}, {2500, 5500, 2000}, {3300, 6000, 3000}};
    for (const auto sound : {bremasffixture::PartnerSound::ALaw, bremasffixture::PartnerSound::LinearPcm}) {
        testsupport::TempDir dir;
        const fs::path path = dir.Path() / "2021-06-17" / "T081500000000.asf";
        fs::create_directories(path.parent_path());
        const bremasffixture::AsfContent content = Beeping(sound, 7, 1024);
        bremasffixture::WriteAsfFile(path, content);
        for (const Range& range : ranges) {
            SCOPED_TRACE(testing::Message()
                         << (sound == bremasffixture::PartnerSound::ALaw ? "A-law " : "PCM ") << range.startMs
                         << "-" << range.endMs);
            const std::string out = (dir.Path() / (std::to_string(range.startMs) + ".mp4")).string();
            const auto converted = Convert(core, path, range.endMs, out, range.startMs);
            ASSERT_TRUE(std::holds_alternative<Converted>(converted));
            EXPECT_EQ(std::get<Converted>(converted).endType, CAVConvert::kEnd);
            const testkit::PresentedMedia media = testkit::ReadPresentedMedia(out);
            ASSERT_FALSE(media.ShownMs().empty());
            EXPECT_EQ(media.ShownMs().front(), 0);
            // The key frame's second beeps before its first packet: its
            // tail (within the output's first 100 ms) is no onset to judge.
            std::vector<int64_t> heard;
            std::copy_if(media.soundOnsetsMs.begin(), media.soundOnsetsMs.end(), std::back_inserter(heard),
                         [](int64_t ms) { return ms >= 100; });
            std::vector<int64_t> beeps;
            for (int s = range.keyMs / 1000 + 1; s * 1000 < range.endMs; ++s)
                beeps.push_back(s * 1000 - range.keyMs);
            ASSERT_GE(heard.size(), beeps.size()) << testing::PrintToString(media.soundOnsetsMs);
            for (size_t i = 0; i < beeps.size(); ++i)
                EXPECT_NEAR(static_cast<double>(heard[i]), static_cast<double>(beeps[i]), 8) << i;
        }
    }
}

// A recording with a track the player does not decode converts what plays,
// and the end tells which track the output leaves out and why; one with
// nothing the player decodes is refused at the open.
TEST(BremAsfPlay, AConversionHoldsWhatPlaysAndNamesWhatItLeavesOut)
{
    struct Case
    {
        const char* what;
        std::string videoFourCc; // empty: H.264
        bremasffixture::PartnerSound sound;
        bool pictures; // in the output
        bool heard;
        ReasonCode leftOut; // None: refused at the open
        KnownCodec codec;
    };
    const Case cases[] = {
        {"H.264 and WMA 2", "", bremasffixture::PartnerSound::Wma2, true, false, ReasonCode::SoundNotDecoded,
         KnownCodec::Wma2},
        {"H.264 and MP3", "", bremasffixture::PartnerSound::Mp3, true, false, ReasonCode::SoundNotDecoded,
         KnownCodec::Mp3},
        {"MPEG-4 part 2 and PCM", "M4S2", bremasffixture::PartnerSound::LinearPcm, false, true,
         ReasonCode::VideoNotDecoded, KnownCodec::Mpeg4Part2},
        {"WMV2 and WMA 2", "WMV2", bremasffixture::PartnerSound::Wma2, false, false, ReasonCode::None,
         KnownCodec::Other},
    };
    CoreCopy core({{"avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const fs::path path = dir.Path() / "2021-06-17" / "T081500000000.asf";
        fs::create_directories(path.parent_path());
        bremasffixture::AsfContent content = Beeping(bremasffixture::PartnerSound::LinearPcm);
        content.otherVideoFourCc = c.videoFourCc;
        if (!c.videoFourCc.empty()) {
            for (testkit::MediaFrame& frame : content.video) frame.bytes = testkit::Bytes(300, 0x5A);
        }
        content.sound = c.sound;
        bremasffixture::WriteAsfFile(path, content);

        const std::string out = (dir.Path() / "out.mp4").string();
        const auto converted = Convert(core, path, 4000, out);
        if (c.leftOut == ReasonCode::None) {
            EXPECT_EQ(std::get<int>(converted), 1);
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Converted>(converted));
        const Converted& done = std::get<Converted>(converted);
        EXPECT_EQ(done.endType, CAVConvert::kEnd);
        ASSERT_EQ(done.end.leftOutCount, 1);
        const _tagConvertLeftOut& left = done.end.leftOut[0];
        EXPECT_EQ(left.reasonCode, static_cast<int>(c.leftOut));
        EXPECT_EQ(left.channel, 0);
        ASSERT_EQ(left.figureCount, 1);
        EXPECT_EQ(left.figures[0], static_cast<int>(c.codec));

        const testkit::PresentedMedia media = testkit::ReadPresentedMedia(out);
        EXPECT_EQ(media.ShownMs().size(), c.pictures ? content.video.size() : 0u);
        EXPECT_EQ(media.soundOnsetsMs.size(), c.heard ? 4u : 0u);
        if (c.heard) {
            EXPECT_NEAR(static_cast<double>(media.soundOnsetsMs.front()), 0, 8);
        }
    }
}

// A recording with a second picture and a second sound stream converts the
// first of each, and the end names what the output leaves out, with how
// many streams.
TEST(BremAsfPlay, AConversionNamesTheStreamsBesideTheOnesItHolds)
{
    CoreCopy core({{"avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN}});
    testsupport::TempDir dir;
    const fs::path path = dir.Path() / "2021-06-17" / "T081500000000.asf";
    fs::create_directories(path.parent_path());
    bremasffixture::AsfContent content = Beeping(bremasffixture::PartnerSound::ALaw);
    content.morePictureStreams = content.moreSoundStreams = 1;
    bremasffixture::WriteAsfFile(path, content);

    const std::string out = (dir.Path() / "out.mp4").string();
    const auto converted = Convert(core, path, 4000, out);
    ASSERT_TRUE(std::holds_alternative<Converted>(converted));
    const Converted& done = std::get<Converted>(converted);
    EXPECT_EQ(done.endType, CAVConvert::kEnd);
    std::set<std::pair<int, int>> leftOut; // reason, its figure
    for (int i = 0; i < done.end.leftOutCount; ++i) {
        const _tagConvertLeftOut& left = done.end.leftOut[i];
        ASSERT_EQ(left.figureCount, 1);
        leftOut.emplace(left.reasonCode, left.figures[0]);
    }
    EXPECT_EQ(leftOut, (std::set<std::pair<int, int>>{{static_cast<int>(ReasonCode::OtherVideoTracks), 1},
                                                      {static_cast<int>(ReasonCode::OtherSoundTracks), 1}}));
    const testkit::PresentedMedia media = testkit::ReadPresentedMedia(out);
    EXPECT_EQ(media.ShownMs().size(), content.video.size());
    EXPECT_EQ(media.soundOnsetsMs.size(), 4u);
}

// Data out of its place in an ASF or AVI-like recording (a block near the
// head traded with one near the end or with its neighbour, its own later
// data inserted or written over earlier data, the data just before a place
// inserted at it, earlier data appended): play and the conversion hold the
// same pictures, each with the bytes the intact recording has at its time,
// in order and once each; the moved blocks' pictures are kept at their
// times; every intact picture missing lies in a span the reading told as
// lost, and no more are missing than the bytes the damage destroyed held and
// one at each place where it cut the data.
TEST(BremAsfPlay, DataOutOfPlaceKeepsEveryIntactPictureAtItsTimeAndTellsWhatIsLost)
{
    CoreCopy core({{"avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN}});
    testsupport::TempDir dir;
    constexpr int kSeconds = 4;
    const auto written = bremasffixture::WritePartnerDemo(dir.Path() / "whole", {.seconds = kSeconds});
    for (const size_t index : {0, 2}) {
        const fs::path whole = written[index].path;
        SCOPED_TRACE(whole.filename().string());
        const std::string bytes = testsupport::ReadFile(whole);
        const size_t size = bytes.size();
        const std::string wholeOut = (dir.Path() / (whole.filename().string() + ".mp4")).string();
        ASSERT_TRUE(ConvertChannel(core, "libmerrow_brem_asf.so", whole.string(), 0, kSeconds * 1000, wholeOut));
        const auto intact = ConvertedPictures(wholeOut);
        ASSERT_EQ(intact.size(), static_cast<size_t>(written[index].videoFrames));
        const std::map<int64_t, std::string> intactAt(intact.begin(), intact.end());

        struct Damage
        {
            const char* name;
            std::string bytes;
            size_t destroyed; // bytes of the recording's own the damage wrote over
            int seams;        // places where it cut the data
        };
        const size_t block = size / 6;
        const Damage damages[] = {
            {"a block near the head traded with one near the end",
             testsupport::Swapped(bytes, size / 10, size * 3 / 4, block), 0, 4},
            {"neighbouring blocks traded", testsupport::Swapped(bytes, size / 3, size / 3 + block, block), 0, 3},
            {"later data inserted", testsupport::CopiedFrom(bytes, size * 3 / 4, block, size / 5, false), 0, 2},
            {"later data written over", testsupport::CopiedFrom(bytes, size * 3 / 4, block, size / 5, true), block, 2},
            {"the data before a place inserted at it",
             testsupport::CopiedFrom(bytes, size / 2 - block, block, size / 2, false), 0, 2},
            {"earlier data appended", testsupport::CopiedFrom(bytes, size / 3, block, size, false), 0, 1},
        };
        for (size_t d = 0; d < std::size(damages); ++d) {
            const Damage& damage = damages[d];
            SCOPED_TRACE(damage.name);
            const fs::path path = dir.Path() / std::to_string(d) / whole.parent_path().filename() / whole.filename();
            fs::create_directories(path.parent_path());
            testsupport::WriteFile(path, damage.bytes);

            testsupport::ReportedProblems reported;
            _tagRecGroup group{};
            std::snprintf(group.path[0], MAX_PATH, "%s", path.c_str());
            group.count = 1;
            const GroupPlayed play = PlayGroup(core, "libmerrow_brem_asf.so", group, 160, 96);
            EXPECT_TRUE(play.ended) << "the end is told";
            ASSERT_EQ(play.pictureTimes.size(), 1u);
            const std::vector<int64_t>& played = play.pictureTimes[0];
            ASSERT_FALSE(played.empty());
            EXPECT_TRUE(std::adjacent_find(played.begin(), played.end(), std::greater_equal<>()) == played.end())
                << "in their order, each once";
            for (const int64_t us : played) EXPECT_EQ(intactAt.count(us / 1000), 1u) << us << " a time of the recording";

            const std::string out = path.string() + ".mp4";
            ASSERT_TRUE(ConvertChannel(core, "libmerrow_brem_asf.so", path.string(), 0, kSeconds * 1000, out));
            const auto converted = ConvertedPictures(out);
            std::set<int64_t> convertedMs;
            for (const auto& [ms, data] : converted) {
                const auto at = intactAt.find(ms);
                EXPECT_TRUE(at != intactAt.end() && at->second == data) << ms << " as it was recorded";
                EXPECT_TRUE(convertedMs.insert(ms).second) << ms << " once";
            }
            for (const int64_t us : played) EXPECT_EQ(convertedMs.count(us / 1000), 1u) << us << " played, converted";

            // What the reading told lost, from when to when (the recording
            // starts at 0).
            std::vector<std::pair<int64_t, int64_t>> lost;
            for (const ReadProblem& problem : reported.Take()) {
                if (problem.kind == ReadProblemKind::Damaged && problem.reason.code == ReasonCode::RecordingLost)
                    lost.emplace_back(problem.reason.Figure(0), problem.reason.Figure(1));
            }
            size_t missing = 0;
            for (const auto& [ms, data] : intact) {
                if (convertedMs.count(ms) != 0) continue;
                ++missing;
                // Between the frames delivered around it, of any stream.
                EXPECT_TRUE(std::any_of(lost.begin(), lost.end(), [ms = ms](const auto& span) {
                    return span.first <= ms && ms <= span.second;
                })) << ms << " missing, and told lost";
            }
            EXPECT_LE(missing, (intact.size() * damage.destroyed + size - 1) / size + damage.seams);
        }
    }
}

// An AVI-like recording whose second half is zeroed (its index with it)
// ends with its last whole picture: the chunk the zeros cut (its head
// whole, its time zeroed) is damage, not a picture at the recording's
// start. Alone and in its group it plays its pictures in order to that one,
// and the end is told.
TEST(BremAsfPlay, AnAviLikeFileWhoseSecondHalfIsZeroedEndsWithItsLastPicture)
{
    CoreCopy core({{"avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN}});
    testsupport::TempDir dir;
    constexpr int kSeconds = 4;
    const auto written = bremasffixture::WritePartnerDemo(dir.Path(), {.seconds = kSeconds});
    const fs::path avi = written[2].path;
    std::string bytes = testsupport::ReadFile(avi);
    // Zeroed from inside the payload of the last picture before the half.
    const size_t half = bytes.size() / 2;
    const size_t picture = bytes.rfind("00db", half);
    ASSERT_NE(picture, std::string::npos);
    const size_t cut = picture + 8 + 20;
    ASSERT_LT(cut, half + 1024);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end(), '\0');
    testsupport::WriteFile(avi, bytes);
    _tagRecGroup alone{};
    std::snprintf(alone.path[0], MAX_PATH, "%s", avi.c_str());
    alone.count = 1;
    const GroupPlayed played = PlayGroup(core, "libmerrow_brem_asf.so", alone, 160, 96);
    EXPECT_TRUE(played.ended) << "the end is told";
    // It lasts to the last whole picture before the cut, and plays
    // pictures of its own times (40 ms apart from the start) in order, up
    // to there.
    const int64_t endUs = int64_t{played.info.durationMs} * 1000;
    EXPECT_GT(endUs, kSeconds * 1000000 / 3) << "the first half kept";
    EXPECT_LT(endUs, kSeconds * 1000000 * 2 / 3);
    const std::vector<int64_t>& times = played.pictureTimes.at(0);
    ASSERT_FALSE(times.empty());
    EXPECT_TRUE(std::adjacent_find(times.begin(), times.end(), std::greater_equal<>()) == times.end());
    for (const int64_t us : times) EXPECT_TRUE(us % 40000 == 0 && us <= endUs) << us;

    // In its group, which lasts as long as the ASF files beside it.
    _tagRecGroup group{};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(group.path[i], MAX_PATH, "%s", written[static_cast<size_t>(i)].path.c_str());
        group.channel[i] = i;
    }
    group.count = 3;
    const GroupPlayed all = PlayGroup(core, "libmerrow_brem_asf.so", group, 160, 96);
    EXPECT_TRUE(all.ended) << "the end is told";
    const std::vector<int64_t>& inGroup = all.pictureTimes.at(2);
    EXPECT_TRUE(std::adjacent_find(inGroup.begin(), inGroup.end(), std::greater_equal<>()) == inGroup.end());
    for (const int64_t us : inGroup) EXPECT_TRUE(us % 40000 == 0 && us <= endUs) << us;
}
