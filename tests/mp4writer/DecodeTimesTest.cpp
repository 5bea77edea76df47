// Decode times of pictures handed over in decode order with the times they
// are shown: every picture is kept, decode times rise and no picture is
// decoded after it is shown, however deep the stream reorders and wherever
// its times begin.

#include "DecodeTimes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Settled
{
    std::vector<int64_t> dts;
    std::vector<int64_t> pts;
};

Settled Settle(const std::vector<int64_t>& shown, int64_t frameMs)
{
    CDecodeTimes times(frameMs);
    for (const int64_t pts : shown) EXPECT_TRUE(times.Add({.bytes = {}, .ptsMs = pts}, frameMs / 2)) << pts;
    times.Finish();
    Settled settled;
    for (const CDecodeTimes::Picture& picture : times.TakeSettled()) {
        settled.dts.push_back(picture.dtsMs);
        settled.pts.push_back(picture.ptsMs);
    }
    return settled;
}

// `count` pictures of a GOP pattern in decode order, as presentation
// indexes relative to their GOP's start, repeated.
std::vector<int64_t> Repeated(const std::vector<int>& gop, int gopLength, int count, int64_t frameMs,
                              int64_t firstMs)
{
    std::vector<int64_t> shown;
    for (int i = 0; static_cast<int>(shown.size()) < count; ++i)
        shown.push_back(firstMs + (i / static_cast<int>(gop.size()) * gopLength + gop[i % gop.size()]) * frameMs);
    return shown;
}

} // namespace

TEST(DecodeTimes, EveryPictureIsKeptDecodedInOrderAndShownAsGiven)
{
    struct Case
    {
        const char* what;
        std::vector<int64_t> shown; // in decode order
        int64_t frameMs;
    };
    const std::vector<int> pyramid = {0, 4, 2, 1, 3}; // I P B B B, a B picture referred to by the others
    std::vector<int64_t> deeperLater = Repeated({0, 1, 2, 3}, 4, 40, 40, 0); // no B pictures at first
    for (const int64_t pts : Repeated(pyramid, 5, 40, 40, 1600)) deeperLater.push_back(pts);
    const Case cases[] = {
        {"no reordering", Repeated({0}, 1, 50, 40, 0), 40},
        {"B pyramid", Repeated(pyramid, 5, 60, 40, 0), 40},
        // The first 16 pictures teach no reordering: the later pyramid must
        // still find decode times before its pictures are shown.
        {"reordering deeper than learnt", deeperLater, 40},
        // A trimmed clip: the pictures before its start are shown before 0.
        {"before the start", Repeated(pyramid, 5, 60, 33, -500), 33},
        {"60 frames a second", Repeated(pyramid, 5, 60, 16, 0), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Settled settled = Settle(c.shown, c.frameMs);
        ASSERT_EQ(settled.pts, c.shown);
        for (size_t i = 0; i < settled.dts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LE(settled.dts[i], settled.pts[i]);
            if (i > 0) {
                EXPECT_GT(settled.dts[i], settled.dts[i - 1]);
            }
        }
    }
}

// Pictures that cannot all be decoded before they are shown, 1 ms apart
// and reordered: each is still kept, shown as it is decoded.
TEST(DecodeTimes, PicturesTooCloseToOrderAreShownLateRatherThanLost)
{
    std::vector<int64_t> shown;
    for (int i = 0; i < 16; ++i) shown.push_back(i);
    for (const int64_t pts : {25, 16, 17, 18, 19, 20, 21, 22, 23, 24}) shown.push_back(pts);
    const Settled settled = Settle(shown, 40);
    ASSERT_EQ(settled.pts.size(), shown.size());
    for (size_t i = 0; i < settled.dts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(settled.dts[i], settled.pts[i]);
        EXPECT_GE(settled.pts[i], shown[i]);
        EXPECT_LE(settled.pts[i], shown[i] + 2);
        if (i > 0) {
            EXPECT_GT(settled.dts[i], settled.dts[i - 1]);
        }
    }
}

// Pictures read out of their place within a second (blocks of a stream
// without B pictures swapped): those shown before a picture decoded before
// them come late, and are shown right after it, as a player shows a
// picture that comes late; the stream is not taken to reorder (a decoder
// would hold every later picture back), and every picture in its place
// keeps its time.
TEST(DecodeTimes, PicturesOutOfPlaceInAStreamThatDoesNotReorderAreShownLate)
{
    std::vector<int64_t> shown;
    const auto run = [&](int64_t from, int64_t to) {
        for (int64_t pts = from; pts <= to; pts += 40)
            shown.push_back(pts);
    };
    run(0, 1800);
    run(2680, 3000); // moved ahead of their place
    run(2200, 2640);
    run(1840, 2160); // moved behind it
    run(3040, 4000);
    const Settled settled = Settle(shown, 40);
    ASSERT_EQ(settled.pts.size(), shown.size());
    int64_t latest = INT64_MIN;
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        if (shown[i] > latest) {
            EXPECT_EQ(settled.pts[i], shown[i]) << "in its place";
        } else {
            EXPECT_GT(settled.pts[i], latest) << "late";
            EXPECT_LT(settled.pts[i], latest + 40);
        }
        latest = std::max(latest, shown[i]);
        if (i > 0) {
            EXPECT_GT(settled.pts[i], settled.pts[i - 1]);
            EXPECT_GT(settled.dts[i], settled.dts[i - 1]);
        }
        EXPECT_LE(settled.dts[i], settled.pts[i]);
    }
}
