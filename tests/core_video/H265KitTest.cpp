/*
 * Exercises the H265KIT C interface directly: H265KIT_Create builds a decoder from
 * H265KIT_CreateParams, H265KIT_Decode turns one access unit into one H265KIT_Output, and
 * H265KIT_Delete frees the handle. The tests cover parameter checks, in-order pictures on the
 * caller's thread or on two workers, and refusal of oversized pictures and of data without a start
 * code.
 */
#include "H265Kit.h"
#include "VideoEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testkit::MediaFrame;

namespace {

// Sets only the size limits and the thread count; every other field keeps its default value.
H265KIT_CreateParams Params(int maxWidth, int maxHeight, int threads)
{
    H265KIT_CreateParams p;
    p.maxWidth = maxWidth;
    p.maxHeight = maxHeight;
    p.threads = threads;
    return p;
}

int Decode(H265KIT_Handle decoder, const MediaFrame& frame, H265KIT_Output* output)
{
    // The input carries the frame's bytes, its byte count and its pts; the call fills output.
    const H265KIT_Input input{frame.bytes.data(), static_cast<int>(frame.bytes.size()), frame.pts};
    return H265KIT_Decode(decoder, &input, output);
}

TEST(H265Kit, RefusesBadParameters)
{
    H265KIT_Handle decoder = nullptr;
    // Each set breaks one rule: a width of 0 or 15, a height of 8193, or a thread count of -1 or
    // 17. A refused create must leave the handle null.
    for (const H265KIT_CreateParams& p : {Params(0, 1088, 0), Params(1920, 8193, 0), Params(15, 64, 0),
                                          Params(64, 64, -1), Params(64, 64, 17)}) {
        SCOPED_TRACE(testing::Message() << p.maxWidth << "x" << p.maxHeight << " threads " << p.threads);
        EXPECT_EQ(H265KIT_Create(&p, &decoder), H265KIT_ERR_PARAM);
        EXPECT_EQ(decoder, nullptr);
    }
    EXPECT_EQ(H265KIT_Create(nullptr, &decoder), H265KIT_ERR_PARAM);
    const H265KIT_CreateParams good = Params(64, 64, 0);
    EXPECT_EQ(H265KIT_Create(&good, nullptr), H265KIT_ERR_PARAM);
    H265KIT_Output output;
    const H265KIT_Input input{nullptr, 0, 0};
    EXPECT_EQ(H265KIT_Decode(nullptr, &input, &output), H265KIT_ERR_PARAM);
    // Deleting a null handle is allowed and reports success.
    EXPECT_EQ(H265KIT_Delete(nullptr), H265KIT_OK);
}

// Each access unit gives its own picture at once, in order, with its frame
// type and time stamp, on the caller's thread or on workers.
TEST(H265Kit, DecodesEachAccessUnitToItsPicture)
{
    const std::vector<MediaFrame> frames =
        testkit::EncodeVideo({testkit::VideoCodec::H265, 96, 64, 4, 25}, 9);
    // With 0 threads decoding runs on the caller's thread and with 2 on workers; both must give
    // the same results.
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        H265KIT_Handle decoder = nullptr;
        const H265KIT_CreateParams p = Params(1920, 1088, threads);
        ASSERT_EQ(H265KIT_Create(&p, &decoder), H265KIT_OK);
        for (const MediaFrame& frame : frames) {
            SCOPED_TRACE(frame.pts);
            H265KIT_Output output;
            ASSERT_EQ(Decode(decoder, frame, &output), H265KIT_OK);
            ASSERT_EQ(output.kind, H265KIT_PICTURE);
            EXPECT_EQ(output.frameType, frame.key ? H265KIT_FRAME_KEY : H265KIT_FRAME_OTHER);
            EXPECT_EQ(output.timestamp, frame.pts);
            EXPECT_EQ(output.width, 96);
            EXPECT_EQ(output.height, 64);
            EXPECT_GE(output.yStride, 96);
            EXPECT_GE(output.uvStride, 48);
            // pts is in microseconds, so pts * 25 / 1000000 is the picture index (40000 gives 1).
            // The first luma sample must match the encoder's bar colour at column 0 within 12.
            EXPECT_NEAR(output.y[0], testkit::BarColourAt(96, frame.pts * 25 / 1000000, 0).y, 12);
        }
        EXPECT_EQ(H265KIT_Delete(decoder), H265KIT_OK);
    }
}

TEST(H265Kit, RefusesPicturesAboveTheLimitAndDamagedUnits)
{
    const std::vector<MediaFrame> frames =
        testkit::EncodeVideo({testkit::VideoCodec::H265, 96, 64, 4, 25}, 2);
    std::vector<std::string> lines;
    H265KIT_CreateParams p = Params(64, 64, 0);
    // A lambda without captures converts to the plain function pointer that the log field takes;
    // logUser is passed back to it as user.
    p.log = [](int level, const char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(level) + " " + text);
    };
    p.logUser = &lines;
    H265KIT_Handle decoder = nullptr;
    ASSERT_EQ(H265KIT_Create(&p, &decoder), H265KIT_OK);

    H265KIT_Output output;
    // A 96 x 64 picture exceeds the 64 x 64 limit set at creation, so the unit is refused with no
    // picture and a level 1 log line.
    EXPECT_NE(Decode(decoder, frames[0], &output), H265KIT_OK);
    EXPECT_EQ(output.kind, H265KIT_NONE);
    bool logged = false;
    for (const std::string& line : lines)
        logged = logged || line.find("1 H265KIT channel 0: picture 96x64 above the limit 64x64") == 0;
    EXPECT_TRUE(logged);

    // Five bytes that contain no start code.
    const MediaFrame noStartCode{{0x40, 0x01, 0x0C, 0x01, 0xFF}, false, 0};
    EXPECT_EQ(Decode(decoder, noStartCode, &output), H265KIT_ERR_STREAM);
    EXPECT_EQ(output.kind, H265KIT_NONE);
    EXPECT_EQ(H265KIT_Delete(decoder), H265KIT_OK);
}

} // namespace
