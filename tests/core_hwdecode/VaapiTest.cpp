// Real VA-API decoding, only where the machine has a render node with a
// driver: the downloaded hardware pictures against software ones.

#include "VDECH264.h"
#include "VideoChannel.h"
#include "VideoEncoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <cmath>
#include <unistd.h>

using testkit::MediaFrame;
using testkit::VideoCodec;
using videotest::Channel;
using videotest::HookedPicture;

namespace {

double Psnr(const HookedPicture& a, const HookedPicture& b)
{
    double squares = 0;
    size_t count = 0;
    // Sums squared differences over the samples both planes have, but counts the size of a's
    // plane.
    auto add = [&](const std::vector<std::uint8_t>& x, const std::vector<std::uint8_t>& y) {
        for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
            const double d = static_cast<double>(x[i]) - y[i];
            squares += d * d;
        }
        count += x.size();
    };
    add(a.y, b.y);
    add(a.u, b.u);
    add(a.v, b.v);
    if (squares == 0) return 99.0;
    // PSNR = 10·log10(255²·N/SSE), and identical pictures return 99 instead of dividing by zero.
    // If every sample differs by 1, SSE = N and the result is 10·log10(65025) ≈ 48.1, above the 40
    // dB bound.
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squares);
}

TEST(Vaapi, HardwarePicturesMatchSoftwarePictures)
{
    // The test is skipped, not failed, without a readable and writable render node or a VA-API
    // driver. The probe device is freed at once.
    if (access("/dev/dri/renderD128", R_OK | W_OK) != 0) GTEST_SKIP() << "no render node /dev/dri/renderD128";
    AVBufferRef* device = nullptr;
    if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0)
        GTEST_SKIP() << "the render node has no VA-API driver";
    av_buffer_unref(&device);

    const std::vector<MediaFrame> frames = testkit::EncodeVideo({VideoCodec::H264, 320, 240, 10, 25}, 25);
    // The default is 1 only while the hardware channel's decoder is created. It is back to 0 for
    // the software one and for later tests.
    SetDefaultDxva2Mode(1);
    Channel hardware(CreateVideoDecoder(0));
    SetDefaultDxva2Mode(0);
    Channel software(CreateVideoDecoder(0));
    for (const MediaFrame& frame : frames) {
        EXPECT_EQ(hardware.Decode(frame), 1);
        EXPECT_EQ(software.Decode(frame), 1);
    }
    EXPECT_EQ(hardware.Decoder().IsDxva2Active(), 1);
    ASSERT_EQ(hardware.pictures.size(), software.pictures.size());
    for (size_t i = 0; i < software.pictures.size(); ++i) {
        EXPECT_EQ(hardware.pictures[i].pts, software.pictures[i].pts);
        // A PSNR bound rather than equality: the hardware pictures only need to be close to the
        // software ones.
        EXPECT_GT(Psnr(hardware.pictures[i], software.pictures[i]), 40.0) << "picture " << i;
    }
}

} // namespace
