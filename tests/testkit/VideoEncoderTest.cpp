/*
 * Checks VideoEncoder output by scanning Annex-B start codes. For each case, frames from two
 * Encode calls on one encoder must have a key flag, an IDR and parameter sets exactly on multiples
 * of gop, and pts in microseconds. The frames must also decode through DecodeVideo to pictures of
 * the asked size whose luma changes every frame. A second test feeds options outside the allowed
 * ranges.
 */
#include "VideoEncoder.h"
#include "MediaCheck.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace testkit;

namespace {

// NAL unit types of an Annex-B access unit; empty when it does not start
// with a start code.
std::set<int> NalTypes(const Bytes& au, VideoCodec codec)
{
    std::set<int> types;
    // The access unit must open with a 3-byte or 4-byte start code; otherwise the set stays empty.
    if (au.size() < 4 || au[0] != 0 || au[1] != 0 || (au[2] != 1 && (au[2] != 0 || au[3] != 1))) return types;
    // The 00 00 01 pattern also matches the tail of a 4-byte start code. The NAL type is the low 5
    // bits of the next byte for H.264, and bits 1–6 for H.265.
    for (size_t i = 0; i + 3 < au.size(); ++i) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            const uint8_t head = au[i + 3];
            types.insert(codec == VideoCodec::H264 ? head & 0x1F : (head >> 1) & 0x3F);
        }
    }
    return types;
}

bool IsIdr(const std::set<int>& types, VideoCodec codec)
{
    // In H.264, 5 is an IDR slice; in H.265, 19 and 20 are the two IDR types.
    return codec == VideoCodec::H264 ? types.count(5) != 0 : types.count(19) != 0 || types.count(20) != 0;
}

bool HasParameterSets(const std::set<int>& types, VideoCodec codec)
{
    // This requires SPS (7) and PPS (8) for H.264, or VPS, SPS and PPS (32–34) for H.265.
    return codec == VideoCodec::H264 ? types.count(7) && types.count(8)
                                     : types.count(32) && types.count(33) && types.count(34);
}

} // namespace

TEST(VideoEncoder, FramesDecodeWithKeyFramesEveryGop)
{
    struct Case
    {
        VideoOptions options;
        int count;
    };
    // The third case splits into 4 + 5 frames with a gop of 4, so the second call opens on key
    // frame 4. In the 25-frame cases the key frames 10 and 20 fall on either side of the 12 + 13
    // split.
    const Case cases[] = {
        {{VideoCodec::H264, 64, 48, 10, 25}, 25},
        {{VideoCodec::H265, 64, 48, 10, 25}, 25},
        {{VideoCodec::H264, 640, 360, 4, 30}, 9},
    };
    for (const Case& c : cases) {
        const VideoOptions& o = c.options;
        SCOPED_TRACE(testing::Message() << (o.codec == VideoCodec::H264 ? "H.264 " : "H.265 ") << o.width);
        // Two calls on one encoder: picture, GOP and pts go on across them.
        VideoEncoder encoder(o);
        std::vector<MediaFrame> frames = encoder.Encode(c.count / 2);
        for (MediaFrame& f : encoder.Encode(c.count - c.count / 2))
            frames.push_back(std::move(f));
        ASSERT_EQ(frames.size(), static_cast<size_t>(c.count));

        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const bool key = i % static_cast<size_t>(o.gop) == 0;
            EXPECT_EQ(frames[i].key, key);
            EXPECT_EQ(frames[i].pts, std::llround(double(i) * 1e6 / o.frameRate));
            const std::set<int> types = NalTypes(frames[i].bytes, o.codec);
            ASSERT_FALSE(types.empty()) << "no start code";
            EXPECT_EQ(IsIdr(types, o.codec), key);
            EXPECT_EQ(HasParameterSets(types, o.codec), key);
        }

        const std::vector<DecodedPicture> pictures = DecodeVideo(o.codec, frames);
        ASSERT_EQ(pictures.size(), frames.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i].width, o.width);
            EXPECT_EQ(pictures[i].height, o.height);
            EXPECT_EQ(pictures[i].key, frames[i].key) << i;
            if (i > 0) {
                // The bars move 2 pixels per frame, so each picture's luma must differ from the
                // one before.
                EXPECT_NE(pictures[i].luma, pictures[i - 1].luma) << "picture " << i << " does not move";
            }
        }
    }
}

TEST(VideoEncoder, RefusesOptionsOutOfRange)
{
    // In order: an odd width, a width above 640, a height above 360, a height below 16, a gop of 0
    // and a frame rate of 0.
    const VideoOptions bad[] = {
        {VideoCodec::H264, 63, 48, 10, 25},  {VideoCodec::H264, 1922, 48, 10, 25},
        {VideoCodec::H265, 64, 1082, 10, 25}, {VideoCodec::H264, 64, 14, 10, 25},
        {VideoCodec::H264, 64, 48, 0, 25},   {VideoCodec::H265, 64, 48, 10, 0},
    };
    for (const VideoOptions& o : bad)
        EXPECT_THROW(VideoEncoder{o}, std::invalid_argument) << o.width << "x" << o.height;
}
