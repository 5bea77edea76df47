// The hardware decoding state machine of the FFmpeg video decoder, on the
// fake device calls: hardware chosen at a key frame, its pictures handed on
// like software ones, every failure falling back once and for good, and the
// codec and profile gates.

#include "FakeHwBackend.h"
#include "TestSupport.h"
#include "VDECH264.h"
#include "VideoChannel.h"
#include "VideoEncoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using hwtest::FakeHwBackend;
using hwtest::ScopedHardware;
using testkit::MediaFrame;
using testkit::VideoCodec;
using videotest::Channel;
using videotest::HookedPicture;

namespace {

// Key frame interval of every stream encoded here, so frames 0, 10 and 20 are key frames. Frame
// kGop is therefore the first key frame after the wish set mid-group in the first test, and the
// point where the fall-back case resumes.
constexpr int kGop = 10;

// Each codec's 30-frame 64x48 stream is encoded once, on the first call, so the software reference
// and the hardware run see identical packets. Any codec other than H264 and H265 gets the MPEG-4
// stream.
const std::vector<MediaFrame>& Stream(VideoCodec codec)
{
    static const std::vector<MediaFrame> h264 =
        testkit::EncodeVideo({VideoCodec::H264, 64, 48, kGop, 25}, 30);
    static const std::vector<MediaFrame> h265 =
        testkit::EncodeVideo({VideoCodec::H265, 64, 48, kGop, 25}, 30);
    static const std::vector<MediaFrame> mpeg4 =
        testkit::EncodeVideo({VideoCodec::Mpeg4, 64, 48, kGop, 25}, 30);
    return codec == VideoCodec::H264 ? h264 : codec == VideoCodec::H265 ? h265 : mpeg4;
}

int VideoCodecId(VideoCodec codec)
{
    // The number CreateVideoDecoder takes for each codec: 0 for H.264, 4 for H.265 and 5 for
    // anything else. The stream-gate test passes the same 0 and 5 directly.
    return codec == VideoCodec::H264 ? 0 : codec == VideoCodec::H265 ? 4 : 5;
}

// An H.264 High 10 stream (profile 110) from libx264, a key frame every kGop
// frames.
std::vector<MediaFrame> EncodeHigh10(int count)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    // Without a libx264 encoder, or on any later failure, the result is empty, and the caller's
    // size assertion turns that into a test failure.
    if (codec == nullptr) return {};
    // The deleter lambdas adapt the free functions that take the pointer's address, so every early
    // return below releases the context, the frame and the packet.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    context->width = 64;
    context->height = 48;
    context->pix_fmt = AV_PIX_FMT_YUV420P10;
    context->time_base = {1, 25};
    context->gop_size = kGop;
    // With no B-frames, packets leave the encoder in display order, so the pts of successive
    // MediaFrames rise one frame at a time.
    context->max_b_frames = 0;
    // Private encoder options go to priv_data. The high10 profile is what the decoder's profile
    // gate has to refuse.
    av_opt_set(context->priv_data, "profile", "high10", 0);
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return {};
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                       [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                          [](AVPacket* p) { av_packet_free(&p); });
    frame->format = AV_PIX_FMT_YUV420P10;
    frame->width = 64;
    frame->height = 48;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
    std::vector<MediaFrame> frames;
    auto drain = [&] {
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            // Each packet becomes a MediaFrame with its key flag and its pts times 40000, the 40
            // ms of one 1/25 time-base tick in microseconds: pts 3 becomes 120000.
            frames.push_back({testkit::Bytes(packet->data, packet->data + packet->size),
                              (packet->flags & AV_PKT_FLAG_KEY) != 0, packet->pts * 40000});
            av_packet_unref(packet.get());
        }
    };
    for (int i = 0; i < count; ++i) {
        // The encoder may still reference the previous picture's buffers, so the frame gets its
        // own writable buffers before they are overwritten.
        if (av_frame_make_writable(frame.get()) < 0) return {};
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? 64 : 32;
            const int h = plane == 0 ? 48 : 24;
            for (int row = 0; row < h; ++row) {
                auto* line = reinterpret_cast<uint16_t*>(frame->data[plane] + row * frame->linesize[plane]);
                // The modulo keeps values inside the 10-bit range, and i*8 shifts each picture so
                // frames differ. For example, x 63, row 47, i 29 gives (1008 + 188 + 232) % 1024 =
                // 404.
                for (int x = 0; x < w; ++x)
                    line[x] = static_cast<uint16_t>((x * 16 + row * 4 + i * 8) % 1024);
            }
        }
        frame->pts = i;
        if (avcodec_send_frame(context.get(), frame.get()) < 0) return {};
        drain();
    }
    avcodec_send_frame(context.get(), nullptr);
    drain();
    return frames;
}

// The pictures of a plain software decoder.
std::vector<HookedPicture> SoftwarePictures(VideoCodec codec, const std::vector<MediaFrame>& frames)
{
    // Created outside any ScopedHardware, so the default wish is 0; the check below confirms that
    // before the pictures serve as the reference.
    Channel channel(CreateVideoDecoder(VideoCodecId(codec)));
    EXPECT_EQ(channel.Decoder().GetDxva2Mode(), 0);
    for (const MediaFrame& frame : frames)
        channel.Decode(frame);
    return channel.pictures;
}

void ExpectSamePicture(const HookedPicture& got, const HookedPicture& want)
{
    EXPECT_EQ(got.pts, want.pts);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.y == want.y && got.u == want.u && got.v == want.v) << "picture at pts " << got.pts;
}

// Every hooked picture is the software decoder's picture of the same pts.
void ExpectSoftwarePictures(const std::vector<HookedPicture>& got, const std::vector<HookedPicture>& software)
{
    // Pictures are matched by pts, not position, because the fall-back cases drop some pictures.
    // The ASSERT only ends this helper, not the calling test.
    for (const HookedPicture& picture : got) {
        const auto same = std::find_if(software.begin(), software.end(),
                                       [&](const HookedPicture& p) { return p.pts == picture.pts; });
        ASSERT_NE(same, software.end()) << "pts " << picture.pts;
        ExpectSamePicture(picture, *same);
    }
}

std::vector<int64_t> PtsOf(const std::vector<HookedPicture>& pictures)
{
    std::vector<int64_t> pts;
    for (const HookedPicture& p : pictures)
        pts.push_back(p.pts);
    return pts;
}

class HardwareDecoding : public ::testing::TestWithParam<VideoCodec>
{
};

TEST_P(HardwareDecoding, StartsAtAKeyFrameAndHandsPicturesOnLikeSoftware)
{
    const std::vector<MediaFrame>& frames = Stream(GetParam());
    const std::vector<HookedPicture> software = SoftwarePictures(GetParam(), frames);
    ASSERT_EQ(software.size(), frames.size());

    FakeHwBackend backend;
    ScopedHardware scope(&backend, 0);
    Channel channel(CreateVideoDecoder(VideoCodecId(GetParam())));
    CVDEC& decoder = channel.Decoder();
    // Frames 0 to 4 decode in software, and then the wish is set in the middle of the first group
    // of pictures.
    for (size_t i = 0; i < 5; ++i)
        ASSERT_EQ(channel.Decode(frames[i]), 1);
    decoder.SetDxva2Mode(1);
    for (size_t i = 5; i < kGop; ++i)
        ASSERT_EQ(channel.Decode(frames[i]), 1);
    EXPECT_EQ(backend.devices, 0) << "the wish waits for the next key frame";
    EXPECT_EQ(decoder.IsDxva2Active(), 0);

    ASSERT_EQ(channel.Decode(frames[kGop]), 1);
    EXPECT_EQ(backend.devices, 1);
    EXPECT_EQ(decoder.IsDxva2Active(), 1);
    decoder.SetDxva2Mode(0);
    EXPECT_EQ(decoder.GetDxva2Mode(), 1) << "the wish stays while hardware decoding is active";
    for (size_t i = kGop + 1; i < frames.size(); ++i)
        ASSERT_EQ(channel.Decode(frames[i]), 1);
    EXPECT_EQ(decoder.IsDxva2Active(), 1);
    EXPECT_EQ(backend.devices, 1);
    // One download per picture from the key frame on: 30 - 10 = 20.
    EXPECT_EQ(backend.transfers, static_cast<int>(frames.size()) - kGop);

    // The downloaded pictures took the software path: the same copies and
    // hook calls, the picture size, one display opening, the same capture.
    ASSERT_EQ(channel.pictures.size(), software.size());
    // Exact equality holds here, where the VA-API test needs only a PSNR bound, because the fake's
    // download carries the software decoder's own samples.
    for (size_t i = 0; i < software.size(); ++i)
        ExpectSamePicture(channel.pictures[i], software[i]);
    EXPECT_EQ(decoder.GetWidth(), 64);
    EXPECT_EQ(decoder.GetHeight(), 48);
    // The switch to hardware at frame 10 keeps the 64x48 size, so the display is opened once for
    // the whole run.
    EXPECT_EQ(channel.Calls("InitDraw").size(), 1u);
    EXPECT_FALSE(channel.Calls("DrawYUV420").empty());

    testsupport::TempDir dir;
    const std::string hardwareBmp = dir.Folder() + "hardware.bmp";
    const std::string softwareBmp = dir.Folder() + "software.bmp";
    ASSERT_EQ(decoder.CaptureBMP(hardwareBmp.c_str()), 1);
    // The scope is still in place with default 0, so this fresh channel decodes the whole stream
    // in software. Its capture of the last picture must match byte for byte.
    Channel reference(CreateVideoDecoder(VideoCodecId(GetParam())));
    for (const MediaFrame& frame : frames)
        reference.Decode(frame);
    ASSERT_EQ(reference.Decoder().CaptureBMP(softwareBmp.c_str()), 1);
    EXPECT_EQ(testsupport::ReadFile(hardwareBmp), testsupport::ReadFile(softwareBmp));
}

// MPEG-4 is left out here because its decoder never tries hardware, as the last test shows. The
// lambda gives the instances readable names.
INSTANTIATE_TEST_SUITE_P(Codecs, HardwareDecoding, ::testing::Values(VideoCodec::H264, VideoCodec::H265),
                         [](const auto& info) { return info.param == VideoCodec::H264 ? "H264" : "H265"; });

TEST(HardwareFallBack, AnyFailureFallsBackOnceForGood)
{
    struct Case
    {
        const char* what;
        FakeHwBackend::FailAt failAt;
        int goodTransfers;
        int formats;       // format choices asked of the backend
        int transfers;     // downloads that worked
        size_t resumeFrom; // first picture after a gap, or none
    };
    // Devices stays 1 in each case, while formats and transfers show how far each run got. A
    // device failure stops before any format choice; the other failures come after exactly one.
    const Case cases[] = {
        {"no device", FakeHwBackend::FailAt::Device, 0, 0, 0, 0},
        {"no hardware format", FakeHwBackend::FailAt::Format, 0, 1, 0, 0},
        {"the first download fails", FakeHwBackend::FailAt::Transfer, 0, 1, 0, 0},
        // Pictures 3 to 9 would be broken in a new decoder: none are shown.
        {"a download within the group of pictures fails", FakeHwBackend::FailAt::Transfer, 3, 1, 3, kGop},
    };
    const std::vector<MediaFrame>& frames = Stream(VideoCodec::H264);
    const std::vector<HookedPicture> software = SoftwarePictures(VideoCodec::H264, frames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHwBackend backend(c.failAt, c.goodTransfers);
        ScopedHardware scope(&backend, 1);
        Channel channel(CreateVideoDecoder(0));
        std::vector<int64_t> expected;
        for (size_t i = 0; i < frames.size(); ++i) {
            // Worked for the last case: frames 0 to 2 are shown from hardware, frame 3's download
            // fails, frames 3 to 9 give no picture, and from key frame 10 on software shows each
            // one. With resumeFrom 0, every frame is shown.
            const bool shown =
                i < static_cast<size_t>(c.goodTransfers) || c.resumeFrom == 0 || i >= c.resumeFrom;
            EXPECT_EQ(channel.Decode(frames[i]), shown ? 1 : 0) << "frame " << i;
            if (shown) expected.push_back(frames[i].pts);
            // Hardware counts as active only for the pictures whose download worked.
            EXPECT_EQ(channel.Decoder().IsDxva2Active(), i < static_cast<size_t>(c.goodTransfers) ? 1 : 0);
        }
        EXPECT_EQ(backend.devices, 1) << "later key frames do not try again";
        EXPECT_EQ(backend.formats, c.formats);
        EXPECT_EQ(backend.transfers, c.transfers);
        EXPECT_EQ(PtsOf(channel.pictures), expected);
        ExpectSoftwarePictures(channel.pictures, software);
        // Falling back does not clear the wish, yet later key frames do not reopen the device.
        EXPECT_EQ(channel.Decoder().GetDxva2Mode(), 1);
    }
}

TEST(HardwareFallBack, StreamsTheHardwareDoesNotDecodeStayInSoftware)
{
    struct Case
    {
        const char* what;
        int videoCodec;
        std::vector<MediaFrame> frames;
        int devices;
    };
    // Twenty frames give two key frames, so a retry at the second one would show up in the device
    // count.
    const std::vector<MediaFrame> high10 = EncodeHigh10(2 * kGop);
    ASSERT_EQ(high10.size(), 2u * kGop);
    ASSERT_TRUE(high10[0].key);
    // High 10 passes the codec gate and opens the device, but is refused at the profile before any
    // format choice. MPEG-4 is refused before the device is opened.
    const Case cases[] = {
        {"H.264 High 10", 0, high10, 1},
        {"MPEG-4 Visual", 5, Stream(VideoCodec::Mpeg4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHwBackend backend;
        ScopedHardware scope(&backend, 1);
        Channel channel(CreateVideoDecoder(c.videoCodec));
        for (const MediaFrame& frame : c.frames)
            EXPECT_EQ(channel.Decode(frame), 1);
        EXPECT_EQ(channel.Decoder().IsDxva2Active(), 0);
        EXPECT_EQ(backend.devices, c.devices);
        EXPECT_EQ(backend.formats, 0) << "refused before the hardware is asked";
        EXPECT_EQ(backend.transfers, 0);
        EXPECT_EQ(channel.pictures.size(), c.frames.size());
        EXPECT_EQ(channel.Decoder().GetWidth(), 64);
    }
}

} // namespace
