/*
 * Runs the same decoding tests over every codec path in kPaths through a Channel. The tests check
 * the pictures handed to the hook (size, pts, and the encoder's moving colour bars through
 * ExpectBars) and the display library's logged calls. Separate tests cover draw pacing and redraw,
 * reopening a closed display, a scaling picture sink, the hardware-decoding setting, and which
 * decoder class each codec id makes. All frames come from testkit::EncodeVideo at 25 pictures per
 * second.
 */
#include "VDECH264.h"
#include "VDECHi265.h"
#include "VideoChannel.h"
#include "VideoEncoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <random>
#include <thread>

using testkit::MediaFrame;
using testkit::VideoCodec;
using testkit::VideoOptions;
using videotest::Channel;
using videotest::HookedPicture;

namespace {

struct CodecPath
{
    int videoCodec; // VideoCodecId the channel chooses the decoder by
    VideoCodec stream;
    const char* name;
};

// Lets gtest print a path by its name in failure messages.
void PrintTo(const CodecPath& path, std::ostream* out)
{
    *out << path.name;
}

// Ids 4 and 5 make the same H264 decoder class as 0, and id 3 the Hi265 class, as
// CodecIdsChooseTheDecoder checks.
constexpr CodecPath kPaths[] = {
    {0, VideoCodec::H264, "H264"},
    {4, VideoCodec::H265, "H265"},
    {3, VideoCodec::H265, "H265Kit"},
    {5, VideoCodec::Mpeg4, "Mpeg4"},
};

constexpr int kFrameRate = 25;

std::vector<MediaFrame> Encode(VideoCodec codec, int width, int height, int gop, int count)
{
    return testkit::EncodeVideo(VideoOptions{codec, width, height, gop, kFrameRate}, count);
}

// The encoder's picture index of a frame, from its pts.
std::int64_t IndexOf(std::int64_t pts)
{
    // pts is in microseconds: 80000 * 25 / 1e6 = 2, and rounding absorbs small errors in pts.
    return std::llround(static_cast<double>(pts) * kFrameRate / 1e6);
}

// The picture shows the encoder's bars: the middle of every bar, in the
// part of the picture the encoder painted, which may be shrunk by `divisor`.
void ExpectBars(const HookedPicture& p, int encodedWidth, int encodedHeight, int divisor = 1)
{
    const std::int64_t index = IndexOf(p.pts);
    // For 96 pixels each of the 8 bars is 12 wide; the sampled row is the middle one made even, 32
    // for 64 rows and 30 for 62.
    const int barWidth = encodedWidth / 8;
    const int row = encodedHeight / 2 & ~1;
    for (int bar = 0; bar < 8; ++bar) {
        // The bars move 2 pixels left per picture. The bar's centre is shifted by 2 * index,
        // wrapped into 0 to 8 * barWidth - 1 (the double modulo keeps negative values in range),
        // then made even so it shares a chroma sample. With width 96 and index 5, bar 0 gives 6 -
        // 10 = -4, which wraps to 92.
        const int x =
            static_cast<int>(((bar * barWidth + barWidth / 2 - 2 * index) % (8 * barWidth) + 8 * barWidth) %
                             (8 * barWidth)) &
            ~1;
        // Skips sample columns outside the painted width.
        if (x >= encodedWidth) continue;
        const testkit::YuvColour want = testkit::BarColourAt(encodedWidth, index, x);
        SCOPED_TRACE(testing::Message() << "picture " << index << " x " << x);
        // Scaled pictures are sampled at the position divided by divisor; 12 allows for codec
        // loss.
        EXPECT_NEAR(p.Y(x / divisor, row / divisor), want.y, 12);
        EXPECT_NEAR(p.U(x / divisor, row / divisor), want.u, 12);
        EXPECT_NEAR(p.V(x / divisor, row / divisor), want.v, 12);
    }
}

class CodecPathTest : public testing::TestWithParam<CodecPath>
{
};

TEST_P(CodecPathTest, DecodesFromTheFirstKeyFrameOn)
{
    // 25 frames with a key frame every 10, at 0, 10 and 20.
    const std::vector<MediaFrame> frames = Encode(GetParam().stream, 96, 64, 10, 25);
    Channel channel(CreateVideoDecoder(GetParam().videoCodec));
    // No picture has been decoded yet, so the size is still 0 x 0.
    EXPECT_EQ(channel.Decoder().GetWidth(), 0);
    EXPECT_EQ(channel.Decoder().GetHeight(), 0);

    // Joined at frame 5: the packets before the key frame at 10 are dropped.
    for (size_t i = 5; i < frames.size(); ++i)
        EXPECT_EQ(channel.Decode(frames[i]), i >= 10 ? 1 : 0) << i;

    // Frames 10 to 24 give 15 pictures, in order.
    ASSERT_EQ(channel.pictures.size(), 15u);
    for (size_t i = 0; i < channel.pictures.size(); ++i) {
        const HookedPicture& p = channel.pictures[i];
        EXPECT_EQ(p.pts, frames[10 + i].pts);
        EXPECT_EQ(p.width, 96);
        EXPECT_EQ(p.height, 64);
        EXPECT_EQ(p.yStride, 96);
        EXPECT_EQ(p.uvStride, 48);
    }
    ExpectBars(channel.pictures.front(), 96, 64);
    ExpectBars(channel.pictures.back(), 96, 64);
    EXPECT_EQ(channel.Decoder().GetWidth(), 96);
    EXPECT_EQ(channel.Decoder().GetHeight(), 64);
    // There is only one size, so the owner is asked only once to open the display.
    EXPECT_EQ(channel.initDrawRequests, 1);
    EXPECT_EQ(channel.Calls("InitDraw"), std::vector<std::string>{"96x64"});
    // The display library keeps the last picture shown on this handle.
    const auto shown = FennardPicture(channel.DrawHandle());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pictureWidth, 96);
    EXPECT_EQ(shown->pictureHeight, 64);
}

// 94 x 62 pictures open the display and fill the copy at 96 x 64, the last
// column and row repeated; no decoder's planes are read past their size.
TEST_P(CodecPathTest, RoundsPictureSizesUpToMultiplesOfFour)
{
    // 94 and 62 are not multiples of 4, so the pictures come out at 96 x 64.
    const std::vector<MediaFrame> frames = Encode(GetParam().stream, 94, 62, 10, 3);
    Channel channel(CreateVideoDecoder(GetParam().videoCodec));
    for (const MediaFrame& frame : frames)
        EXPECT_EQ(channel.Decode(frame), 1);

    ASSERT_EQ(channel.pictures.size(), 3u);
    const HookedPicture& p = channel.pictures.back();
    ASSERT_EQ(p.width, 96);
    ASSERT_EQ(p.height, 64);
    ExpectBars(p, 94, 62);
    // Columns 94 and 95 repeat column 93, the last decoded one.
    for (int row = 0; row < 64; ++row) {
        EXPECT_EQ(p.Y(94, row), p.Y(93, row)) << row;
        EXPECT_EQ(p.Y(95, row), p.Y(93, row)) << row;
    }
    for (int x = 0; x < 96; ++x) {
        EXPECT_EQ(p.Y(x, 62), p.Y(x, 61)) << x;
        EXPECT_EQ(p.Y(x, 63), p.Y(x, 61)) << x;
        // Chroma row 31 (luma rows 62 and 63) repeats chroma row 30 (luma rows 60 and 61), the
        // last of the 31 decoded chroma rows.
        EXPECT_EQ(p.U(x, 62), p.U(x, 60)) << x;
    }
    EXPECT_EQ(channel.Calls("InitDraw"), std::vector<std::string>{"96x64"});
    EXPECT_FALSE(channel.Calls("DrawYUV420").empty());
    // Every draw must report result 0.
    for (const std::string& draw : channel.Calls("DrawYUV420"))
        EXPECT_NE(draw.find("result=0"), std::string::npos);
}

TEST_P(CodecPathTest, SizeChangeReopensTheDisplayOnce)
{
    // Two streams, each starting with a key frame: five 64 x 48 frames followed by five 96 x 64.
    std::vector<MediaFrame> frames = Encode(GetParam().stream, 64, 48, 5, 5);
    for (MediaFrame& f : Encode(GetParam().stream, 96, 64, 5, 5))
        frames.push_back(std::move(f));
    Channel channel(CreateVideoDecoder(GetParam().videoCodec));
    // Empties the shared call log so that only the calls these decodes make are counted.
    FennardClearCallLog();
    for (const MediaFrame& frame : frames)
        EXPECT_EQ(channel.Decode(frame), 1);

    ASSERT_EQ(channel.pictures.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(channel.pictures[i].width, i < 5 ? 64 : 96) << i;
    ExpectBars(channel.pictures[4], 64, 48);
    ExpectBars(channel.pictures[5], 96, 64);
    // Each size opens the display once, and only the size change frees it in between.
    EXPECT_EQ(channel.initDrawRequests, 2);
    EXPECT_EQ(channel.Calls("InitDraw"), (std::vector<std::string>{"64x48", "96x64"}));
    EXPECT_EQ(channel.Calls("FreeDraw").size(), 1u);
    EXPECT_EQ(channel.Decoder().GetWidth(), 96);
}

// A channel that stops frees its display; the first picture after it opens
// the display again and is drawn.
TEST(VideoDecoder, ClosedDisplayIsOpenedAgainByTheNextPicture)
{
    const std::vector<MediaFrame> frames = Encode(VideoCodec::H264, 64, 48, 5, 10);
    Channel channel(CreateVideoDecoder(0));
    FennardClearCallLog();
    ASSERT_EQ(channel.Decode(frames[0]), 1);
    // Frees the display; the decoder must open it again on its own.
    channel.Decoder().CloseDisplay();
    EXPECT_EQ(channel.Calls("FreeDraw").size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // past the draw pacing
    // With a GOP of 5, frame 5 is the next key frame.
    ASSERT_EQ(channel.Decode(frames[5]), 1);

    // The same size is opened twice, once at the start and once after the close.
    EXPECT_EQ(channel.Calls("InitDraw"), (std::vector<std::string>{"64x48", "64x48"}));
    const std::vector<std::string> draws = channel.Calls("DrawYUV420");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws.back().find("result=0"), std::string::npos) << draws.back();
}

// Damaged packets give no picture and no crash; the next key frame decodes.
TEST_P(CodecPathTest, DamagedPacketsFailWithoutHarm)
{
    const std::vector<MediaFrame> frames = Encode(GetParam().stream, 96, 64, 5, 6);
    Channel channel(CreateVideoDecoder(GetParam().videoCodec));
    ASSERT_EQ(channel.Decode(frames[0]), 1);

    std::mt19937 random(7);
    auto noise = [&](size_t bytes) {
        testkit::Bytes b(bytes);
        for (auto& byte : b)
            byte = static_cast<std::uint8_t>(random() | 0x80);
        return b;
    };
    const testkit::Bytes& key = frames[5].bytes;
    testkit::Bytes startThenNoise{0, 0, 0, 1};
    for (std::uint8_t byte : noise(300))
        startThenNoise.push_back(byte);
    // The key frame's first half; scrambled then flips bits in every seventh byte of the last two
    // thirds.
    testkit::Bytes cut(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(key.size() / 2));
    testkit::Bytes scrambled = key;
    for (size_t i = scrambled.size() / 3; i < scrambled.size(); i += 7)
        scrambled[i] ^= 0x5A;

    struct Damage
    {
        const char* what;
        testkit::Bytes bytes;
        // Only data without any start code must return 0; for the other damages either result is
        // allowed, as long as nothing crashes.
        bool neverAPicture;
    };
    const Damage damages[] = {
        {"no start code", noise(300), true},
        {"nothing", {}, true},
        {"start code then noise", startThenNoise, false},
        {"key frame cut in half", cut, false},
        {"key frame scrambled", scrambled, false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const int result =
            channel.Decoder().Decode(1, d.bytes.data(), static_cast<int>(d.bytes.size()), 1, 1);
        if (d.neverAPicture) {
            EXPECT_EQ(result, 0);
        }
    }
    // A null pointer with a non-zero length must fail.
    EXPECT_EQ(channel.Decoder().Decode(1, nullptr, 100, 1, 1), 0);

    const size_t before = channel.pictures.size();
    // A clean key frame afterwards decodes to exactly one more picture with the right bars.
    ASSERT_EQ(channel.Decode(frames[5]), 1);
    ASSERT_EQ(channel.pictures.size(), before + 1);
    ExpectBars(channel.pictures.back(), 96, 64);
}

INSTANTIATE_TEST_SUITE_P(VideoDecoder, CodecPathTest, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<CodecPath>& info) { return info.param.name; });

TEST(VideoDecoder, DrawsAtMostOncePerSixteenMilliseconds)
{
    // With a GOP of 40, frame 0 is the only key frame among the 32.
    const std::vector<MediaFrame> frames = Encode(VideoCodec::H264, 64, 48, 40, 32);
    Channel channel(CreateVideoDecoder(0));
    FennardClearCallLog();
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < 30; ++i)
        ASSERT_EQ(channel.Decode(frames[i]), 1);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();

    EXPECT_EQ(channel.pictures.size(), 30u) << "every picture is copied and handed on";
    const size_t draws = channel.Calls("DrawYUV420").size();
    EXPECT_GE(draws, 1u);
    // Draws are allowed once per kDrawInterval milliseconds plus the first: 50 ms at a 16 ms
    // interval allows at most 4.
    EXPECT_LE(draws, static_cast<size_t>(1 + elapsed / CVDEC::kDrawInterval));

    // Due again: a picture that is neither shown nor a key frame is not drawn.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // With show 0 on a frame that is not a key frame, nothing is drawn.
    ASSERT_EQ(channel.Decode(frames[30], 0), 1);
    EXPECT_EQ(channel.Calls("DrawYUV420").size(), draws);
    ASSERT_EQ(channel.Decode(frames[31], 1), 1);
    ASSERT_EQ(channel.Calls("DrawYUV420").size(), draws + 1);
    EXPECT_NE(channel.Calls("DrawYUV420").back().find("redraw=0"), std::string::npos);

    // Draws the held picture again; the log line carries redraw=1 and pts=0.
    channel.Decoder().RedrawPicture();
    ASSERT_EQ(channel.Calls("DrawYUV420").size(), draws + 2);
    EXPECT_NE(channel.Calls("DrawYUV420").back().find("pts=0 redraw=1 result=0"), std::string::npos);
}

// A conversion source's scaler: every picture reaches it with its own size,
// also across a size change, and the copy is kept at the sink's size.
TEST(VideoDecoder, SinkScalesEveryPictureAtItsOwnSize)
{
    // Reports 48 x 32 as the output size, so the decoder's copies are made at that size.
    class HalfSink : public CPictureSink
    {
    public:
        void GetOutputSize(int* width, int* height) override
        {
            *width = 48;
            *height = 32;
        }
        void Scale(const VideoPicture& picture, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int width,
                   int height) override
        {
            sizes.emplace_back(picture.width, picture.height);
            // Nearest-neighbour scaling: output (x, row) takes source (x * fw / w, row * fh / h);
            // scaling 96 to 48 wide, x = 10 reads column 20.
            auto scale = [](std::uint8_t* to, int w, int h, const std::uint8_t* from, int stride, int fw,
                            int fh) {
                for (int row = 0; row < h; ++row)
                    for (int x = 0; x < w; ++x)
                        to[row * w + x] = from[row * fh / h * stride + x * fw / w];
            };
            scale(y, width, height, picture.y, picture.yStride, picture.width, picture.height);
            scale(u, width / 2, height / 2, picture.u, picture.uvStride, picture.width / 2,
                  picture.height / 2);
            scale(v, width / 2, height / 2, picture.v, picture.uvStride, picture.width / 2,
                  picture.height / 2);
        }
        std::vector<std::pair<int, int>> sizes;
    } sink;

    std::vector<MediaFrame> frames = Encode(VideoCodec::H264, 64, 48, 3, 3);
    for (MediaFrame& f : Encode(VideoCodec::H264, 96, 64, 3, 3))
        frames.push_back(std::move(f));
    // false sets no draw target, making the channel a conversion source.
    Channel channel(CreateVideoDecoder(0), false);
    // The first picture is decoded before the sink is set and stays 64 wide.
    ASSERT_EQ(channel.Decode(frames[0]), 1);
    ASSERT_EQ(channel.pictures.back().width, 64);
    // From here on, every picture goes through sink.Scale.
    channel.Decoder().SetPictureSink(1, &sink);
    for (size_t i = 1; i < frames.size(); ++i)
        ASSERT_EQ(channel.Decode(frames[i]), 1);

    // Frames 1 and 2 are 64 x 48 and frames 3 to 5 are 96 x 64; Scale sees each at its decoded
    // size.
    EXPECT_EQ(sink.sizes,
              (std::vector<std::pair<int, int>>{{64, 48}, {64, 48}, {96, 64}, {96, 64}, {96, 64}}));
    for (size_t i = 1; i < channel.pictures.size(); ++i) {
        EXPECT_EQ(channel.pictures[i].width, 48);
        EXPECT_EQ(channel.pictures[i].height, 32);
    }
    // The pictures are halved, so the bars are sampled at half their positions.
    ExpectBars(channel.pictures.back(), 96, 64, 2);
    EXPECT_EQ(channel.Decoder().GetWidth(), 96) << "the picture size stays the decoded one";
    EXPECT_TRUE(channel.Calls("InitDraw").empty()) << "a conversion source draws nothing";
}

TEST(VideoDecoder, HardwareWishKeepsSoftwareDecoding)
{
    const std::vector<MediaFrame> frames = Encode(VideoCodec::H264, 64, 48, 10, 1);
    // The default only affects decoders made while it is set; resetting it at once keeps later
    // decoders at 0, as the last check confirms.
    SetDefaultDxva2Mode(1);
    auto decoder = CreateVideoDecoder(0);
    SetDefaultDxva2Mode(0);
    EXPECT_EQ(decoder->GetDxva2Mode(), 1);
    // The wish is recorded, but hardware decoding does not become active.
    EXPECT_EQ(decoder->IsDxva2Active(), 0);
    Channel channel(std::move(decoder));
    EXPECT_EQ(channel.Decode(frames[0]), 1);
    EXPECT_EQ(channel.Decoder().IsDxva2Active(), 0);
    channel.Decoder().SetDxva2Mode(0);
    EXPECT_EQ(channel.Decoder().GetDxva2Mode(), 0);
    EXPECT_EQ(CreateVideoDecoder(0)->GetDxva2Mode(), 0);
}

TEST(VideoDecoder, CodecIdsChooseTheDecoder)
{
    // Only id 3 makes the Hi265 decoder; every other id tried, including 255, makes the H264 one.
    EXPECT_NE(dynamic_cast<CVDECHi265*>(CreateVideoDecoder(3).get()), nullptr);
    for (int codec : {0, 1, 2, 4, 5, 6, 255})
        EXPECT_NE(dynamic_cast<CVDECH264*>(CreateVideoDecoder(codec).get()), nullptr) << codec;
}

} // namespace
